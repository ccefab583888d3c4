/*
 * Times calibrate_profiles over four synthetic runs of the real profile shape, once from report
 * records and once from columns converted from the same runs. Both entries report throughput as
 * the total samples of the four runs.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <mosa_profile/calibration.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

// Four runs of one program on one target: the same plan, other skews and jitter.
const std::vector<mosa_package::ProfileReport>& four_runs() {
  // Built on first use, outside any timed loop; the seed comes from a default-constructed options
  // object, so all four runs share the default seed and only the run index varies.
  static const std::vector<mosa_package::ProfileReport> runs = [] {
    std::vector<mosa_package::ProfileReport> built;
    for (std::uint64_t run = 0; run < 4; ++run) {
      built.push_back(
          mosa_synthetic::synthetic_profile({.tiles = mosa_bench::real_tiles,
                                             .samples_per_tile = mosa_bench::real_samples_per_tile,
                                             .seed = mosa_synthetic::SyntheticProfileOptions{}.seed,
                                             .run = run}));
    }
    return built;
  }();
  return runs;
}

void BM_CalibrateProfiles_FourRuns(benchmark::State& state) {
  const auto& runs = four_runs();
  // Items are the samples of all four runs together, counted once before timing.
  std::int64_t samples = 0;
  for (const auto& run : runs)
    samples += static_cast<std::int64_t>(mosa_synthetic::sample_count(run));
  for (auto _ : state) {
    benchmark::DoNotOptimize(mosa_profile::calibrate_profiles(runs, "mosa7", "bench"));
  }
  state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_CalibrateProfiles_FourRuns)->Unit(benchmark::kMillisecond);

// The same four runs as columns (built once).
void BM_CalibrateProfiles_FourRunsColumns(benchmark::State& state) {
  // Converted on the first run of this benchmark and kept for later repetitions, so conversion
  // never enters the timed loop.
  static const std::vector<mosa_profile::ProfileColumnStore> stores = [] {
    std::vector<mosa_profile::ProfileColumnStore> built;
    for (const auto& run : four_runs()) built.push_back(mosa_profile::columns_from_report(run));
    return built;
  }();
  // Views are taken before the loop, so only calibration is timed.
  std::vector<mosa_package::ProfileColumns> columns;
  std::int64_t samples = 0;
  for (const auto& store : stores) {
    columns.push_back(store.view());
    samples += static_cast<std::int64_t>(mosa_package::sample_count(columns.back()));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(mosa_profile::calibrate_profiles(columns, "mosa7", "bench"));
  }
  state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_CalibrateProfiles_FourRunsColumns)->Unit(benchmark::kMillisecond);

}  // namespace
