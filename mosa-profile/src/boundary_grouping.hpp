#pragma once

// The grouping behind exchange_boundaries, fed one exchange sample at a time, so an analysis that
// already walks the samples builds the boundaries in the same pass. Which (epoch, phase) group a
// step belongs to is decided once per distinct step.

#include <cstdint>
#include <limits>
#include <vector>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/exchange_boundaries.hpp>

namespace mosa_profile::detail {

class BoundaryGrouping {
 public:
  static constexpr std::uint32_t no_group = std::numeric_limits<std::uint32_t>::max();

  // The groups of the Exchange steps of `columns`.
  explicit BoundaryGrouping(const mosa_package::ProfileColumns& columns);

  // The group of step number `step`, or no_group when it is not an Exchange step.
  std::uint32_t group_of(std::uint32_t step) const noexcept { return group_of_step_[step]; }

  // Adds one Exchange sample of group `group` and physical tile `tile` that lies at `entry` on
  // the time line, lasts `length` cycles and whose step schedules `scheduled` cycles (0: none),
  // in profile order (tiles in list order, then samples in list order): on equal entries the
  // first sample added names the last arriving tile.
  void add(std::uint32_t group, std::uint32_t tile, std::uint64_t entry, std::uint32_t length,
           std::uint32_t scheduled) noexcept {
    Group& open = groups_[group];
    const std::uint64_t exit = entry + length;
    if (open.samples == 0) {
      open.first_entry = entry;
      open.last_entry = entry;
      open.last_exit = exit;
      open.last_tile = tile;
    } else {
      if (entry < open.first_entry) open.first_entry = entry;
      // Only a strictly later entry takes the place: on a tie the sample seen first keeps it.
      if (entry > open.last_entry) {
        open.last_entry = entry;
        open.last_tile = tile;
      }
      if (exit > open.last_exit) open.last_exit = exit;
    }
    ++open.samples;
    // A scheduled length of 0 means none was recorded; it neither sets nor lowers the largest.
    if (scheduled > open.scheduled) open.scheduled = scheduled;
  }

  // The boundaries of the groups that samples were added to, as exchange_boundaries returns them.
  std::vector<ExchangeBoundary> boundaries() const;

 private:
  struct Group {
    std::uint64_t first_entry = 0;
    std::uint64_t last_entry = 0;
    std::uint64_t last_exit = 0;
    std::uint64_t samples = 0;
    std::uint32_t last_tile = 0;
    std::uint32_t scheduled = 0;
    std::uint32_t epoch = 0;
    std::uint32_t phase = 0;
  };

  std::vector<std::uint32_t> group_of_step_;
  std::vector<Group> groups_;
};

}  // namespace mosa_profile::detail
