/*
 * Times exchange boundary detection, exchange activity summaries and exchange role accounting. The
 * record entries read bench_profiles' cached profile, and the column entries read a store
 * converted from it once. The inputs cover the real shape on both time lines, a sweep of profile
 * sizes, and random activity lists. Items processed are samples, except in the role benchmark,
 * where they are activities.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/time_line.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

// One of two overloads of samples_of, one for records and one for column stores, so each entry
// counts items from what it reads.
std::int64_t samples_of(const mosa_package::ProfileReport& report) {
  return static_cast<std::int64_t>(mosa_synthetic::sample_count(report));
}

void BM_ExchangeBoundaries_RealProfile(benchmark::State& state) {
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::exchange_boundaries(report));
  state.SetItemsProcessed(state.iterations() * samples_of(report));
}
BENCHMARK(BM_ExchangeBoundaries_RealProfile)->Unit(benchmark::kMillisecond);

void BM_ExchangeActivitySummary_RealProfile(benchmark::State& state) {
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::exchange_activity_summary(report));
  state.SetItemsProcessed(state.iterations() * samples_of(report));
}
BENCHMARK(BM_ExchangeActivitySummary_RealProfile)->Unit(benchmark::kMillisecond);

// The benchmark profile as columns (built once), for the entries over columns beside the record
// entries above.
const mosa_profile::ProfileColumnStore& real_columns() {
  // Function-local static, converted on the first column entry that asks for it, outside its timed
  // loop, and reused by the rest.
  static const mosa_profile::ProfileColumnStore store = mosa_profile::columns_from_report(
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile));
  return store;
}

std::int64_t samples_of(const mosa_profile::ProfileColumnStore& store) {
  // Each sample has one entry in the start-cycle column, so its length is the sample count.
  return static_cast<std::int64_t>(store.samples.start_cycle.size());
}

void BM_ExchangeBoundaries_RealProfileColumns(benchmark::State& state) {
  // The view is taken before timing, so only boundary detection is measured.
  const auto columns = real_columns().view();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mosa_profile::exchange_boundaries(columns, mosa_profile::TimeLine::Modular));
  }
  state.SetItemsProcessed(state.iterations() * samples_of(real_columns()));
}
BENCHMARK(BM_ExchangeBoundaries_RealProfileColumns)->Unit(benchmark::kMillisecond);

void BM_ExchangeBoundaries_RealProfileUnwrapped(benchmark::State& state) {
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) {
    // Same records as BM_ExchangeBoundaries_RealProfile, which passes no time line; this entry
    // asks explicitly for the unwrapped one.
    benchmark::DoNotOptimize(
        mosa_profile::exchange_boundaries(report, mosa_profile::TimeLine::Unwrapped));
  }
  state.SetItemsProcessed(state.iterations() * samples_of(report));
}
BENCHMARK(BM_ExchangeBoundaries_RealProfileUnwrapped)->Unit(benchmark::kMillisecond);

void BM_ExchangeBoundaries_RealProfileColumnsUnwrapped(benchmark::State& state) {
  const auto columns = real_columns().view();
  for (auto _ : state) {
    // Same columns as the modular column entry, on the unwrapped time line.
    benchmark::DoNotOptimize(
        mosa_profile::exchange_boundaries(columns, mosa_profile::TimeLine::Unwrapped));
  }
  state.SetItemsProcessed(state.iterations() * samples_of(real_columns()));
}
BENCHMARK(BM_ExchangeBoundaries_RealProfileColumnsUnwrapped)->Unit(benchmark::kMillisecond);

void BM_ExchangeActivitySummary_RealProfileColumns(benchmark::State& state) {
  const auto columns = real_columns().view();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mosa_profile::exchange_activity_summary(columns, mosa_profile::TimeLine::Modular));
  }
  state.SetItemsProcessed(state.iterations() * samples_of(real_columns()));
}
BENCHMARK(BM_ExchangeActivitySummary_RealProfileColumns)->Unit(benchmark::kMillisecond);

void BM_ExchangeBoundaries_Size(benchmark::State& state) {
  // Each size replaces the cached profile; over 1472 tiles the sizes 10^4, 10^5, 10^6 and 10^7
  // give 6, 67, 679 and 6793 samples a tile, and items are the samples actually built.
  const auto& report = mosa_bench::profile_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::exchange_boundaries(report));
  state.SetItemsProcessed(state.iterations() * samples_of(report));
}
BENCHMARK(BM_ExchangeBoundaries_Size)
    ->RangeMultiplier(10)
    ->Range(10'000, 10'000'000)
    ->Unit(benchmark::kMillisecond);

// Items are activities; the window is wide, so the cost must not follow its length.
void BM_ExchangeRoleCycles_Activities(benchmark::State& state) {
  // Fixed seed, so every run of the benchmark draws the same activities.
  std::mt19937_64 rng{0x726f6c6573};
  const std::uint32_t window = 1'000'000;
  std::vector<mosa_package::ProfileExchangeActivity> activities(
      static_cast<std::size_t>(state.range(0)));
  for (auto& activity : activities) {
    // The kind is drawn from the enum values 0, 1 and 2.
    activity.kind = static_cast<mosa_package::ProfileExchangeActivityKind>(
        std::uniform_int_distribution<int>{0, 2}(rng));
    activity.start_cycle = std::uniform_int_distribution<std::uint32_t>{0, window - 1}(rng);
    // Start is at most window - 1, so the range start + 1 to window is never empty; every activity
    // lasts at least one cycle and ends inside the window.
    activity.end_cycle =
        std::uniform_int_distribution<std::uint32_t>{activity.start_cycle + 1, window}(rng);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(mosa_profile::exchange_role_cycles(activities, window));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Multiplier 8 from 8 to 32,768 gives 8, 64, 512, 4096 and 32,768 activities.
BENCHMARK(BM_ExchangeRoleCycles_Activities)->RangeMultiplier(8)->Range(8, 32'768);

}  // namespace
