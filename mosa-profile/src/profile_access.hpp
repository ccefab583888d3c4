#pragma once

// The few ways the time-line primitives read a profile, for records and for columns alike, so
// that each primitive has one implementation for both.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>

namespace mosa_profile::detail {

inline std::size_t tiles_in(const mosa_package::ProfileReport& report) noexcept {
  return report.tiles.size();
}

inline std::size_t tiles_in(const mosa_package::ProfileColumns& columns) noexcept {
  return tile_count(columns);
}

// The start_cycle of the tile's first sample, absent when it has none.
inline std::optional<std::uint32_t> entry_of(const mosa_package::ProfileReport& report,
                                             std::size_t tile) noexcept {
  const auto& samples = report.tiles[tile].samples;
  if (samples.empty()) return std::nullopt;
  return samples.front().start_cycle;
}

inline std::optional<std::uint32_t> entry_of(const mosa_package::ProfileColumns& columns,
                                             std::size_t tile) noexcept {
  const std::uint64_t first = columns.tile_sample_offsets[tile];
  if (first == columns.tile_sample_offsets[tile + 1]) return std::nullopt;
  return columns.sample_start_cycle[first];
}

// visit(start_cycle, end_cycle) for each sample of the tile, in order.
template <typename Visit>
void for_each_reading(const mosa_package::ProfileReport& report, std::size_t tile, Visit&& visit) {
  for (const auto& sample : report.tiles[tile].samples) visit(sample.start_cycle, sample.end_cycle);
}

template <typename Visit>
void for_each_reading(const mosa_package::ProfileColumns& columns, std::size_t tile,
                      Visit&& visit) {
  const auto last = static_cast<std::size_t>(columns.tile_sample_offsets[tile + 1]);
  for (auto sample = static_cast<std::size_t>(columns.tile_sample_offsets[tile]); sample < last;
       ++sample) {
    visit(columns.sample_start_cycle[sample], columns.sample_end_cycle[sample]);
  }
}

}  // namespace mosa_profile::detail
