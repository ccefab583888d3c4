/*
 * Checks tile_activity, which places the unique physical tiles, in sorted order, into rows and the
 * profile's cycles into bins, and gives each non-empty cell its cycle count per step kind, its
 * dominant kind and that kind's share. Hand-worked cases fix the layout and the edge cases. A
 * randomized test compares the result with marked_map, an independent model that increments a
 * counter for every covered cycle; positions() places samples on the modular or the unwrapped time
 * line for it. A test on a synthetic profile checks the grid limits and that every cycle is kept.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/tile_activity.hpp>
#include <mosa_profile/time_origin.hpp>

#include "synthetic_profile.hpp"

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_profile::StepKind;
using mosa_profile::tile_activity;
using mosa_profile::TileActivityCell;
using mosa_profile::TileActivityMap;
using mosa_profile::TileActivityOptions;
using mosa_profile::TimeLine;

// Builds a sample that carries only a kind and its start and end cycles.
CycleSample sample(ProfileStepKind kind, std::uint32_t start, std::uint32_t end) {
  return {.step = {.kind = kind}, .start_cycle = start, .end_cycle = end};
}

// Tiles 0 and 1 share one row and the profile ends at cycle 10, so two bins of 5 cycles. Bin 0
// holds 5 compute cycles, 4 exchange cycles and 1 idle cycle; bin 1 holds 5 compute and 5 idle
// cycles, a tie that goes to compute. Both shares are 5 out of 2 tiles × 5 cycles, 0.5.
TEST(TileActivity, HeaderExample) {
  const ProfileReport report{
      .tiles = {{.physical_tile = 0, .samples = {sample(ProfileStepKind::Compute, 0, 10)}},
                {.physical_tile = 1,
                 .samples = {sample(ProfileStepKind::Exchange, 0, 4),
                             sample(ProfileStepKind::Idle, 4, 10)}}}};
  const TileActivityMap map = tile_activity(report, {.max_rows = 1, .max_bins = 2});
  const TileActivityMap expected{.tile_count = 2,
                                 .tiles_per_row = 2,
                                 .row_count = 1,
                                 .end_cycles = 10,
                                 .bin_cycles = 5,
                                 .bin_count = 2,
                                 .cells = {{0, 1, 2, 0, 5, 4, 5, 0, 1, StepKind::Compute, 0.5},
                                           {0, 1, 2, 5, 10, 0, 5, 0, 5, StepKind::Compute, 0.5}}};
  EXPECT_EQ(map, expected);
}

// Tiles 9, 5, 9 and 1 reduce to the sorted set {1, 5, 9}. Two rows give ceil(3/2) = 2 tiles per
// row and 2 rows. The profile ends at cycle 3, so there is one bin. Row 0 (tiles 1 and 5) has 2
// compute cycles out of 2 × 3, a share of 1/3. Row 1 (tile 9) has 3 synchronization and 3 exchange
// cycles; the tie goes to exchange, with a share of 3/3.
TEST(TileActivity, EdgesOfTheGrid) {
  const struct {
    const char* name;
    ProfileReport report;
    TileActivityOptions options;
    TileActivityMap expected;
  } cases[] = {
      {"no tiles", {}, {}, {}},
      {"tiles without samples",
       {.tiles = {{.physical_tile = 4}, {.physical_tile = 2}}},
       {},
       {.tile_count = 2, .tiles_per_row = 1, .row_count = 2}},
      {"zero limits read as one, one cycle",
       {.tiles = {{.physical_tile = 3, .samples = {sample(ProfileStepKind::Idle, 7, 8)}}}},
       {.max_rows = 0, .max_bins = 0},
       {1, 1, 1, 1, 1, 1, {{3, 3, 1, 0, 1, 0, 0, 0, 1, StepKind::Idle, 1.0}}}},
      // One physical tile in two lists is one tile; its rows take 2 tiles, the last row one.
      {"repeated tile lists and a short last row",
       {.tiles = {{.physical_tile = 9, .samples = {sample(ProfileStepKind::Synchronization, 0, 3)}},
                  {.physical_tile = 5, .samples = {sample(ProfileStepKind::Compute, 0, 2)}},
                  {.physical_tile = 9, .samples = {sample(ProfileStepKind::Exchange, 0, 3)}},
                  {.physical_tile = 1}}},
       {.max_rows = 2, .max_bins = 1},
       {3,
        2,
        2,
        3,
        3,
        1,
        {{1, 5, 2, 0, 3, 0, 2, 0, 0, StepKind::Compute, 2.0 / 6.0},
         {9, 9, 1, 0, 3, 3, 0, 3, 0, StepKind::Exchange, 1.0}}}},
      // Tile 1 enters at 4294967290 (the origin) and tile 0 ten cycles later, across the wrap.
      {"positions across a counter wrap",
       {.tiles = {{.physical_tile = 0, .samples = {sample(ProfileStepKind::Compute, 4, 8)}},
                  {.physical_tile = 1, .samples = {sample(ProfileStepKind::Idle, 4294967290, 4)}}}},
       {.max_rows = 2, .max_bins = 3},
       {2,
        1,
        2,
        14,
        5,
        3,
        {{0, 0, 1, 10, 15, 0, 4, 0, 0, StepKind::Compute, 0.8},
         {1, 1, 1, 0, 5, 0, 0, 0, 5, StepKind::Idle, 1.0},
         {1, 1, 1, 5, 10, 0, 0, 0, 5, StepKind::Idle, 1.0}}}},
  };
  // In the wrap case the origin is 4294967290, so tile 0's start at 4 sits at (4 - 4294967290) mod
  // 2^32 = 10 and ends at 14. Three bins give 5 cycles each. Tile 0's 4 compute cycles fill 4 of 5
  // cycles in bin 2, a share of 0.8. Tile 1's 10 idle cycles fill bins 0 and 1, and cells with no
  // cycles are not listed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tile_activity(c.report, c.options), c.expected);
  }
}

// Positions of a tile's samples from the definition of each time line.
std::vector<std::uint64_t> positions(const mosa_package::TileProfile& tile, std::uint32_t origin,
                                     TimeLine time_line) {
  // The first sample is always offset from the origin modulo 2^32. On the modular line every later
  // sample is too; on the unwrapped line each adds the forward 32-bit distance from the previous
  // start. For starts 0, 2^31 and 0 with origin 0, modular gives 0, 2^31, 0 and unwrapped gives 0,
  // 2^31, 2^32.
  std::vector<std::uint64_t> found;
  for (std::size_t i = 0; i < tile.samples.size(); ++i) {
    const std::uint32_t start = tile.samples[i].start_cycle;
    if (i == 0 || time_line == TimeLine::Modular) {
      found.push_back(static_cast<std::uint32_t>(start - origin));
    } else {
      found.push_back(found.back() +
                      static_cast<std::uint32_t>(start - tile.samples[i - 1].start_cycle));
    }
  }
  return found;
}

// The map by marking every covered cycle of every sample in its cell.
TileActivityMap marked_map(const ProfileReport& report, const TileActivityOptions& options) {
  // The model takes the origin from the library, so the comparison covers layout and counts but
  // not how the origin is chosen.
  const std::uint32_t origin = mosa_profile::cycle_origin(report);
  std::vector<std::uint32_t> tiles;
  std::uint64_t end = 0;
  // Gathers each physical tile id once and takes the end as the largest position plus 32-bit
  // duration.
  for (const auto& tile : report.tiles) {
    if (std::find(tiles.begin(), tiles.end(), tile.physical_tile) == tiles.end())
      tiles.push_back(tile.physical_tile);
    const auto starts = positions(tile, origin, options.time_line);
    for (std::size_t i = 0; i < starts.size(); ++i)
      end = std::max(
          end, starts[i] + std::uint32_t(tile.samples[i].end_cycle - tile.samples[i].start_cycle));
  }
  std::sort(tiles.begin(), tiles.end());
  // Zero limits are read as one.
  const std::size_t rows = std::max<std::size_t>(options.max_rows, 1);
  const std::size_t bins = std::max<std::size_t>(options.max_bins, 1);
  TileActivityMap map{.tile_count = tiles.size()};
  // The smallest widths that fit the limits.
  const auto ceiling = [](std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; };
  // Rows are filled as evenly as the limit allows: 37 tiles with 10 rows gives 4 per row and
  // ceil(37/4) = 10 rows. With no tiles, tiles_per_row is 0, and the guard avoids dividing by it.
  map.tiles_per_row = ceiling(tiles.size(), rows);
  map.row_count = map.tiles_per_row == 0 ? 0 : ceiling(tiles.size(), map.tiles_per_row);
  map.end_cycles = end;
  // An empty time line leaves bin_cycles and bin_count at their defaults and produces no cells.
  if (end == 0) return map;
  // bin_count is recomputed from the rounded width and can be smaller than asked: an end of 9 with
  // 4 bins gives 3-cycle bins, and only 3 of them.
  map.bin_cycles = ceiling(end, bins);
  map.bin_count = ceiling(end, map.bin_cycles);

  // Keyed by row and then bin, so cells come out in that order and a cell exists only once a cycle
  // has landed in it.
  std::map<std::pair<std::size_t, std::uint64_t>, TileActivityCell> cells;
  for (const auto& tile : report.tiles) {
    // The rank in the sorted unique list fixes the row, so repeated lists of one physical tile add
    // into the same cells.
    const auto rank = static_cast<std::size_t>(
        std::find(tiles.begin(), tiles.end(), tile.physical_tile) - tiles.begin());
    const std::size_t row = rank / map.tiles_per_row;
    const auto starts = positions(tile, origin, options.time_line);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const CycleSample& s = tile.samples[i];
      // One increment per covered cycle, which costs time in proportion to total duration; that is
      // acceptable for the small random cases.
      for (std::uint64_t cycle = starts[i];
           cycle < starts[i] + std::uint32_t(s.end_cycle - s.start_cycle); ++cycle) {
        TileActivityCell& cell = cells[{row, cycle / map.bin_cycles}];
        switch (s.step.kind) {
          case ProfileStepKind::Exchange:
            ++cell.exchange_cycles;
            break;
          case ProfileStepKind::Compute:
            ++cell.compute_cycles;
            break;
          case ProfileStepKind::Synchronization:
            ++cell.synchronization_cycles;
            break;
          case ProfileStepKind::Idle:
            ++cell.idle_cycles;
            break;
        }
      }
    }
  }
  for (auto& [place, cell] : cells) {
    // The last row may be short, so its last index is clipped to the tile count.
    const std::size_t first = place.first * map.tiles_per_row;
    const std::size_t last = std::min(first + map.tiles_per_row, tiles.size()) - 1;
    cell.first_tile = tiles[first];
    cell.last_tile = tiles[last];
    cell.tile_count = last - first + 1;
    cell.start_cycles = place.second * map.bin_cycles;
    // The end is always one full bin width past the start, so it can lie beyond end_cycles in the
    // last bin, for example 15 with an end of 14.
    cell.end_cycles = cell.start_cycles + map.bin_cycles;
    const std::pair<std::uint64_t, StepKind> kinds[] = {
        {cell.exchange_cycles, StepKind::Exchange},
        {cell.compute_cycles, StepKind::Compute},
        {cell.synchronization_cycles, StepKind::Synchronization},
        {cell.idle_cycles, StepKind::Idle}};
    // A strictly-greater test keeps the earliest kind in the order exchange, compute,
    // synchronization, idle when counts tie.
    std::uint64_t most = 0;
    for (const auto& [cycles, kind] : kinds) {
      if (cycles > most) {
        most = cycles;
        cell.mostly = kind;
      }
    }
    // The share is taken over the cell's full capacity, tiles in the row times the bin width.
    cell.mostly_share =
        static_cast<double>(most) / static_cast<double>(cell.tile_count * map.bin_cycles);
    // Only cells where some kind counted at least one cycle are kept.
    if (cell.mostly) map.cells.push_back(cell);
  }
  return map;
}

TEST(TileActivity, RandomizedMatchesMarkingEveryCycle) {
  // A fixed seed makes every failing case reproducible.
  std::mt19937_64 rng{0x7469'6c65};
  const auto draw = [&](std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
  };
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    ProfileReport report;
    const auto base =
        static_cast<std::uint32_t>(draw(0, 1) == 0 ? 4294967296 - draw(1, 400) : draw(0, 1000));
    // Up to 7 lists with ids drawn from 0 to 9, so empty reports, empty lists and repeated ids all
    // occur.
    const std::uint64_t list_count = draw(0, 7);
    for (std::uint64_t t = 0; t < list_count; ++t) {
      mosa_package::TileProfile tile{.physical_tile = static_cast<std::uint32_t>(draw(0, 9))};
      auto cycle = static_cast<std::uint32_t>(base + draw(0, 60));
      const std::uint64_t sample_count = draw(0, 6);
      for (std::uint64_t i = 0; i < sample_count; ++i) {
        // Mostly in order, sometimes overlapping the previous sample or going back a little.
        const auto start = static_cast<std::uint32_t>(cycle + draw(0, 30) - draw(0, 1) * 20);
        const auto end = static_cast<std::uint32_t>(start + draw(0, 80));
        tile.samples.push_back(sample(static_cast<ProfileStepKind>(draw(0, 3)), start, end));
        cycle = end;
      }
      report.tiles.push_back(tile);
    }
    // Both limits can be drawn as zero, which covers the "read as one" rule.
    const TileActivityOptions options{
        .max_rows = draw(0, 5),
        .max_bins = draw(0, 12),
        .time_line = draw(0, 1) == 0 ? TimeLine::Modular : TimeLine::Unwrapped};
    // ASSERT stops at the first mismatching case, with its number in the trace.
    ASSERT_EQ(tile_activity(report, options), marked_map(report, options));
  }
}

TEST(TileActivity, CellsAndWorkStayBoundedOnASyntheticProfile) {
  const ProfileReport report =
      mosa_synthetic::synthetic_profile({.tiles = 37, .samples_per_tile = 200});
  const TileActivityMap map = tile_activity(report, {.max_rows = 10, .max_bins = 50});
  EXPECT_EQ(map.tile_count, 37U);
  // 37 tiles with at most 10 rows gives ceil(37/10) = 4 tiles per row and ceil(37/4) = 10 rows.
  EXPECT_EQ(map.tiles_per_row, 4U);
  EXPECT_EQ(map.row_count, 10U);
  EXPECT_LE(map.bin_count, 50U);
  // Each row and bin pair yields at most one cell.
  EXPECT_LE(map.cells.size(), map.row_count * map.bin_count);
  // Every sample's cycles land in exactly one cell: the four kinds add up to the summed durations.
  std::uint64_t durations = 0;
  for (const auto& tile : report.tiles)
    for (const auto& s : tile.samples) durations += std::uint32_t(s.end_cycle - s.start_cycle);
  std::uint64_t covered = 0;
  for (const auto& cell : map.cells)
    covered +=
        cell.exchange_cycles + cell.compute_cycles + cell.synchronization_cycles + cell.idle_cycles;
  EXPECT_EQ(covered, durations);
}

}  // namespace
