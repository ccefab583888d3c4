#pragma once

// What the tiles were doing over time, at a resolution that does not grow with the profile: the
// tiles are cut into rows of consecutive physical tiles and the time line into bins of equal
// width, and each cell of that grid holds the cycles its tiles spent in each step kind. A picture
// of the whole profile (tiles down, time across) is drawn from at most max_rows * max_bins cells
// however many samples the profile holds.
//
// Positions are cycles on the chosen time line (time_line.hpp) from the profile's time origin,
// without a crop, as for the exchange boundaries and the wait states.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line.hpp>

namespace mosa_profile {

struct TileActivityOptions {
  std::size_t max_rows = 100;  // rows of tiles at most; 0 reads as 1
  std::size_t max_bins = 100;  // bins of time at most; 0 reads as 1
  TimeLine time_line = TimeLine::Modular;
};

// One row of tiles over one bin of time. The cycles of a kind are the cycles of [start_cycles,
// end_cycles) that the row's samples of that kind cover, summed over the row's tiles
// (tile-cycles); a tile whose samples overlap counts each of them. Cycles that no sample covers
// are in none of the four.
struct TileActivityCell {
  std::uint32_t first_tile = 0;  // smallest physical tile of the row
  std::uint32_t last_tile = 0;   // largest physical tile of the row
  std::size_t tile_count = 0;    // physical tiles in the row
  std::uint64_t start_cycles = 0;
  std::uint64_t end_cycles = 0;  // start_cycles + the map's bin_cycles
  std::uint64_t exchange_cycles = 0;
  std::uint64_t compute_cycles = 0;
  std::uint64_t synchronization_cycles = 0;
  std::uint64_t idle_cycles = 0;
  // The kind with the most cycles, ties going to the earlier of Exchange, Compute,
  // Synchronization, Idle; absent when no sample covers the cell.
  std::optional<StepKind> mostly;
  // The cycles of `mostly` over the cell's tile-cycles, tile_count * (end_cycles - start_cycles):
  // how much of the cell it filled, in (0, 1] unless samples of one tile overlap; 0 when absent.
  double mostly_share = 0.0;
  friend bool operator==(const TileActivityCell&, const TileActivityCell&) = default;
};

struct TileActivityMap {
  std::size_t tile_count = 0;     // distinct physical tiles of the profile, with samples or not
  std::size_t tiles_per_row = 0;  // ceil(tile_count / max_rows); the last row may hold fewer
  std::size_t row_count = 0;      // ceil(tile_count / tiles_per_row)
  std::uint64_t end_cycles = 0;   // latest end of a sample (position + duration)
  std::uint64_t bin_cycles = 0;   // ceil(end_cycles / max_bins); 0 when end_cycles is 0
  std::size_t bin_count = 0;      // ceil(end_cycles / bin_cycles); 0 when end_cycles is 0
  // The cells that some sample covers, by row (tiles ascending), then by bin (time ascending).
  std::vector<TileActivityCell> cells;
  friend bool operator==(const TileActivityMap&, const TileActivityMap&) = default;
};

// The activity map of `report`. Rows hold tiles_per_row consecutive physical tiles in ascending
// number (two tile lists with one physical_tile number are one tile). Accepts every profile: one
// without samples, or whose samples all end at the origin, has no bins and no cells.
//
// Two passes over the samples; a sample costs one step per bin it meets, so the work is the
// samples plus at most (samples + tiles * bins); memory is the grid of row_count * bin_count
// cells and the sorted physical tiles.
//
// Example: tiles 0 and 1, max_rows 1, max_bins 2; tile 0 computes over [0, 10), tile 1 exchanges
// over [0, 4) then idles over [4, 10) -> one row of 2 tiles, bin_cycles 5, cells [0, 5): compute
// 5, exchange 4, idle 1, mostly compute, share 0.5; [5, 10): compute 5, idle 5, mostly compute
// (the tie), share 0.5.
TileActivityMap tile_activity(const mosa_package::ProfileReport& report,
                              const TileActivityOptions& options);

// The activity map of the profile `columns` views (a well-formed view), equal to that of its
// records: the record entry above builds the columns of its records and calls this one. Reads the
// tiles' physical numbers, the samples' readings and step numbers and the steps' kinds; the kind
// is decided once per distinct step. Same work and memory as above, plus one kind per step.
TileActivityMap tile_activity(const mosa_package::ProfileColumns& columns,
                              const TileActivityOptions& options);

}  // namespace mosa_profile
