/*
 * Measures how far a profile's samples reach on the time line, with one template serving both the
 * report and the column forms. unwrapped_span feeds each tile's readings through a TimeLineWalk on
 * the unwrapped line, so positions keep counting past counter wraps; it tracks the latest start
 * and the furthest end. time_line_span_cycles instead measures each reading's end as a modular
 * offset from cycle_origin. Unless the clock is shared, it subtracts the largest initial entry
 * offset, flooring at 0.
 */
#include <algorithm>
#include <cstddef>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/time_line_span.hpp>
#include <mosa_profile/time_origin.hpp>

#include "profile_access.hpp"
#include "saturating.hpp"
#include "time_line_walk.hpp"

namespace mosa_profile {

namespace {

template <typename Profile>
UnwrappedSpan unwrapped_span_of(const Profile& profile) noexcept {
  // The origin is computed once for the whole profile. A fresh walk is made for each tile, because
  // unwrapping follows that tile's own previous reading.
  const std::uint32_t origin = cycle_origin(profile);
  UnwrappedSpan span;
  bool any_sample = false;
  for (std::size_t tile = 0; tile < detail::tiles_in(profile); ++tile) {
    detail::TimeLineWalk walk(origin, TimeLine::Unwrapped);
    detail::for_each_reading(
        profile, tile, [&](std::uint32_t start_cycle, std::uint32_t end_cycle) {
          const std::uint64_t start = walk.next(start_cycle);
          span.last_start_cycles = std::max(span.last_start_cycles, start);
          span.end_cycles = std::max(span.end_cycles, start + duration(start_cycle, end_cycle));
          any_sample = true;
        });
  }
  // Counts the 2^32-cycle periods the latest start reaches into. For example, a start at 5 * 2^32
  // + 10 gives 6.
  if (any_sample) span.counter_periods = (span.last_start_cycles >> 32U) + 1;
  return span;
}

template <typename Profile>
std::uint64_t modular_span_of(const Profile& profile, bool shared_clock) noexcept {
  const std::uint32_t origin = cycle_origin(profile);
  // For example, tile entry offsets of 0 and 300 give a crop of 300. A reading ending at offset
  // 1000 then counts as 700, and one ending at 200 counts as 0.
  const std::uint64_t crop = shared_clock ? 0 : initial_sample_entry_span(profile, origin);
  std::uint64_t span = 0;
  for (std::size_t tile = 0; tile < detail::tiles_in(profile); ++tile) {
    detail::for_each_reading(
        profile, tile, [&](std::uint32_t start_cycle, std::uint32_t end_cycle) {
          // Below 2^33: a modular offset plus a 32-bit duration.
          const std::uint64_t end =
              offset_from(origin, start_cycle) + duration(start_cycle, end_cycle);
          span = std::max(span, detail::floored_difference(end, crop));
        });
  }
  return span;
}

}  // namespace

UnwrappedSpan unwrapped_span(const mosa_package::ProfileReport& report) noexcept {
  return unwrapped_span_of(report);
}

UnwrappedSpan unwrapped_span(const mosa_package::ProfileColumns& columns) noexcept {
  return unwrapped_span_of(columns);
}

std::uint64_t time_line_span_cycles(const mosa_package::ProfileReport& report,
                                    bool shared_clock) noexcept {
  return modular_span_of(report, shared_clock);
}

std::uint64_t time_line_span_cycles(const mosa_package::ProfileColumns& columns,
                                    bool shared_clock) noexcept {
  return modular_span_of(columns, shared_clock);
}

}  // namespace mosa_profile
