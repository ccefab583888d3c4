#include <cstdint>

#include <benchmark/benchmark.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/tile_activity.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

// The real profile shape on the report's grid of at most 100 rows by 100 bins.
void BM_TileActivity_RealProfile(benchmark::State& state) {
  const auto& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::tile_activity(report, {}));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}
BENCHMARK(BM_TileActivity_RealProfile)->Unit(benchmark::kMillisecond);

// The same profile as columns (built once, without activities, which the map does not read), for
// the entry over columns beside the record entry above.
void BM_TileActivity_RealProfileColumns(benchmark::State& state) {
  const mosa_profile::ProfileColumnStore store = mosa_profile::columns_from_report(
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile),
      mosa_profile::ActivityColumns::Omitted);
  const auto columns = store.view();
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::tile_activity(columns, {}));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}
BENCHMARK(BM_TileActivity_RealProfileColumns)->Unit(benchmark::kMillisecond);

}  // namespace
