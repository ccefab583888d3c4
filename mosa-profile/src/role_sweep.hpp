#pragma once

// The sweep behind exchange_role_cycles, over activities read through an accessor (records or
// columns alike) and with its event list supplied by the caller, so that an analysis accounting
// many exchange steps reuses one list instead of allocating one per step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/exchange_roles.hpp>

namespace mosa_profile::detail {

// One activity as the sweep reads it.
struct RoleActivity {
  mosa_package::ProfileExchangeActivityKind kind = mosa_package::ProfileExchangeActivityKind::Send;
  std::uint32_t start_cycle = 0;
  std::uint32_t end_cycle = 0;
};

// An opening or closing of one activity, in one word: (position << 3) | (kind << 1) | closing.
// Positions are clipped to a window below 2^32, so the word sorts by position first.
using RoleEvent = std::uint64_t;

// The role totals of the events in `events` over the window [0, event_cycles); their order is
// changed.
ExchangeRoleCycles swept_events(std::span<RoleEvent> events, std::uint64_t event_cycles);

// exchange_role_cycles of the `count` activities activity_at(0), ..., activity_at(count - 1),
// using `events` as working space: its contents are replaced, its capacity is kept.
template <typename ActivityAt>
ExchangeRoleCycles swept_role_cycles(std::size_t count, ActivityAt&& activity_at,
                                     std::uint64_t event_cycles, std::vector<RoleEvent>& events) {
  events.clear();
  // Each activity is clipped to the window at both ends; an empty one adds no event.
  for (std::size_t index = 0; index < count; ++index) {
    const RoleActivity activity = activity_at(index);
    // A kind outside the enumeration opens no role; it changes no total.
    if (activity.kind > mosa_package::ProfileExchangeActivityKind::PartnerBusy) continue;
    const std::uint64_t start = std::min<std::uint64_t>(activity.start_cycle, event_cycles);
    const std::uint64_t end = std::min<std::uint64_t>(activity.end_cycle, event_cycles);
    if (end <= start) continue;
    const auto code = static_cast<std::uint64_t>(activity.kind) << 1;
    events.push_back(start << 3 | code);
    events.push_back(end << 3 | code | 1U);
  }
  return swept_events(events, event_cycles);
}

// The accessor of the activities of sample `sample` of `columns`.
inline auto activity_reader(const mosa_package::ProfileColumns& columns, std::size_t sample) {
  const auto first = static_cast<std::size_t>(columns.sample_activity_offsets[sample]);
  return [&columns, first](std::size_t index) {
    return RoleActivity{columns.activity_kind[first + index],
                        columns.activity_start_cycle[first + index],
                        columns.activity_end_cycle[first + index]};
  };
}

}  // namespace mosa_profile::detail
