#pragma once

// How far a profile reaches on the unwrapped time line (time_line.hpp), and so how many counter
// periods of 2^32 cycles it spans: the figure that says whether the modular time line folds it.

#include <cstdint>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>

namespace mosa_profile {

struct UnwrappedSpan {
  // Largest position of a sample's start, in cycles from the shared base (no crop).
  std::uint64_t last_start_cycles = 0;
  // Largest position of a sample's end (its start plus its duration).
  std::uint64_t end_cycles = 0;
  // Counter periods the samples start in: floor(last_start_cycles / 2^32) + 1; 0 without samples.
  std::uint64_t counter_periods = 0;
  friend bool operator==(const UnwrappedSpan&, const UnwrappedSpan&) = default;
};

// The span of `report` on the unwrapped time line. A position on it is the modular position plus
// a whole number of periods, so the modular time line places every sample where the unwrapped one
// does exactly when counter_periods <= 1: a last sample that merely runs past 2^32 keeps its
// place on both and does not add a period. Positions are 64-bit sums of steps below 2^32, so they
// cannot overflow for a profile that fits in memory.
//
// One pass over the samples; allocates nothing.
// Example: one tile starting samples at counter readings 10, 4294967000 and 500 lies at 0,
// 4294966990 and 4294967786 -> last start 4294967786, 2 counter periods.
UnwrappedSpan unwrapped_span(const mosa_package::ProfileReport& report) noexcept;
UnwrappedSpan unwrapped_span(const mosa_package::ProfileColumns& columns) noexcept;

// The latest end of any sample on the modular time line from cycle_origin, cropped to start at
// the last tile entry unless `shared_clock`: the profile_span_cycles of every query with the same
// `shared_clock` on the modular time line, whatever it selects. A sample's end is its position
// plus its duration, less the crop and at least 0. One pass over the samples; allocates nothing.
std::uint64_t time_line_span_cycles(const mosa_package::ProfileReport& report,
                                    bool shared_clock) noexcept;
std::uint64_t time_line_span_cycles(const mosa_package::ProfileColumns& columns,
                                    bool shared_clock) noexcept;

// Whether the modular time line folds a profile of this span onto itself.
constexpr bool folds_on_modular_time_line(const UnwrappedSpan& span) noexcept {
  return span.counter_periods > 1;
}

}  // namespace mosa_profile
