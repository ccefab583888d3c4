// The record implementations that the engine over columns replaced, kept to check it.

#include "exchange_reference.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/time_origin.hpp>

#include "time_line_walk_reference.hpp"

namespace mosa_profile::reference {
namespace {

// Subtraction that stops at 0 instead of wrapping. For example, floored_difference(9, 5) is 4,
// while floored_difference(5, 9) is 0.
std::uint64_t floored_difference(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

// Addition that clamps at the uint64 maximum instead of wrapping; arrival_wait_cycles is the only
// total summed through it.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Boundaries.

std::uint64_t phase_key(const mosa_package::ProfileStep& step) {
  // Epoch goes in the high 32 bits and phase in the low bits, giving one grouping key per (epoch,
  // phase) pair; epoch 2, phase 7 gives (2 << 32) | 7.
  return std::uint64_t{step.epoch} << 32 | step.phase;
}

// One exchange sample placed on the time line. Exit is entry plus the sample's duration, and
// scheduled is the step's exchange_event_cycles, where 0 means no schedule.
struct Placement {
  std::uint64_t entry = 0;
  std::uint64_t exit = 0;
  std::uint32_t tile = 0;
  std::uint32_t scheduled = 0;
};

Placement place(std::uint64_t entry, std::uint32_t tile, const mosa_package::CycleSample& sample) {
  return {.entry = entry,
          .exit = entry + duration(sample),
          .tile = tile,
          .scheduled = sample.step.exchange_event_cycles};
}

// Every entry and exit field starts at the first placement's values. The scheduled count is left
// empty here; widen sets it.
ExchangeBoundary opened_by(const mosa_package::ProfileStep& step, const Placement& placement) {
  return {.epoch = step.epoch,
          .phase = step.phase,
          .first_entry = placement.entry,
          .last_entry = placement.entry,
          .last_exit = placement.exit,
          .last_arriving_tile = placement.tile};
}

void widen(ExchangeBoundary& boundary, const Placement& placement) {
  boundary.first_entry = std::min(boundary.first_entry, placement.entry);
  // The comparison is strict, so on a tie the tile seen first in the walk stays the last arriving
  // tile.
  if (placement.entry > boundary.last_entry) {
    boundary.last_entry = placement.entry;
    boundary.last_arriving_tile = placement.tile;
  }
  boundary.last_exit = std::max(boundary.last_exit, placement.exit);
  // Only nonzero counts are taken. The boundary keeps the largest of them and stays empty if every
  // sample's count is 0.
  if (placement.scheduled != 0) {
    boundary.scheduled_event_cycles =
        std::max<std::uint64_t>(boundary.scheduled_event_cycles.value_or(0), placement.scheduled);
  }
}

class BoundaryGrouping {
 public:
  void add(std::uint32_t tile, const mosa_package::CycleSample& sample, std::uint64_t entry) {
    const Placement placement = place(entry, tile, sample);
    // try_emplace builds the opening boundary only for a key not seen before. widen runs either
    // way: for the first sample it changes no entry field but is what records its scheduled count.
    widen(groups_.try_emplace(phase_key(sample.step), opened_by(sample.step, placement))
              .first->second,
          placement);
  }

  std::vector<ExchangeBoundary> boundaries() const {
    std::vector<ExchangeBoundary> boundaries;
    boundaries.reserve(groups_.size());
    for (const auto& [key, group] : groups_) {
      ExchangeBoundary& boundary = boundaries.emplace_back(group);
      // Both spans are derived once all samples are in. For example, placements (100, 180) and
      // (140, 150) give first_entry 100, last_entry 140 and last_exit 180, so the spread is 40 and
      // the time after the last arrival is 40.
      boundary.arrival_spread_cycles = boundary.last_entry - boundary.first_entry;
      boundary.after_last_arrival_cycles = boundary.last_exit - boundary.last_entry;
    }
    std::sort(boundaries.begin(), boundaries.end(),
              [](const ExchangeBoundary& left, const ExchangeBoundary& right) {
                // Keys are unique per (epoch, phase), so this order is total and the result does
                // not depend on unordered_map iteration order.
                return std::tie(left.last_exit, left.epoch, left.phase) <
                       std::tie(right.last_exit, right.epoch, right.phase);
              });
    return boundaries;
  }

 private:
  std::unordered_map<std::uint64_t, ExchangeBoundary> groups_;
};

// Role sweep.

struct RoleDeltas {
  // These are nesting depths while sweeping; each event adds +1 or -1 to exactly one field.
  std::int32_t send = 0;
  std::int32_t receive = 0;
  std::int32_t partner_busy = 0;
};

struct RoleEvent {
  std::uint64_t time = 0;
  RoleDeltas deltas;
};

RoleDeltas opening_deltas(mosa_package::ProfileExchangeActivityKind kind) {
  switch (kind) {
    case mosa_package::ProfileExchangeActivityKind::Send:
      return {.send = 1};
    case mosa_package::ProfileExchangeActivityKind::Receive:
      return {.receive = 1};
    case mosa_package::ProfileExchangeActivityKind::PartnerBusy:
      return {.partner_busy = 1};
  }
  // This is reached only for a kind outside the three cases, and it yields events that change no
  // depth.
  return {};
}

RoleDeltas negated(RoleDeltas deltas) {
  return {.send = -deltas.send, .receive = -deltas.receive, .partner_busy = -deltas.partner_busy};
}

void collect_clipped_events(std::span<const mosa_package::ProfileExchangeActivity> activities,
                            std::uint64_t window, std::vector<RoleEvent>& events) {
  events.clear();
  for (const auto& activity : activities) {
    // Activities are clipped to [0, window). With window 100, an activity [80, 130) becomes [80,
    // 100), and one starting at or after 100 adds no events.
    const std::uint64_t start = std::min<std::uint64_t>(activity.start_cycle, window);
    const std::uint64_t end = std::min<std::uint64_t>(activity.end_cycle, window);
    if (end <= start) continue;
    const RoleDeltas deltas = opening_deltas(activity.kind);
    events.push_back({.time = start, .deltas = deltas});
    events.push_back({.time = end, .deltas = negated(deltas)});
  }
}

void credit(ExchangeRoleCycles& totals, const RoleDeltas& depths, std::uint64_t gap) {
  if (depths.send > 0) totals.send += gap;
  if (depths.receive > 0) totals.receive += gap;
  // Roles overlap: simultaneous is counted inside both send and receive, so the role totals can
  // add up to more than the window. Idle needs every depth at 0.
  if (depths.send > 0 && depths.receive > 0) totals.simultaneous += gap;
  if (depths.partner_busy > 0) totals.partner_busy += gap;
  if (depths.send == 0 && depths.receive == 0 && depths.partner_busy == 0) totals.idle += gap;
}

ExchangeRoleCycles swept_role_cycles(
    std::span<const mosa_package::ProfileExchangeActivity> activities, std::uint64_t event_cycles,
    std::vector<RoleEvent>& events) {
  collect_clipped_events(activities, event_cycles, events);
  // Only time is compared. Every event at one time is applied before the next gap is credited, so
  // the order within a time has no effect.
  std::sort(events.begin(), events.end(),
            [](const RoleEvent& left, const RoleEvent& right) { return left.time < right.time; });
  ExchangeRoleCycles totals;
  RoleDeltas depths;
  std::uint64_t cursor = 0;
  for (auto event = events.begin(); event != events.end();) {
    const std::uint64_t time = event->time;
    // The gap since the previous time is credited to the depths that held across it, before this
    // time's changes apply. The cursor starts at 0, so the time before the first event counts as
    // idle.
    credit(totals, depths, floored_difference(time, cursor));
    for (; event != events.end() && event->time == time; ++event) {
      depths.send += event->deltas.send;
      depths.receive += event->deltas.receive;
      depths.partner_busy += event->deltas.partner_busy;
    }
    cursor = time;
  }
  // The tail from the last event to the window end is idle. With no events at all, the whole
  // window is idle.
  totals.idle += floored_difference(event_cycles, cursor);
  return totals;
}

// Summary.

bool describes_activities(const mosa_package::ProfileStep& step) {
  // A step counts as described only with a nonzero event length and at least one activity.
  return step.exchange_event_cycles != 0 && !step.exchange_activities.empty();
}

void count_intervals(ExchangeActivitySummary& summary, const mosa_package::ProfileStep& step) {
  for (const auto& activity : step.exchange_activities) {
    switch (activity.kind) {
      case mosa_package::ProfileExchangeActivityKind::Send:
        ++summary.send_intervals;
        break;
      case mosa_package::ProfileExchangeActivityKind::Receive:
        ++summary.receive_intervals;
        break;
      case mosa_package::ProfileExchangeActivityKind::PartnerBusy:
        ++summary.partner_busy_intervals;
        break;
    }
  }
}

void add_roles(ExchangeActivitySummary& summary, const ExchangeRoleCycles& roles) {
  summary.estimated_send_work_cycles += roles.send;
  summary.estimated_receive_work_cycles += roles.receive;
  summary.estimated_simultaneous_work_cycles += roles.simultaneous;
  summary.estimated_partner_busy_work_cycles += roles.partner_busy;
  summary.estimated_idle_work_cycles += roles.idle;
}

void add_sample(ExchangeActivitySummary& summary, const mosa_package::CycleSample& sample,
                std::vector<RoleEvent>& events) {
  ++summary.exchange_samples;
  // Every exchange sample is counted. Only described ones add interval counts and swept role
  // cycles.
  if (!describes_activities(sample.step)) return;
  ++summary.described_samples;
  count_intervals(summary, sample.step);
  add_roles(summary, swept_role_cycles(sample.step.exchange_activities,
                                       sample.step.exchange_event_cycles, events));
}

void add_boundary(ExchangeActivitySummary& summary, const ExchangeBoundary& boundary) {
  // A boundary where no sample had a scheduled count adds nothing to any total.
  if (!boundary.scheduled_event_cycles) return;
  const std::uint64_t scheduled = *boundary.scheduled_event_cycles;
  summary.measured_phase_cycles += boundary.after_last_arrival_cycles;
  summary.scheduled_event_cycles += scheduled;
  summary.arrival_wait_cycles =
      saturating_sum(summary.arrival_wait_cycles, boundary.arrival_spread_cycles);
  // Only the excess over the schedule counts: 120 cycles after the last arrival against 100
  // scheduled adds 20, while 80 against 100 adds 0.
  summary.phase_boundary_cycles +=
      floored_difference(boundary.after_last_arrival_cycles, scheduled);
}

}  // namespace

std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line) {
  // One cycle origin is shared by all tiles, and each tile gets a fresh TimeLineWalk. next is
  // called for every sample, exchange or not, so the walk advances through the tile's whole list
  // in order.
  const std::uint32_t origin = cycle_origin(report);
  BoundaryGrouping grouping;
  for (const auto& tile : report.tiles) {
    TimeLineWalk walk(origin, time_line);
    for (const auto& sample : tile.samples) {
      const std::uint64_t entry = walk.next(sample.start_cycle);
      if (sample.step.kind == mosa_package::ProfileStepKind::Exchange) {
        grouping.add(tile.physical_tile, sample, entry);
      }
    }
  }
  return grouping.boundaries();
}

ExchangeRoleCycles exchange_role_cycles(
    std::span<const mosa_package::ProfileExchangeActivity> activities, std::uint64_t event_cycles) {
  std::vector<RoleEvent> events;
  // Each activity yields at most two events.
  events.reserve(2 * activities.size());
  return swept_role_cycles(activities, event_cycles, events);
}

ExchangeActivitySummary exchange_activity_summary(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line) {
  ExchangeActivitySummary summary;
  // A single buffer is reused for every sample's sweep; collect_clipped_events clears it before
  // each use.
  std::vector<RoleEvent> events;
  const std::uint32_t origin = cycle_origin(report);
  BoundaryGrouping grouping;
  for (const auto& tile : report.tiles) {
    TimeLineWalk walk(origin, time_line);
    for (const auto& sample : tile.samples) {
      const std::uint64_t entry = walk.next(sample.start_cycle);
      if (sample.step.kind == mosa_package::ProfileStepKind::Exchange) {
        add_sample(summary, sample, events);
        grouping.add(tile.physical_tile, sample, entry);
      }
    }
  }
  // The boundaries are grouped as in exchange_boundaries and folded in last-exit order.
  for (const ExchangeBoundary& boundary : grouping.boundaries()) add_boundary(summary, boundary);
  return summary;
}

}  // namespace mosa_profile::reference
