#pragma once

// Where a query places a sample on its time line: one shared base for every tile and at most one
// crop, so that skew between tiles stays as it is. The query and the selection of its samples
// (query_selection.hpp) place samples alike.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query_model.hpp>
#include <mosa_profile/time_origin.hpp>

#include "saturating.hpp"

namespace mosa_profile::detail {

struct LineOrigin {
  std::uint32_t shared_base = 0;
  std::uint64_t crop = 0;
};

// A sample's place on the time line: [offset, end), end - offset cycles long.
struct Placement {
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::uint32_t duration = 0;
};

// The base is the profile's cycle_origin; the crop is 0 with query.shared_clock, else how long
// after the base the last tile entered.
inline LineOrigin line_origin(const mosa_package::ProfileColumns& columns, const Query& query) {
  const std::uint32_t shared_base = cycle_origin(columns);
  return {.shared_base = shared_base,
          .crop = query.shared_clock ? 0 : initial_sample_entry_span(columns, shared_base)};
}

// Both ends move back by the crop and stop at 0, so a sample ending at or before the crop point
// keeps no length and one straddling it keeps its part after it. `raw_offset` is the sample's
// position before the crop, `length` its duration.
inline Placement place(const LineOrigin& line, std::uint64_t raw_offset, std::uint32_t length) {
  // The common case: a sample that starts at or after the crop point keeps its whole length.
  if (raw_offset >= line.crop && raw_offset <= std::numeric_limits<std::uint64_t>::max() - length) {
    const std::uint64_t offset = raw_offset - line.crop;
    return {.offset = offset, .end = offset + length, .duration = length};
  }
  const std::uint64_t raw_end = saturating_sum(raw_offset, length);
  const std::uint64_t offset = floored_difference(raw_offset, line.crop);
  const std::uint64_t end = floored_difference(raw_end, line.crop);
  // The crop only shortens a sample, so the length fits 32 bits; the clamp only states it.
  const std::uint64_t kept = std::min<std::uint64_t>(floored_difference(end, offset),
                                                     std::numeric_limits<std::uint32_t>::max());
  return {.offset = offset, .end = end, .duration = static_cast<std::uint32_t>(kept)};
}

// Whether the query's tile filter keeps physical tile `physical_tile`: an empty filter keeps all.
inline bool tile_selected(const Query& query, std::uint32_t physical_tile) noexcept {
  return query.tiles.empty() || query.tiles.contains(physical_tile);
}

}  // namespace mosa_profile::detail
