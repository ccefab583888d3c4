#include <array>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/time_origin.hpp>

#include "analysis_columns.hpp"
#include "boundary_grouping.hpp"
#include "column_walk.hpp"
#include "role_sweep.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace {

// Every activity counts by kind, also one the role accounting clips away.
void count_intervals(ExchangeActivitySummary& summary,
                     std::span<const mosa_package::ProfileExchangeActivityKind> kinds) {
  // Counted by index rather than by a switch: kinds come in no predictable order.
  std::array<std::size_t, 3> counts{};
  for (const auto kind : kinds) ++counts[static_cast<std::size_t>(kind)];
  summary.send_intervals += counts[0];
  summary.receive_intervals += counts[1];
  summary.partner_busy_intervals += counts[2];
}

void add_roles(ExchangeActivitySummary& summary, const ExchangeRoleCycles& roles) {
  summary.estimated_send_work_cycles += roles.send;
  summary.estimated_receive_work_cycles += roles.receive;
  summary.estimated_simultaneous_work_cycles += roles.simultaneous;
  summary.estimated_partner_busy_work_cycles += roles.partner_busy;
  summary.estimated_idle_work_cycles += roles.idle;
}

// A described sample has a window (its step's exchange_event_cycles) and at least one activity.
// `events` is the role accounting's working space, shared by all samples of one call.
void add_sample(ExchangeActivitySummary& summary, const mosa_package::ProfileColumns& columns,
                std::size_t sample, std::uint32_t window, std::vector<detail::RoleEvent>& events) {
  ++summary.exchange_samples;
  const auto first = static_cast<std::size_t>(columns.sample_activity_offsets[sample]);
  const auto count = static_cast<std::size_t>(columns.sample_activity_offsets[sample + 1]) - first;
  if (window == 0 || count == 0) return;
  ++summary.described_samples;
  count_intervals(summary, columns.activity_kind.subspan(first, count));
  add_roles(summary, detail::swept_role_cycles(count, detail::activity_reader(columns, sample),
                                               window, events));
}

void add_boundary(ExchangeActivitySummary& summary, const ExchangeBoundary& boundary) {
  if (!boundary.scheduled_event_cycles) return;
  const std::uint64_t scheduled = *boundary.scheduled_event_cycles;
  summary.measured_phase_cycles += boundary.after_last_arrival_cycles;
  summary.scheduled_event_cycles += scheduled;
  // Spreads stay below 2^32 on the modular time line; on the unwrapped one a profile of many
  // periods could add past 2^64 - 1, so the sum stops there.
  summary.arrival_wait_cycles =
      detail::saturating_sum(summary.arrival_wait_cycles, boundary.arrival_spread_cycles);
  // Floored per boundary: an exchange within its schedule adds 0, not a negative amount.
  summary.phase_boundary_cycles +=
      detail::floored_difference(boundary.after_last_arrival_cycles, scheduled);
}

}  // namespace

ExchangeActivitySummary exchange_activity_summary(const mosa_package::ProfileReport& report) {
  return exchange_activity_summary(report, TimeLine::Modular);
}

ExchangeActivitySummary exchange_activity_summary(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line) {
  return exchange_activity_summary(detail::analysis_columns(report, {.activities = true}).view(),
                                   time_line);
}

ExchangeActivitySummary exchange_activity_summary(const mosa_package::ProfileColumns& columns,
                                                  TimeLine time_line) {
  ExchangeActivitySummary summary;
  std::vector<detail::RoleEvent> events;
  // The boundaries are grouped in the same pass over the samples.
  const std::uint32_t origin = cycle_origin(columns);
  detail::BoundaryGrouping grouping(columns);
  for (std::size_t tile = 0; tile < mosa_package::tile_count(columns); ++tile) {
    const std::uint32_t physical = columns.tile_physical[tile];
    detail::for_each_placed_sample(
        columns, detail::samples_of_tile(columns, tile), origin, time_line,
        [&](std::uint32_t step) { return grouping.group_of(step) != grouping.no_group; },
        [&](std::size_t sample, std::uint64_t entry) {
          const std::uint32_t step = columns.sample_step[sample];
          const std::uint32_t window = columns.step_exchange_event_cycles[step];
          add_sample(summary, columns, sample, window, events);
          grouping.add(
              grouping.group_of(step), physical, entry,
              duration(columns.sample_start_cycle[sample], columns.sample_end_cycle[sample]),
              window);
        });
  }
  for (const ExchangeBoundary& boundary : grouping.boundaries()) add_boundary(summary, boundary);
  return summary;
}

}  // namespace mosa_profile
