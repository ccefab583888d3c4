/*
 * Groups a profile's exchange samples into boundaries, one for each (epoch, phase) pair whose
 * steps have placed samples. BoundaryGrouping is built first and numbers each exchange step's pair
 * in order of the first step that has it. The walk then visits each tile's samples on the chosen
 * time line, lets through only samples of steps that have a group, and passes each one's position,
 * duration and step exchange_event_cycles to add. boundaries() reads the groups at the end and
 * orders them by last exit.
 */
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/time_origin.hpp>

#include "analysis_columns.hpp"
#include "boundary_grouping.hpp"
#include "column_walk.hpp"

namespace mosa_profile {
namespace detail {

// Steps that are not of kind Exchange keep no_group, so the walk's filter skips every one of their
// samples.
BoundaryGrouping::BoundaryGrouping(const mosa_package::ProfileColumns& columns)
    : group_of_step_(columns.step_kind.size(), no_group) {
  // Keyed by (epoch << 32) | phase, so one phase in several epochs stays apart.
  std::unordered_map<std::uint64_t, std::uint32_t> group_of_key;
  for (std::size_t step = 0; step < group_of_step_.size(); ++step) {
    if (columns.step_kind[step] != mosa_package::ProfileStepKind::Exchange) continue;
    const std::uint32_t epoch = columns.step_epoch[step];
    const std::uint32_t phase = columns.step_phase[step];
    // try_emplace offers the next group number, but a key seen before keeps its earlier number and
    // adds no group. If steps 3 and 9 are the only exchange steps and both are epoch 1, phase 2,
    // both map to group 0.
    const auto [found, inserted] = group_of_key.try_emplace(
        std::uint64_t{epoch} << 32 | phase, static_cast<std::uint32_t>(groups_.size()));
    if (inserted) groups_.push_back({.epoch = epoch, .phase = phase});
    group_of_step_[step] = found->second;
  }
}

std::vector<ExchangeBoundary> BoundaryGrouping::boundaries() const {
  std::vector<ExchangeBoundary> boundaries;
  for (const Group& group : groups_) {
    // A group whose steps had no placed samples gives no boundary.
    if (group.samples == 0) continue;
    // A scheduled count of 0 becomes nullopt rather than a zero schedule.
    boundaries.push_back(
        {.epoch = group.epoch,
         .phase = group.phase,
         .first_entry = group.first_entry,
         .last_entry = group.last_entry,
         .last_exit = group.last_exit,
         .last_arriving_tile = group.last_tile,
         .arrival_spread_cycles = group.last_entry - group.first_entry,
         .after_last_arrival_cycles = group.last_exit - group.last_entry,
         .scheduled_event_cycles =
             group.scheduled == 0 ? std::nullopt : std::optional<std::uint64_t>(group.scheduled)});
  }
  // (epoch, phase) is unique, so the order is total.
  std::sort(boundaries.begin(), boundaries.end(),
            [](const ExchangeBoundary& left, const ExchangeBoundary& right) {
              // The boundary that ends first comes first, and ties fall back to epoch and then
              // phase.
              return std::tie(left.last_exit, left.epoch, left.phase) <
                     std::tie(right.last_exit, right.epoch, right.phase);
            });
  return boundaries;
}

}  // namespace detail

std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report) {
  return exchange_boundaries(report, TimeLine::Modular);
}

std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line) {
  return exchange_boundaries(detail::analysis_columns(report, {}).view(), time_line);
}

std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileColumns& columns,
                                                  TimeLine time_line) {
  // Every entry position is measured from the profile's cycle origin.
  const std::uint32_t origin = cycle_origin(columns);
  detail::BoundaryGrouping grouping(columns);
  for (std::size_t tile = 0; tile < mosa_package::tile_count(columns); ++tile) {
    const std::uint32_t physical = columns.tile_physical[tile];
    detail::for_each_placed_sample(
        columns, detail::samples_of_tile(columns, tile), origin, time_line,
        [&](std::uint32_t step) { return grouping.group_of(step) != grouping.no_group; },
        [&](std::size_t sample, std::uint64_t entry) {
          const std::uint32_t step = columns.sample_step[sample];
          // Only the entry is placed on the time line; the duration comes from the raw start and
          // end cycles.
          grouping.add(
              grouping.group_of(step), physical, entry,
              duration(columns.sample_start_cycle[sample], columns.sample_end_cycle[sample]),
              columns.step_exchange_event_cycles[step]);
        });
  }
  return grouping.boundaries();
}

}  // namespace mosa_profile
