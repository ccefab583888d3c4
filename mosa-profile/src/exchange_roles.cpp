/*
 * Splits an exchange window into cycles of sending, receiving, both at once, partner busy, or
 * idle. Each activity becomes encoded events. swept_events sorts them and sweeps from 0, keeping
 * an open count for each kind. Each gap between successive positions is credited to the roles open
 * across it, and whatever remains of the window counts as idle.
 */
#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include <mosa_profile/exchange_roles.hpp>

#include "role_sweep.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace detail {
namespace {

// Open activities per kind: Send, Receive, PartnerBusy.
using RoleDepths = std::array<std::int32_t, 3>;

// Credits `gap` cycles to every role that the open depths make active.
void credit(ExchangeRoleCycles& totals, const RoleDepths& depths, std::uint64_t gap) {
  // A depth above 0 means at least one activity of that kind is open, so overlaps of one kind are
  // counted once.
  const bool send = depths[0] > 0;
  const bool receive = depths[1] > 0;
  const bool partner_busy = depths[2] > 0;
  if (send) totals.send += gap;
  if (receive) totals.receive += gap;
  // Simultaneous cycles are also counted in send and receive, so the five totals can add up to
  // more than the window.
  if (send && receive) totals.simultaneous += gap;
  if (partner_busy) totals.partner_busy += gap;
  // Idle needs all three kinds closed, so partner busy alone is not idle.
  if (!send && !receive && !partner_busy) totals.idle += gap;
}

// Exchange steps carry a handful of activities: an insertion sort beats a general one there.
void sort_events(std::span<RoleEvent> events) {
  // Past 32 events the quadratic insertion sort would cost more than std::sort.
  if (events.size() > 32) {
    std::sort(events.begin(), events.end());
    return;
  }
  for (std::size_t next = 1; next < events.size(); ++next) {
    const RoleEvent event = events[next];
    std::size_t place = next;
    for (; place > 0 && events[place - 1] > event; --place) events[place] = events[place - 1];
    events[place] = event;
  }
}

}  // namespace

// Take a Send with events at 10 and 40, a Receive at 30 and 60, and a window of 100. The result is
// idle 10 + 40 = 50, send 30, receive 30 and simultaneous 10.
ExchangeRoleCycles swept_events(std::span<RoleEvent> events, std::uint64_t event_cycles) {
  // Events of equal position are applied together, so their order among themselves does not
  // matter.
  sort_events(events);
  ExchangeRoleCycles totals;
  RoleDepths depths{};
  std::uint64_t cursor = 0;
  for (std::size_t index = 0; index < events.size();) {
    // Bits 3 and up hold the position, bits 1 and 2 the kind index, and bit 0 is set for an end.
    // For example, 82 is a Receive starting at 10. Sorting the whole value therefore orders by
    // position.
    const std::uint64_t time = events[index] >> 3;
    // Since cursor starts at 0, the cycles before the first event go to idle. The floor keeps a
    // gap from going negative.
    credit(totals, depths, floored_difference(time, cursor));
    for (; index < events.size() && events[index] >> 3 == time; ++index) {
      const RoleEvent event = events[index];
      depths[(event >> 1) & 3U] += (event & 1U) != 0 ? -1 : 1;
    }
    cursor = time;
  }
  // From the last event to event_cycles counts as idle, and an event past the window adds 0.
  totals.idle += floored_difference(event_cycles, cursor);
  return totals;
}

}  // namespace detail

std::ostream& operator<<(std::ostream& out, const ExchangeRoleCycles& roles) {
  return out << "ExchangeRoleCycles { send: " << roles.send << ", receive: " << roles.receive
             << ", simultaneous: " << roles.simultaneous << ", partner_busy: " << roles.partner_busy
             << ", idle: " << roles.idle << " }";
}

ExchangeRoleCycles exchange_role_cycles(
    std::span<const mosa_package::ProfileExchangeActivity> activities, std::uint64_t event_cycles) {
  std::vector<detail::RoleEvent> events;
  // Each activity gives a start event and an end event.
  events.reserve(2 * activities.size());
  return detail::swept_role_cycles(
      activities.size(),
      [&](std::size_t index) {
        const auto& activity = activities[index];
        return detail::RoleActivity{activity.kind, activity.start_cycle, activity.end_cycle};
      },
      event_cycles, events);
}

ExchangeRoleCycles exchange_role_cycles(const mosa_package::ProfileColumns& columns,
                                        std::size_t sample) {
  std::vector<detail::RoleEvent> events;
  return detail::swept_role_cycles(
      static_cast<std::size_t>(columns.sample_activity_offsets[sample + 1] -
                               columns.sample_activity_offsets[sample]),
      detail::activity_reader(columns, sample),
      columns.step_exchange_event_cycles[columns.sample_step[sample]], events);
}

}  // namespace mosa_profile
