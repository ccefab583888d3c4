#pragma once

// The order of compared groups and the rule of the gate on growth, in one place for the
// comparison of two runs and that of two sets of runs.

#include <cstdint>
#include <string_view>

#include <mosa_profile/run_comparison.hpp>

namespace mosa_profile::detail {

// |value| as an unsigned number, defined for every signed 64-bit value.
constexpr std::uint64_t magnitude(std::int64_t value) noexcept {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                   : static_cast<std::uint64_t>(value);
}
static_assert(magnitude(-5) == 5 && magnitude(INT64_MIN) == std::uint64_t{1} << 63U);

// The order of compared groups: the larger change (|delta|) first, then the smaller name (bytes, a
// prefix before its extensions).
constexpr bool larger_change_first(std::int64_t left_delta, std::string_view left_name,
                                   std::int64_t right_delta, std::string_view right_name) noexcept {
  const std::uint64_t left_magnitude = magnitude(left_delta);
  const std::uint64_t right_magnitude = magnitude(right_delta);
  if (left_magnitude != right_magnitude) return left_magnitude > right_magnitude;
  return left_name < right_name;
}

// Whether an entry crosses a gate of `percent` percent: present on both sides, when it grew by
// `delta` more than `percent` percent of its `before` value; present only after, when its `after`
// value is more than `percent` percent of `after_span`; present only before, never. Compared as
// delta * 100 against percent * base: a ratio would round a change of exactly `percent` percent
// to either side of the gate. A NaN gate is never crossed.
inline bool crosses_gate(Presence presence, std::int64_t delta, std::uint64_t before,
                         std::uint64_t after, double percent, std::uint64_t after_span) noexcept {
  switch (presence) {
    case Presence::Both:
      return static_cast<double>(delta) * 100.0 > percent * static_cast<double>(before);
    case Presence::After:
      return static_cast<double>(after) * 100.0 > percent * static_cast<double>(after_span);
    case Presence::Before:
      return false;
  }
  return false;
}

}  // namespace mosa_profile::detail
