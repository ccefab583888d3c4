#pragma once

// What a query decides from a planned step alone, for a record and for a row of the step table
// alike (step_view.hpp): whether the step passes the selection, the identity and the name of its
// group, and its listing record. The query over columns asks once per distinct step.

#include <array>
#include <cstdint>
#include <string_view>

#include <mosa_profile/query_model.hpp>
#include <mosa_profile/query_selection.hpp>

#include "saturating.hpp"
#include "step_view.hpp"

namespace mosa_profile::detail {

inline constexpr std::string_view no_kernel = "(no kernel)";
inline constexpr std::string_view missing_value = "(missing)";

// Equal identities exactly when group_key gives equal names under one query. Text-named groups
// (kind, kernel, operation, metadata) carry the name itself, viewed in the step or in a constant
// text; phase groups carry (phase << 32) | epoch and tile groups the tile number.
struct GroupIdentity {
  std::string_view text;
  std::uint64_t number = 0;
};

// Whether a sample at [offset, offset + sample_duration) runs at `at_offset`: half-open, the
// sample runs at its start, not at its end (the sum saturating at 2^64 - 1).
inline bool runs_at(std::uint64_t at_offset, std::uint64_t offset,
                    std::uint32_t sample_duration) noexcept {
  return offset <= at_offset && at_offset < saturating_sum(offset, sample_duration);
}

// The conditions of `query` that a step decides alone: kind, kernel, operation_contains, phases
// and metadata, as matches_query states them.
bool step_selected(const Query& query, const StepView& step) noexcept;

// The identity of the group of `step` on physical tile `tile`. Valid while the step's texts live.
GroupIdentity group_identity(const Query& query, std::uint32_t tile, const StepView& step) noexcept;

// Room for the names that are written out rather than found: "phase 4294967295/4294967295".
using NameBuffer = std::array<char, 32>;

// The name group_key gives the group of `step` on physical tile `tile`, without allocating: a
// view of the step's own text or of a constant text, or of a phase or tile name written into
// `buffer`. Valid while the step's texts and the buffer live.
std::string_view group_name(const Query& query, std::uint32_t tile, const StepView& step,
                            NameBuffer& buffer) noexcept;

// group_key of a sample of `step` on physical tile `tile`.
GroupKey group_key(const Query& query, std::uint32_t tile, const StepView& step);

// sample_record of a sample of `step` on physical tile `tile` at `offset`, `duration` long.
SampleRecord sample_record(std::uint32_t tile, std::uint64_t offset, std::uint32_t duration,
                           const StepView& step);

}  // namespace mosa_profile::detail
