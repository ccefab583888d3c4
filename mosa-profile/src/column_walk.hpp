#pragma once

// The positions of a profile's samples on a chosen time line, read from the columns tile by tile.
// On the modular time line a sample's position follows from its own start alone, so only the
// samples the analysis asks for are placed; on the unwrapped one every sample of a tile carries
// the position forward.

#include <cstddef>
#include <cstdint>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

namespace mosa_profile::detail {

// The samples [first, last) of tile `tile`.
struct TileSamples {
  std::size_t first = 0;
  std::size_t last = 0;
};

inline TileSamples samples_of_tile(const mosa_package::ProfileColumns& columns,
                                   std::size_t tile) noexcept {
  return {static_cast<std::size_t>(columns.tile_sample_offsets[tile]),
          static_cast<std::size_t>(columns.tile_sample_offsets[tile + 1])};
}

// visit(sample, position) for each sample of `range` whose step number passes wanted(step), in
// order; `origin` is the profile's cycle_origin.
template <typename Wanted, typename Visit>
void for_each_placed_sample(const mosa_package::ProfileColumns& columns, TileSamples range,
                            std::uint32_t origin, TimeLine time_line, Wanted&& wanted,
                            Visit&& visit) {
  if (time_line == TimeLine::Modular) {
    for (std::size_t sample = range.first; sample < range.last; ++sample) {
      if (!wanted(columns.sample_step[sample])) continue;
      visit(sample, offset_from(origin, columns.sample_start_cycle[sample]));
    }
    return;
  }
  if (range.first == range.last) return;
  std::uint32_t previous_start = columns.sample_start_cycle[range.first];
  std::uint64_t position = offset_from(origin, previous_start);
  for (std::size_t sample = range.first; sample < range.last; ++sample) {
    const std::uint32_t start = columns.sample_start_cycle[sample];
    position = unwrapped_position(position, previous_start, start);
    previous_start = start;
    if (wanted(columns.sample_step[sample])) visit(sample, position);
  }
}

}  // namespace mosa_profile::detail
