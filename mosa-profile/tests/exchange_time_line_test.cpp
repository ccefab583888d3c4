// The exchange entries on the modular and the unwrapped time line: the same answers wherever the
// profile fits in one counter period, and true positions beyond it.

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>

#include "checks.hpp"
#include "exchange_profiles.hpp"

namespace mosa_profile {

// Defined beside the tests of each entry.
void PrintTo(const ExchangeBoundary& b, std::ostream* out);
void PrintTo(const ExchangeActivitySummary& s, std::ostream* out);

}  // namespace mosa_profile

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_package::TileProfile;
using mosa_profile::exchange_activity_summary;
using mosa_profile::exchange_boundaries;
using mosa_profile::TimeLine;
using mosa_profile::test_profiles::draw;
using mosa_profile::test_profiles::exchange;

constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;

// Up to five tiles whose first samples lie within 40 cycles or half a counter period of a base
// reading that one of them starts at, so the base is the shared base. Every later sample starts
// at or after the previous one of its tile and less than one period after the base; counters
// often wrap on the way.
ProfileReport profile_within_one_period(std::mt19937_64& rng) {
  const std::uint32_t base =
      draw(rng, 0, 1) == 0 ? UINT32_MAX - draw(rng, 0, 400) : draw(rng, 0, UINT32_MAX);
  const std::uint32_t spread = draw(rng, 0, 1) == 0 ? 40 : 0x7FFF'FFFF;
  ProfileReport report{.clock_hz = 1'000'000'000};
  const std::uint32_t tiles = draw(rng, 1, 5);
  for (std::uint32_t t = 0; t < tiles; ++t) {
    TileProfile tile{.physical_tile = draw(rng, 0, 9)};
    std::uint64_t offset = t == 0 ? 0 : draw(rng, 0, spread);
    const std::uint32_t samples = draw(rng, 0, 6);
    for (std::uint32_t s = 0; s < samples; ++s) {
      tile.samples.push_back(mosa_profile::test_profiles::random_sample(
          rng, base + static_cast<std::uint32_t>(offset)));
      const std::uint64_t room = kPeriod - 1 - offset;
      const std::uint64_t step = draw(rng, 0, 7) == 0
                                     ? std::uniform_int_distribution<std::uint64_t>{0, room}(rng)
                                     : std::min<std::uint64_t>(room, draw(rng, 0, 40));
      offset += step;
    }
    report.tiles.push_back(tile);
  }
  return report;
}

TEST(ExchangeTimeLine, BothTimeLinesAgreeWithinOneCounterPeriod) {
  std::mt19937_64 rng{0x756E77726170};
  for (int n = 0; n < 2000; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const ProfileReport report = profile_within_one_period(rng);
    const auto modular = exchange_boundaries(report, TimeLine::Modular);
    ASSERT_EQ(exchange_boundaries(report, TimeLine::Unwrapped), modular);
    ASSERT_EQ(exchange_boundaries(report), modular);
    const auto summary = exchange_activity_summary(report, TimeLine::Modular);
    ASSERT_EQ(exchange_activity_summary(report, TimeLine::Unwrapped), summary);
    ASSERT_EQ(exchange_activity_summary(report), summary);
  }
}

TEST(ExchangeTimeLine, ModularOverloadsKeepTheOriginalAnswersOnAnyProfile) {
  std::mt19937_64 rng{0x6D6F64756C6172};
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const ProfileReport report = mosa_profile::test_profiles::random_profile(rng);
    ASSERT_EQ(exchange_boundaries(report, TimeLine::Modular), exchange_boundaries(report));
    ASSERT_EQ(exchange_activity_summary(report, TimeLine::Modular),
              exchange_activity_summary(report));
  }
}

// A sample whose start lies `position` cycles after the origin reading 1000.
CycleSample compute_at(std::uint64_t position) {
  const auto start = static_cast<std::uint32_t>(1000 + position);
  return mosa_profile::tests::sample(0, ProfileStepKind::Compute, "step", start, start + 50);
}

TEST(ExchangeTimeLine, ABoundaryInTheThirdPeriodKeepsItsArrivalSkew) {
  // Both tiles step through two counter periods; tile 0 enters the exchange 10 cycles before the
  // third period begins, tile 1 enters 15 cycles after, both read on counters that have passed
  // the origin's reading twice.
  auto late_exchange = [](std::uint64_t position, std::uint32_t length) {
    const auto start = static_cast<std::uint32_t>(1000 + position);
    return exchange(4, 2, start, start + length, 40);
  };
  const ProfileReport report{
      .clock_hz = 1'000'000'000,
      .tiles = {{.physical_tile = 0,
                 .samples = {compute_at(0), compute_at(3'000'000'000), compute_at(6'000'000'000),
                             late_exchange(2 * kPeriod - 10, 60)}},
                {.physical_tile = 1,
                 .samples = {compute_at(5), compute_at(3'000'000'005), compute_at(6'000'000'005),
                             late_exchange(2 * kPeriod + 15, 20)}}}};

  const mosa_profile::ExchangeBoundary unwrapped{.epoch = 4,
                                                 .phase = 2,
                                                 .first_entry = 2 * kPeriod - 10,
                                                 .last_entry = 2 * kPeriod + 15,
                                                 .last_exit = 2 * kPeriod + 50,
                                                 .last_arriving_tile = 1,
                                                 .arrival_spread_cycles = 25,
                                                 .after_last_arrival_cycles = 35,
                                                 .scheduled_event_cycles = 40};
  EXPECT_EQ(exchange_boundaries(report, TimeLine::Unwrapped), std::vector{unwrapped});
  const auto summary = exchange_activity_summary(report, TimeLine::Unwrapped);
  EXPECT_EQ(summary.arrival_wait_cycles, 25U);
  EXPECT_EQ(summary.measured_phase_cycles, 35U);

  // The modular time line folds both entries into the first period, on either side of the
  // origin: tile 0 seems to arrive last, almost a whole period after tile 1.
  const auto modular = exchange_boundaries(report);
  ASSERT_EQ(modular.size(), 1U);
  EXPECT_EQ(modular[0].first_entry, 15U);
  EXPECT_EQ(modular[0].last_entry, kPeriod - 10);
  EXPECT_EQ(modular[0].last_arriving_tile, 0U);
  EXPECT_EQ(modular[0].arrival_spread_cycles, kPeriod - 25);
  EXPECT_EQ(exchange_activity_summary(report).arrival_wait_cycles, kPeriod - 25);
}

TEST(ExchangeTimeLine, ArrivalWaitStopsAtTheTopOfTheRange) {
  // Exchange i meets tile 0 at position i * (2^32 - 1), its counter stepping back by one each
  // time, and tile 1 at position i: spreads of i * (2^32 - 2) add up past 2^64 - 1.
  constexpr std::uint32_t exchanges = 1U << 17;
  ProfileReport report{.clock_hz = 1'000'000'000,
                       .tiles = {{.physical_tile = 0}, {.physical_tile = 1}}};
  for (std::uint32_t i = 0; i < exchanges; ++i) {
    report.tiles[0].samples.push_back(exchange(i, 0, 0U - i, 1U - i, 1));
    report.tiles[1].samples.push_back(exchange(i, 0, i, i + 1, 1));
  }
  const auto boundaries = exchange_boundaries(report, TimeLine::Unwrapped);
  ASSERT_EQ(boundaries.size(), exchanges);
  EXPECT_EQ(boundaries.back().arrival_spread_cycles, (exchanges - 1) * (kPeriod - 2));
  EXPECT_EQ(exchange_activity_summary(report, TimeLine::Unwrapped).arrival_wait_cycles, UINT64_MAX);
}

}  // namespace
