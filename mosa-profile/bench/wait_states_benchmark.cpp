/*
 * Times wait-state analysis on the real profile shape four ways: from records and from columns,
 * each on the modular and on the unwrapped time line. The record entries share bench_profiles'
 * cached profile. The column entries share a store converted from that profile once, on first use.
 * Every entry counts the samples of its input as items.
 */
#include <cstdint>

#include <benchmark/benchmark.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/wait_states.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

// The real profile shape, whose tiles meet at a synchronization barrier in about every eighth
// step and at an exchange in every fourth.
void BM_WaitStates_RealProfile(benchmark::State& state) {
  // Shares the cached profile with the other record entries, so consecutive benchmarks of this
  // shape build it once.
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::wait_states(report));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}
BENCHMARK(BM_WaitStates_RealProfile)->Unit(benchmark::kMillisecond);

void BM_WaitStates_RealProfileUnwrapped(benchmark::State& state) {
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) {
    // The entry above passes no time line; this one asks for the unwrapped one on the same
    // records.
    benchmark::DoNotOptimize(mosa_profile::wait_states(report, mosa_profile::TimeLine::Unwrapped));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}
BENCHMARK(BM_WaitStates_RealProfileUnwrapped)->Unit(benchmark::kMillisecond);

// The benchmark profile as columns (built once), for the entry over columns beside the record
// entries above.
const mosa_profile::ProfileColumnStore& real_columns() {
  // Function-local static, so the first column entry converts it outside its timed loop and the
  // next reuses it.
  static const mosa_profile::ProfileColumnStore store = mosa_profile::columns_from_report(
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile));
  return store;
}

void BM_WaitStates_RealProfileColumns(benchmark::State& state) {
  // The view is taken before timing, so only the analysis is measured.
  const auto columns = real_columns().view();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mosa_profile::wait_states(columns, mosa_profile::TimeLine::Modular));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}
BENCHMARK(BM_WaitStates_RealProfileColumns)->Unit(benchmark::kMillisecond);

void BM_WaitStates_RealProfileColumnsUnwrapped(benchmark::State& state) {
  const auto columns = real_columns().view();
  for (auto _ : state) {
    // Same columns as the entry above, differing only in the unwrapped time line.
    benchmark::DoNotOptimize(mosa_profile::wait_states(columns, mosa_profile::TimeLine::Unwrapped));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}
BENCHMARK(BM_WaitStates_RealProfileColumnsUnwrapped)->Unit(benchmark::kMillisecond);

}  // namespace
