/*
 * Finds a profile's 32-bit cycle origin: the earliest tile entry reading, judged across counter
 * wrap-around. origin_of takes the first tile with an entry as its reference and measures every
 * entry's signed distance from it within plus or minus 2^31. It keeps the most negative distance
 * and steps the reference back by that much. entry_span_of gives the largest modular offset of any
 * tile entry from a given base. Both work on the report and the column forms alike.
 */
#include <algorithm>
#include <cstddef>
#include <optional>

#include <mosa_profile/time_origin.hpp>

#include "profile_access.hpp"

namespace mosa_profile {
namespace {

// (entry - reference) mod 2^32 read as two's complement: a distance of 2^31 or more is a step back.
std::int64_t signed_distance(std::uint32_t reference, std::uint32_t entry) {
  // For example, reference 10 and entry 5 give forward 0xFFFFFFFB, which is read as -5. Reference
  // 0xFFFFFFF0 and entry 0x10 give +32, so an entry just past a wrap counts as later.
  const std::uint32_t forward = entry - reference;
  return forward >= 0x8000'0000U ? static_cast<std::int64_t>(forward) - 0x1'0000'0000LL
                                 : static_cast<std::int64_t>(forward);
}

template <typename Profile>
std::uint32_t origin_of(const Profile& profile) noexcept {
  std::optional<std::uint32_t> reference;
  // It starts at 0, so the reference itself is the origin when no entry lies before it.
  std::int64_t minimum_delta = 0;
  for (std::size_t tile = 0; tile < detail::tiles_in(profile); ++tile) {
    const std::optional<std::uint32_t> entry = detail::entry_of(profile, tile);
    if (!entry) continue;
    // The first tile that has samples is the reference.
    if (!reference) reference = entry;
    minimum_delta = std::min(minimum_delta, signed_distance(*reference, *entry));
  }
  // A profile where no tile has an entry gets origin 0. Otherwise, for example, reference 100 and
  // a minimum of -150 give 2^32 - 50.
  if (!reference) return 0;
  // minimum_delta lies in [-2^31, 0]; stepping back from the reference wraps below 0.
  return *reference - static_cast<std::uint32_t>(-minimum_delta);
}

template <typename Profile>
std::uint64_t entry_span_of(const Profile& profile, std::uint32_t shared_base) noexcept {
  std::uint64_t span = 0;
  for (std::size_t tile = 0; tile < detail::tiles_in(profile); ++tile) {
    if (const auto entry = detail::entry_of(profile, tile)) {
      // Offsets are modular from shared_base, so an entry just below the base counts as nearly
      // 2^32 cycles after it.
      span = std::max(span, offset_from(shared_base, *entry));
    }
  }
  return span;
}

}  // namespace

std::uint32_t cycle_origin(const mosa_package::ProfileReport& report) noexcept {
  return origin_of(report);
}

std::uint32_t cycle_origin(const mosa_package::ProfileColumns& columns) noexcept {
  return origin_of(columns);
}

std::uint64_t initial_sample_entry_span(const mosa_package::ProfileReport& report,
                                        std::uint32_t shared_base) noexcept {
  return entry_span_of(report, shared_base);
}

std::uint64_t initial_sample_entry_span(const mosa_package::ProfileColumns& columns,
                                        std::uint32_t shared_base) noexcept {
  return entry_span_of(columns, shared_base);
}

}  // namespace mosa_profile
