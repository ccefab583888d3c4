#pragma once

// The record implementations of the exchange analyses that the engine over columns replaced,
// kept unchanged as the oracle of the differential tests: exchange_boundaries,
// exchange_role_cycles and exchange_activity_summary as they walked the records.

#include <span>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/time_line.hpp>

namespace mosa_profile::reference {

std::vector<ExchangeBoundary> exchange_boundaries(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line);

ExchangeRoleCycles exchange_role_cycles(
    std::span<const mosa_package::ProfileExchangeActivity> activities, std::uint64_t event_cycles);

ExchangeActivitySummary exchange_activity_summary(const mosa_package::ProfileReport& report,
                                                  TimeLine time_line);

}  // namespace mosa_profile::reference
