// The exchange analyses over columns against the record implementations they replaced
// (reference/exchange_reference.cpp), on seeded irregular profiles, a few synthetic ones and
// activity lists at the edges of the role accounting.

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "irregular_profile.hpp"
#include "reference/exchange_reference.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_package::ProfileReport;
using mosa_profile::TimeLine;

// Each analysis is checked on the modular and the unwrapped time line.
constexpr TimeLine time_lines[] = {TimeLine::Modular, TimeLine::Unwrapped};

// Every exchange analysis of `report`, over its columns and through its record entry, equals the
// replaced record implementation.
void expect_exchange_analyses_match(const ProfileReport& report) {
  // The store owns the column data; the view reads it, so the store has to outlive every use of
  // columns.
  const mosa_profile::ProfileColumnStore store = mosa_profile::columns_from_report(report);
  const mosa_package::ProfileColumns columns = store.view();
  for (const TimeLine time_line : time_lines) {
    SCOPED_TRACE(time_line == TimeLine::Modular ? "modular" : "unwrapped");
    const auto boundaries = mosa_profile::reference::exchange_boundaries(report, time_line);
    EXPECT_EQ(mosa_profile::exchange_boundaries(columns, time_line), boundaries);
    EXPECT_EQ(mosa_profile::exchange_boundaries(report, time_line), boundaries);
    const auto summary = mosa_profile::reference::exchange_activity_summary(report, time_line);
    EXPECT_EQ(mosa_profile::exchange_activity_summary(columns, time_line), summary);
    EXPECT_EQ(mosa_profile::exchange_activity_summary(report, time_line), summary);
  }
  // The record entries without a time line must equal the modular analysis over columns.
  EXPECT_EQ(mosa_profile::exchange_boundaries(columns, TimeLine::Modular),
            mosa_profile::exchange_boundaries(report));
  EXPECT_EQ(mosa_profile::exchange_activity_summary(columns, TimeLine::Modular),
            mosa_profile::exchange_activity_summary(report));
  // sample counts over tiles in list order and samples within each tile, giving the index by which
  // the columns address the same record.
  std::size_t sample = 0;
  for (const auto& tile : report.tiles) {
    for (const auto& record : tile.samples) {
      EXPECT_EQ(mosa_profile::exchange_role_cycles(columns, sample),
                mosa_profile::reference::exchange_role_cycles(record.step.exchange_activities,
                                                              record.step.exchange_event_cycles));
      ++sample;
    }
  }
}

TEST(ExchangeEngine, IrregularProfilesMatchTheRecordImplementation) {
  // 2000 seeds, stopping at the first failing one, which SCOPED_TRACE names.
  for (std::uint64_t seed = 0; seed < 2000; ++seed) {
    SCOPED_TRACE(seed);
    expect_exchange_analyses_match(mosa_synthetic::irregular_analysis_profile(seed));
    if (HasFailure()) return;
  }
}

TEST(ExchangeEngine, PlainIrregularAndSyntheticProfilesMatchTheRecordImplementation) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    expect_exchange_analyses_match(mosa_synthetic::irregular_profile(seed));
    if (HasFailure()) return;
  }
  // With 3 periods and 40 samples per tile (40 > 2 * 3), the profile spans about three counter
  // periods, so the unwrapped time line meets several wraps; run follows periods so the two
  // profiles also differ in skew and jitter.
  for (const std::uint32_t periods : {0U, 3U}) {
    SCOPED_TRACE(periods);
    expect_exchange_analyses_match(mosa_synthetic::synthetic_profile(
        {.tiles = 12, .samples_per_tile = 40, .run = periods, .counter_periods = periods}));
  }
}

// Random activity lists, wider windows than any step holds (up to 2^64 - 1), kinds outside the
// enumeration and lists long enough for the general sort.
TEST(ExchangeEngine, RoleCyclesMatchTheRecordImplementationAtTheEdges) {
  // Fixed seed, so each round draws the same lists and windows every time.
  std::mt19937_64 rng{0x65646765};
  const auto draw = [&](std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
  };
  // Window edges: zero, one, just below and at 2^32, and the largest 64-bit value.
  const std::uint64_t windows[] = {
      0, 1, 7, 1000, 0xFFFF'FFFFU, 0x1'0000'0000U, std::numeric_limits<std::uint64_t>::max()};
  for (int round = 0; round < 3000; ++round) {
    std::vector<mosa_package::ProfileExchangeActivity> activities(
        static_cast<std::size_t>(draw(0, round % 10 == 0 ? 60 : 8)));
    // Activity cycles either stay within 1200 or spread over the whole 32-bit range.
    const std::uint64_t reach = draw(0, 1) == 0 ? 1200 : 0xFFFF'FFFFU;
    for (auto& activity : activities) {
      // About one activity in 21 gets a kind from 3 to 255; the rest get 0, 1 or 2.
      activity.kind = static_cast<mosa_package::ProfileExchangeActivityKind>(
          draw(0, 20) == 0 ? draw(3, 255) : draw(0, 2));
      // Start and end are drawn independently, so an end can come before its start.
      activity.start_cycle = static_cast<std::uint32_t>(draw(0, reach));
      activity.end_cycle = static_cast<std::uint32_t>(draw(0, reach));
    }
    // One round in three takes an edge window; the others draw a window up to 1500 cycles.
    const std::uint64_t window = draw(0, 2) == 0 ? windows[draw(0, 6)] : draw(0, 1500);
    SCOPED_TRACE(round);
    // ASSERT ends the test at the first mismatching round.
    ASSERT_EQ(mosa_profile::exchange_role_cycles(activities, window),
              mosa_profile::reference::exchange_role_cycles(activities, window));
  }
}

}  // namespace
