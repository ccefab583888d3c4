#pragma once

// Wait states: in a bulk-synchronous program every tile waits at a barrier for the last one to
// arrive. For every synchronization and exchange barrier of a profile: when the tiles arrived,
// who came last and after which step, and how many tile-cycles the others spent waiting; the
// same waiting charged to the tiles and steps that caused it; and how evenly the compute of each
// phase was spread over the tiles.
//
// Walk order: tiles in list order, samples in list order. A tile is a physical tile: two tile
// lists with one physical_tile number count as one tile, and a tile's place in walk order is that
// of the first list with its number. Positions are cycles on the chosen time line (time_line.hpp)
// from the profile's time origin, without a crop, as for the exchange boundaries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line.hpp>

namespace mosa_profile {

// The samples of one kind (Synchronization or Exchange) sharing one (epoch, phase). Each sample
// is one arrival, at its entry (its position on the time line).
struct Barrier {
  StepKind kind = StepKind::Synchronization;  // Synchronization or Exchange
  std::uint32_t epoch = 0;
  std::uint32_t phase = 0;
  std::size_t arrival_count = 0;            // samples of the barrier
  std::uint64_t first_entry_cycles = 0;     // smallest entry
  std::uint64_t last_entry_cycles = 0;      // largest entry
  std::uint64_t arrival_spread_cycles = 0;  // last_entry_cycles - first_entry_cycles
  // physical_tile of the first sample in walk order whose entry is last_entry_cycles.
  std::uint32_t last_arriving_tile = 0;
  // Sum over the arrivals of last_entry_cycles - entry: tile-cycles spent waiting for the last.
  std::uint64_t total_wait_cycles = 0;
  // The step that made the last arriver late: the kernel of the sample just before its barrier
  // sample in its tile list, or that sample's kind_name when the kernel is empty. Absent when
  // the barrier sample is the first of its tile list.
  std::optional<std::string> late_step;
  friend bool operator==(const Barrier&, const Barrier&) = default;
};

// The waiting of one physical tile over all barriers it arrived at.
struct TileWaits {
  std::uint32_t physical_tile = 0;
  std::size_t arrivals = 0;              // its barrier samples
  std::uint64_t wait_cycles = 0;         // sum of last_entry_cycles - entry over its arrivals
  std::size_t last_arrivals = 0;         // barriers it was the last_arriving_tile of
  std::uint64_t caused_wait_cycles = 0;  // sum of total_wait_cycles of those barriers
  friend bool operator==(const TileWaits&, const TileWaits&) = default;
};

// The waiting charged to one late step, over the barriers whose late_step is `name`.
struct LateStep {
  std::string name;
  std::size_t last_arrivals = 0;         // barriers it made late
  std::uint64_t caused_wait_cycles = 0;  // sum of their total_wait_cycles
  friend bool operator==(const LateStep&, const LateStep&) = default;
};

// How evenly compute was spread: a tile's compute cycles are the sum of duration over its Compute
// samples (of one (epoch, phase), or of the whole profile), taken over the tiles that have any.
struct ComputeBalance {
  std::uint32_t epoch = 0;
  std::uint32_t phase = 0;
  std::size_t tile_count = 0;        // tiles with a Compute sample
  double mean_cycles = 0.0;          // sum of their compute cycles / tile_count; 0 without tiles
  std::uint64_t maximum_cycles = 0;  // largest compute cycles of a tile
  std::optional<std::uint32_t> busiest_tile;  // first tile in walk order holding the maximum
  std::optional<double> load_balance;         // mean_cycles / maximum_cycles; absent when that is 0
  friend bool operator==(const ComputeBalance&, const ComputeBalance&) = default;
};

struct WaitStateReport {
  // Ordered by last_entry_cycles, then kind (Exchange before Synchronization), epoch, phase.
  std::vector<Barrier> barriers;
  // Every tile with an arrival, by caused_wait_cycles descending, then physical_tile ascending.
  std::vector<TileWaits> tiles;
  // Every late step, by caused_wait_cycles descending, then name by bytes.
  std::vector<LateStep> late_steps;
  // One per (epoch, phase) with a Compute sample, by epoch, then phase.
  std::vector<ComputeBalance> phase_balance;
  // Over the whole profile, with epoch and phase 0; busiest_tile is absent (and every figure 0)
  // only when the profile has no Compute sample.
  ComputeBalance profile_balance;
  std::size_t synchronization_barriers = 0;
  std::size_t exchange_barriers = 0;
  std::uint64_t synchronization_wait_cycles = 0;  // sum of total_wait_cycles of each kind
  std::uint64_t exchange_wait_cycles = 0;
  std::uint64_t synchronization_cycles = 0;  // sum of duration of the samples of each kind
  std::uint64_t exchange_cycles = 0;
  friend bool operator==(const WaitStateReport&, const WaitStateReport&) = default;
};

// The wait states of `report` on the modular time line: wait_states(report, TimeLine::Modular).
WaitStateReport wait_states(const mosa_package::ProfileReport& report);

// The wait states of `report` with entries on `time_line`; the unwrapped time line keeps the
// arrivals of a profile longer than one counter period apart (time_line.hpp states its one
// assumption). Accepts every profile: one without barriers gives empty lists and zero totals.
//
// Sums are 64-bit. On the modular time line a wait is below 2^32, so no sum can overflow for a
// profile that fits in memory; on the unwrapped one a wait grows with the periods a profile
// spans, and a sum that would pass 2^64 - 1 stops there instead of wrapping.
//
// The records are first taken into columns of their readings and steps (one pass, a hash lookup
// for a sample whose step differs from the one at its place in the tile before, 12 bytes a
// sample), then analysed as the columns below are: one hashed (epoch, phase) lookup per distinct
// step, one pass over the samples, then work linear in the arrivals, barriers and tiles. Memory:
// 16 bytes a sample reserved once for the arrivals, and records per barrier, tile and (epoch,
// phase); nothing is allocated per sample.
//
// Example: tiles 0, 1, 2 reach a synchronization at entries 100, 130, 130, the sample before
// tile 1's being a compute step of kernel "gemm" -> first 100, last 130, spread 30, last arriving
// tile 1, total wait 30, late_step "gemm"; tile 0 waited 30 cycles, tile 1 caused 30.
WaitStateReport wait_states(const mosa_package::ProfileReport& report, TimeLine time_line);

// The wait states of a profile given as columns: wait_states(report, time_line) of the report the
// columns hold, equal field for field. Each distinct step is classified once (kind, (epoch,
// phase)); the pass over the samples reads their step numbers and readings, and only the late
// steps' kernels are read as text. Same memory as above.
WaitStateReport wait_states(const mosa_package::ProfileColumns& columns, TimeLine time_line);

}  // namespace mosa_profile
