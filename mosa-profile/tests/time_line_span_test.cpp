/*
 * Tests unwrapped_span, which lays every sample of a profile on one 64-bit time line. That line
 * starts at the earliest tile entry, and the span reports the last start, the latest end and how
 * many 32-bit counter periods the starts cover. A table of hand-traced cases checks wraps between
 * consecutive starts and between the entries of different tiles. A seeded random test writes true
 * 64-bit times as truncated counter readings and expects to read them back. A last test checks the
 * period count against what the synthetic generator was asked for, and folds_on_modular_time_line
 * is checked to hold exactly when more than one period is counted.
 */
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/time_line_span.hpp>

#include "synthetic_profile.hpp"

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileReport;
using mosa_package::TileProfile;
using mosa_profile::unwrapped_span;
using mosa_profile::UnwrappedSpan;

// One full turn of the 32-bit cycle counter; a counter reading is a true time taken modulo this
// value.
constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;

// Builds a sample with a default step, so only the two counter readings vary between cases.
CycleSample sample(std::uint32_t start, std::uint32_t end) {
  return {.step = {}, .start_cycle = start, .end_cycle = end};
}

// Each expected value traces the starts forward from the base. In the header's example the base is
// 10 and the second start lies 4294966990 after it. The third start lies 796 further on (296 up to
// the wrap plus 500), giving 4294967786, which is in the second period. Its end adds the 100-cycle
// length.
TEST(UnwrappedSpan, CountsThePeriodsTheStartsFallIn) {
  const struct {
    const char* name;
    ProfileReport report;
    UnwrappedSpan expected;
  } cases[] = {
      {"no tiles", {}, {}},
      {"tiles without samples", {.tiles = {{.physical_tile = 1}, {.physical_tile = 2}}}, {}},
      {"one sample of length 0", {.tiles = {{.samples = {sample(77, 77)}}}}, {0, 0, 1}},
      {"the header's example",
       {.tiles = {{.samples = {sample(10, 20), sample(4294967000, 4294967100), sample(500, 600)}}}},
       {4294967786, 4294967886, 2}},
      // Starts at 0 and 2^32 - 1 from the base; the last one ends past 2^32 on both time lines.
      {"a last sample running past one period",
       {.tiles = {{.samples = {sample(5, 10), sample(4, 1000)}}}},
       {kPeriod - 1, kPeriod + 995, 1}},
      {"a start exactly one period after the base",
       {.tiles = {{.samples = {sample(5, 10), sample(4, 5), sample(5, 6)}}}},
       {kPeriod, kPeriod + 1, 2}},
      // The base is tile 1's entry, 4294967200; tile 0 enters 196 cycles later and starts again
      // one cycle before its entry reading, so nearly one period later.
      {"the shared base is the earliest entry across a wrap",
       {.tiles = {{.samples = {sample(100, 110), sample(99, 100)}},
                  {.samples = {sample(4294967200, 4294967290)}}}},
       {196 + kPeriod - 1, 196 + kPeriod, 2}},
  };
  // Empty reports and tiles without samples expect an all-zero span, including zero periods.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UnwrappedSpan span = unwrapped_span(c.report);
    EXPECT_EQ(span.last_start_cycles, c.expected.last_start_cycles);
    EXPECT_EQ(span.end_cycles, c.expected.end_cycles);
    EXPECT_EQ(span.counter_periods, c.expected.counter_periods);
    // Folding is expected exactly when the starts cover two or more periods, so empty and
    // single-period profiles do not fold.
    EXPECT_EQ(mosa_profile::folds_on_modular_time_line(span), c.expected.counter_periods > 1);
  }
}

// Profiles drawn as true 64-bit times (tiles entering within 1000 cycles of each other, steps
// between starts below one period, often long), recorded as 32-bit counter readings: the span is
// read back from the true times.
TEST(UnwrappedSpan, RecoversTrueTimesFromCounterReadings) {
  // A fixed seed, so a failing round can be replayed.
  std::mt19937_64 rng{0x5eed'5a4e};
  const auto draw = [&rng](std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
  };
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    // The reading at true time 0 is drawn over the whole counter, so the readings wrap at varied
    // points.
    const auto base_reading = static_cast<std::uint32_t>(draw(0, kPeriod - 1));
    ProfileReport report;
    std::vector<std::uint64_t> entries;
    std::uint64_t last_start = 0;
    std::uint64_t end = 0;
    const std::uint64_t tiles = draw(1, 4);
    for (std::uint64_t t = 0; t < tiles; ++t) {
      TileProfile tile{.physical_tile = static_cast<std::uint32_t>(t)};
      // Each tile enters between true times 0 and 1000, which is the spread between entries that
      // the test's premise allows.
      std::uint64_t time = draw(0, 1000);
      const std::uint64_t samples = draw(0, 6);
      for (std::uint64_t s = 0; s < samples; ++s) {
        // Only a tile's first sample is an entry; tiles drawn with no samples add none.
        if (s == 0) entries.push_back(time);
        // One length in four is drawn up to a full period minus one, so ends often run far past
        // the next wrap; the other lengths stay short.
        const std::uint64_t length = draw(0, 3) == 0 ? draw(0, kPeriod - 1) : draw(0, 50);
        // The cast keeps the low 32 bits, which turns the true time into the counter reading.
        const auto reading = static_cast<std::uint32_t>(base_reading + time);
        tile.samples.push_back(sample(reading, static_cast<std::uint32_t>(reading + length)));
        last_start = std::max(last_start, time);
        end = std::max(end, time + length);
        // Half of the steps to the next start are long but stay under one period, the limit within
        // which the forward counter distance still equals the true step.
        time += draw(0, 1) == 0 ? draw(0, kPeriod - 1) : draw(0, 50);
      }
      report.tiles.push_back(tile);
    }
    const UnwrappedSpan span = unwrapped_span(report);
    // A report with no samples at all must give the default span.
    if (entries.empty()) {
      EXPECT_EQ(span, UnwrappedSpan{});
      continue;
    }
    // The base is the earliest true entry, which need not be the smallest counter reading once the
    // readings wrap.
    const std::uint64_t base = *std::min_element(entries.begin(), entries.end());
    EXPECT_EQ(span.last_start_cycles, last_start - base);
    EXPECT_EQ(span.end_cycles, end - base);
    // Only periods that hold starts are counted: a last start 5000000000 after the base gives
    // 5000000000 / 2^32 + 1 = 2.
    EXPECT_EQ(span.counter_periods, (last_start - base) / kPeriod + 1);
  }
}

// The span may count the requested periods or one more. It counts at least one, because each of
// the four tiles has 100 samples.
TEST(UnwrappedSpan, FollowsTheSyntheticProfilesPeriods) {
  for (const std::uint32_t periods : {0U, 1U, 3U, 6U}) {
    SCOPED_TRACE(periods);
    const auto span = unwrapped_span(mosa_synthetic::synthetic_profile(
        {.tiles = 4, .samples_per_tile = 100, .counter_periods = periods}));
    EXPECT_GE(span.counter_periods, std::max(periods, 1U));
    EXPECT_LE(span.counter_periods, periods + 1);
  }
}

}  // namespace
