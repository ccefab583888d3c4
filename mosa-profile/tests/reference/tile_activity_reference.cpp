// The record implementation of tile_activity that the engine over columns replaced, kept to check
// it.

#include "tile_activity_reference.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_origin.hpp>

#include "time_line_walk_reference.hpp"

namespace mosa_profile::reference {
namespace {

using mosa_package::ProfileReport;

// Cycles per step kind, indexed by the kind's value (Exchange, Compute, Synchronization, Idle).
using KindCycles = std::array<std::uint64_t, 4>;

// Rounds the quotient up, so 10/5 gives 2 and 11/5 gives 3; b must not be zero, and each call
// below meets that because the options are clamped to 1, tiles_per_row is checked for zero first,
// and bin_cycles is at least 1 once end_cycles is positive.
constexpr std::uint64_t ceiling_quotient(std::uint64_t a, std::uint64_t b) noexcept {
  return a / b + (a % b != 0 ? 1U : 0U);
}
static_assert(ceiling_quotient(10, 5) == 2 && ceiling_quotient(11, 5) == 3);

// Sorted and deduplicated, so two records of the same physical tile share one index and one row,
// and lower_bound in kind_cycles_grid always finds every tile of the report.
std::vector<std::uint32_t> sorted_physical_tiles(const ProfileReport& report) {
  std::vector<std::uint32_t> tiles;
  tiles.reserve(report.tiles.size());
  for (const auto& tile : report.tiles) tiles.push_back(tile.physical_tile);
  std::sort(tiles.begin(), tiles.end());
  tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
  return tiles;
}

// A fresh walk per tile because each tile's positions start over from the origin; the result is 0
// when no tile has a sample.
std::uint64_t latest_end(const ProfileReport& report, std::uint32_t origin, TimeLine time_line) {
  std::uint64_t end = 0;
  for (const auto& tile : report.tiles) {
    TimeLineWalk walk(origin, time_line);
    for (const auto& sample : tile.samples) {
      end = std::max(end, walk.next(sample.start_cycle) + duration(sample));
    }
  }
  return end;
}

// Adds the overlap of [start, end) with each bin of `row` (bins of `width` cycles) to its kind.
void add_covered_cycles(std::span<KindCycles> row, std::uint64_t width, std::uint64_t start,
                        std::uint64_t end, StepKind kind) {
  const auto slot = static_cast<std::size_t>(kind);
  // Starts at the bin holding start and stops once a bin begins at or after end, so an empty
  // sample adds nothing. With width 10, [15, 32) adds 5 to bin 1, 10 to bin 2 and 2 to bin 3. The
  // bin index stays in the row because end never passes end_cycles, which is at most bin_count *
  // width.
  for (std::uint64_t bin = start / width; bin * width < end; ++bin) {
    const std::uint64_t from = std::max(start, bin * width);
    const std::uint64_t to = std::min(end, (bin + 1) * width);
    row[static_cast<std::size_t>(bin)][slot] += to - from;
  }
}

std::optional<StepKind> mostly(const KindCycles& cycles) {
  // max_element returns the first of equal values, so a tie goes to the kind with the lower value
  // in the order Exchange, Compute, Synchronization, Idle; an all-zero cell gives nullopt and is
  // left out of the map.
  const auto largest = std::max_element(cycles.begin(), cycles.end());
  if (*largest == 0) return std::nullopt;
  return static_cast<StepKind>(largest - cycles.begin());
}

// The cycles of each kind in each cell of the map's grid, row by row.
std::vector<KindCycles> kind_cycles_grid(const ProfileReport& report,
                                         std::span<const std::uint32_t> tiles,
                                         const TileActivityMap& map, std::uint32_t origin,
                                         TimeLine time_line) {
  std::vector<KindCycles> grid(map.row_count * map.bin_count, KindCycles{});
  for (const auto& tile : report.tiles) {
    const auto place = std::lower_bound(tiles.begin(), tiles.end(), tile.physical_tile);
    // The tile's index in the sorted list, divided by tiles_per_row, is its row: with 3 tiles per
    // row, index 7 lands in row 2.
    const auto row = static_cast<std::size_t>(place - tiles.begin()) / map.tiles_per_row;
    const std::span<KindCycles> bins(grid.data() + row * map.bin_count, map.bin_count);
    TimeLineWalk walk(origin, time_line);
    for (const auto& sample : tile.samples) {
      const std::uint64_t start = walk.next(sample.start_cycle);
      add_covered_cycles(bins, map.bin_cycles, start, start + duration(sample), kind_of(sample));
    }
  }
  return grid;
}

// The cell of the row of tiles [first, last] (indices into the sorted tiles) and bin `bin`.
TileActivityCell cell(std::span<const std::uint32_t> tiles, std::size_t first, std::size_t last,
                      std::uint64_t bin, std::uint64_t bin_cycles, const KindCycles& cycles,
                      StepKind kind) {
  const std::size_t tile_count = last - first + 1;
  const std::uint64_t kind_cycles = cycles[static_cast<std::size_t>(kind)];
  // mostly_share divides the winning kind's cycles by the cell's capacity, tile_count *
  // bin_cycles: 150 compute cycles over 3 tiles and 100-cycle bins give 0.5.
  return {.first_tile = tiles[first],
          .last_tile = tiles[last],
          .tile_count = tile_count,
          .start_cycles = bin * bin_cycles,
          .end_cycles = (bin + 1) * bin_cycles,
          .exchange_cycles = cycles[0],
          .compute_cycles = cycles[1],
          .synchronization_cycles = cycles[2],
          .idle_cycles = cycles[3],
          .mostly = kind,
          .mostly_share =
              static_cast<double>(kind_cycles) / static_cast<double>(tile_count * bin_cycles)};
}

}  // namespace

TileActivityMap tile_activity(const ProfileReport& report, const TileActivityOptions& options) {
  // A zero option still means one row and one bin, which also keeps the divisors below nonzero.
  const std::size_t max_rows = std::max<std::size_t>(options.max_rows, 1);
  const std::size_t max_bins = std::max<std::size_t>(options.max_bins, 1);
  const std::vector<std::uint32_t> tiles = sorted_physical_tiles(report);
  const std::uint32_t origin = cycle_origin(report);

  TileActivityMap map;
  map.tile_count = tiles.size();
  // With 10 tiles and at most 4 rows there are 3 tiles per row and 4 rows; without tiles both are
  // 0 and no cell is made.
  map.tiles_per_row = ceiling_quotient(tiles.size(), max_rows);
  map.row_count = map.tiles_per_row == 0 ? 0 : ceiling_quotient(tiles.size(), map.tiles_per_row);
  map.end_cycles = latest_end(report, origin, options.time_line);
  // With no cycles the map keeps its tile counts but has no bins and no cells.
  if (map.end_cycles == 0) return map;
  // With an end of 1000 and at most 3 bins, bins are 334 cycles and there are 3 of them, the last
  // ending at 1002, past end_cycles.
  map.bin_cycles = ceiling_quotient(map.end_cycles, max_bins);
  map.bin_count = static_cast<std::size_t>(ceiling_quotient(map.end_cycles, map.bin_cycles));

  const std::vector<KindCycles> grid =
      kind_cycles_grid(report, tiles, map, origin, options.time_line);
  for (std::size_t row = 0; row < map.row_count; ++row) {
    const std::size_t first = row * map.tiles_per_row;
    // The last row may be short: 10 tiles at 3 per row give row 3 only index 9.
    const std::size_t last = std::min(first + map.tiles_per_row, tiles.size()) - 1;
    for (std::size_t bin = 0; bin < map.bin_count; ++bin) {
      const KindCycles& cycles = grid[row * map.bin_count + bin];
      if (const std::optional<StepKind> kind = mostly(cycles)) {
        map.cells.push_back(cell(tiles, first, last, bin, map.bin_cycles, cycles, *kind));
      }
    }
  }
  return map;
}

}  // namespace mosa_profile::reference
