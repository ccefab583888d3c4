/*
 * Checks the synthetic profile generator the other tests rely on. It must be deterministic for
 * given options and produce a different profile when only the run number changes. Its output must
 * have the features analysis has to cope with: a skew in when tiles enter, a counter wrap on every
 * tile, several kernels and epochs, and short exchange activity lists. Tiles must leave each
 * synchronization step together, and counter_periods must stretch the unwrapped time line over
 * several 32-bit periods while leaving durations and kernels as they were.
 */
#include "synthetic_profile.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/time_origin.hpp>

namespace {

using mosa_package::ProfileStepKind;

// A shallow comparison: it looks at the clock rate, the tile order and ids, and for each sample
// its cycles, kernel, epoch and metadata count. Profiles that differ only in metadata contents,
// step kinds or exchange activities compare equal.
bool same_samples(const mosa_package::ProfileReport& left,
                  const mosa_package::ProfileReport& right) {
  if (left.clock_hz != right.clock_hz || left.tiles.size() != right.tiles.size()) return false;
  for (std::size_t t = 0; t < left.tiles.size(); ++t) {
    const auto& a = left.tiles[t].samples;
    const auto& b = right.tiles[t].samples;
    // Sample counts are compared before the inner loop indexes b with a's indices.
    if (left.tiles[t].physical_tile != right.tiles[t].physical_tile || a.size() != b.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].start_cycle != b[i].start_cycle || a[i].end_cycle != b[i].end_cycle ||
          a[i].step.kernel != b[i].step.kernel || a[i].step.epoch != b[i].step.epoch ||
          a[i].step.metadata.size() != b[i].step.metadata.size()) {
        return false;
      }
    }
  }
  return true;
}

TEST(SyntheticProfile, SameOptionsGiveTheSameProfile) {
  const mosa_synthetic::SyntheticProfileOptions options{.tiles = 6, .samples_per_tile = 300};
  EXPECT_TRUE(same_samples(mosa_synthetic::synthetic_profile(options),
                           mosa_synthetic::synthetic_profile(options)));
  // Changing only the run number must change at least one compared field.
  auto other_run = options;
  other_run.run = 1;
  EXPECT_FALSE(same_samples(mosa_synthetic::synthetic_profile(options),
                            mosa_synthetic::synthetic_profile(other_run)));
}

TEST(SyntheticProfile, HasTheShapeOfARealProgram) {
  const auto report = mosa_synthetic::synthetic_profile({.tiles = 12, .samples_per_tile = 400});
  // 12 tiles times 400 samples each gives 4800.
  EXPECT_EQ(mosa_synthetic::sample_count(report), 12U * 400U);

  const std::uint32_t base = mosa_profile::cycle_origin(report);
  // The entry span is measured from the report's cycle origin and must be nonzero but at most 3000
  // cycles.
  const std::uint64_t skew = mosa_profile::initial_sample_entry_span(report, base);
  EXPECT_GT(skew, 0U);
  EXPECT_LE(skew, 3000U);

  std::set<std::string> kernels;
  std::set<std::uint32_t> epochs;
  bool every_counter_wraps = true;
  for (const auto& tile : report.tiles) {
    bool wrapped = false;
    for (std::size_t i = 1; i < tile.samples.size(); ++i) {
      // The test counts any drop in start cycle between neighbouring samples as a wrap of the
      // 32-bit counter.
      wrapped = wrapped || tile.samples[i].start_cycle < tile.samples[i - 1].start_cycle;
    }
    every_counter_wraps = every_counter_wraps && wrapped;
    for (const auto& sample : tile.samples) {
      epochs.insert(sample.step.epoch);
      // Only compute samples contribute kernel names; exchange samples must have none.
      if (sample.step.kind == ProfileStepKind::Compute) kernels.insert(sample.step.kernel);
      if (sample.step.kind == ProfileStepKind::Exchange) {
        EXPECT_TRUE(sample.step.kernel.empty());
        EXPECT_LE(sample.step.exchange_activities.size(), 8U);
      }
    }
  }
  EXPECT_TRUE(every_counter_wraps);
  // More than five distinct kernels and more than three epochs.
  EXPECT_GT(kernels.size(), 5U);
  EXPECT_GT(epochs.size(), 3U);
}

TEST(SyntheticProfile, TilesLeaveASynchronizationTogether) {
  const auto report = mosa_synthetic::synthetic_profile({.tiles = 8, .samples_per_tile = 200});
  const std::uint32_t base = mosa_profile::cycle_origin(report);
  // Tile 0's kind at index i selects which index to check on every tile, so the test relies on all
  // tiles having the same step sequence and at least as many samples as tile 0.
  for (std::size_t i = 0; i < report.tiles[0].samples.size(); ++i) {
    if (report.tiles[0].samples[i].step.kind != ProfileStepKind::Synchronization) continue;
    std::uint64_t earliest = UINT64_MAX;
    std::uint64_t latest = 0;
    for (const auto& tile : report.tiles) {
      const auto& sample = tile.samples[i];
      // Offsets from the common base plus durations, in 64 bits, so ends on different tiles
      // compare correctly across a counter wrap.
      const std::uint64_t end =
          mosa_profile::offset_from(base, sample.start_cycle) + mosa_profile::duration(sample);
      earliest = std::min(earliest, end);
      latest = std::max(latest, end);
    }
    // Leaving together means all tiles' ends lie within 3 cycles of each other.
    EXPECT_LE(latest - earliest, 3U) << "step " << i;
  }
}

// Pauses spread the steps over several counter periods: the unwrapped time line spans them, the
// modular one folds them into one period, and every other sample stays as it was.
TEST(SyntheticProfile, SpansSeveralCounterPeriodsOnRequest) {
  // One period of the 32-bit cycle counter, 2^32 cycles.
  constexpr std::uint64_t period = std::uint64_t{1} << 32;
  const mosa_synthetic::SyntheticProfileOptions options{
      .tiles = 4, .samples_per_tile = 300, .counter_periods = 3};
  const auto report = mosa_synthetic::synthetic_profile(options);
  const mosa_profile::QueryReport unwrapped =
      mosa_profile::query(report, {.time_line = mosa_profile::TimeLine::Unwrapped});
  // With three periods requested, the unwrapped span must be within a tenth of a period of 3 ×
  // 2^32.
  EXPECT_GT(unwrapped.profile_span_cycles, 3 * period - period / 10);
  EXPECT_LT(unwrapped.profile_span_cycles, 3 * period + period / 10);
  // The modular time line folds the same profile to less than one period plus 0x10000 cycles.
  EXPECT_LT(mosa_profile::query(report, {}).profile_span_cycles, period + 0x10000);

  // Zero periods gives the unstretched profile; matching durations and kernels index by index
  // shows the pauses move only start cycles.
  auto unstretched = options;
  unstretched.counter_periods = 0;
  const auto plain = mosa_synthetic::synthetic_profile(unstretched);
  for (std::size_t t = 0; t < report.tiles.size(); ++t) {
    for (std::size_t i = 0; i < report.tiles[t].samples.size(); ++i) {
      EXPECT_EQ(mosa_profile::duration(report.tiles[t].samples[i]),
                mosa_profile::duration(plain.tiles[t].samples[i]));
      EXPECT_EQ(report.tiles[t].samples[i].step.kernel, plain.tiles[t].samples[i].step.kernel);
    }
  }
}

}  // namespace
