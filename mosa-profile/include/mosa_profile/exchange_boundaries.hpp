#pragma once

// Exchange boundaries: for every (epoch, phase) of a profile's exchange steps, when the tiles
// entered and left the exchange on the common time line, how far apart their arrivals were, and
// how long the exchange still ran after the last arrival.

#include <cstdint>
#include <optional>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/time_line.hpp>

namespace mosa_profile {

// One exchange of one (epoch, phase), over the exchange samples of all tiles. Positions are
// cycles on the chosen time line (time_line.hpp) from the profile's time origin, without a crop:
// on the modular time line a sample's entry is (start_cycle - origin) mod 2^32, so an exit
// (entry + duration) is at most 2^33 - 2; on the unwrapped time line the entry is the sample's
// unwrapped position, so an exit may lie many counter periods after the origin. Always
// first_entry <= last_entry <= last_exit, and
// arrival_spread_cycles + after_last_arrival_cycles = last_exit - first_entry.
struct ExchangeBoundary {
  std::uint32_t epoch = 0;
  std::uint32_t phase = 0;
  std::uint64_t first_entry = 0;  // earliest entry of the group's samples
  std::uint64_t last_entry = 0;   // latest entry of the group's samples
  std::uint64_t last_exit = 0;    // latest exit of the group's samples
  // physical_tile of the sample that set last_entry; on equal entries the first in profile order
  // (tiles in list order, then samples in list order) keeps the place.
  std::uint32_t last_arriving_tile = 0;
  std::uint64_t arrival_spread_cycles = 0;      // last_entry - first_entry
  std::uint64_t after_last_arrival_cycles = 0;  // last_exit - last_entry
  // Largest non-zero exchange_event_cycles among the group's steps; absent when all are 0.
  std::optional<std::uint64_t> scheduled_event_cycles;
  friend bool operator==(const ExchangeBoundary&, const ExchangeBoundary&) = default;
};

// One boundary per distinct (epoch, phase) of the report's Exchange samples, ordered by
// (last_exit, epoch, phase) ascending; empty when there is no Exchange sample. The time origin is
// cycle_origin(report), taken over every tile's first sample whatever its kind; samples of other
// kinds are otherwise ignored. Entries across a counter wrap keep their true order and distance
// while the profile spans less than 2^32 cycles from the origin; a sample starting before the
// origin lands near 2^32. The records are first taken into columns of their readings and steps
// (12 bytes a sample; one comparison a sample whose step matches the one at its place in the tile
// before, a hash lookup otherwise), then analysed as the columns below are: O(S + G log G) for S
// samples in G groups.
// Example: tile 2 enters at counter 4294967276 and leaves at 50, tile 3 enters at 5 and leaves
// at 55, same epoch and phase -> first_entry 0, last_entry 25, last_exit 75,
// last_arriving_tile 3, arrival_spread_cycles 25, after_last_arrival_cycles 50.
std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report);

// The same boundaries with entries and exits on `time_line`. TimeLine::Modular gives exactly the
// answer above. TimeLine::Unwrapped places each tile's samples at their unwrapped positions (every
// sample of the tile, whatever its kind, carries the position forward), so an exchange in a later
// counter period keeps its true arrival skew: tiles entering at counter 100 and 130 in the third
// period after the origin give first_entry 2 * 2^32 + 100 - origin and a spread of 30, where the
// modular time line folds them back into the first period. It assumes that each tile starts
// consecutive samples less than 2^32 cycles apart. For a profile whose tiles start every sample at
// or after their previous start and less than one period after the origin, both time lines give
// the same boundaries. Same cost as above.
std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line);

// The same boundaries of a profile given as columns: exchange_boundaries(report, time_line) of
// the report the columns hold, equal field for field. Each distinct step is classified once
// (kind, (epoch, phase) group); the pass over the samples reads their step numbers and, for the
// exchange samples, their readings (on the unwrapped time line, every start). O(S + D + G log G)
// for S samples of D distinct steps in G groups, memory O(D + G).
std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileColumns& columns,
                                                  TimeLine time_line);

}  // namespace mosa_profile
