// The query over columns, beside the record entry of query_benchmark.cpp on the same profiles,
// and a bare pass over the three columns the default query reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_profile::GroupBy;
using mosa_profile::Query;

// The columns of mosa_bench::profile(tiles, samples_per_tile, counter_periods), one at a time.
const mosa_profile::ProfileColumnStore& bench_columns(std::size_t tiles,
                                                      std::size_t samples_per_tile,
                                                      std::uint32_t counter_periods = 0) {
  static std::unique_ptr<mosa_profile::ProfileColumnStore> cached;
  static std::size_t cached_tiles = 0;
  static std::size_t cached_samples_per_tile = 0;
  static std::uint32_t cached_periods = 0;
  if (!cached || cached_tiles != tiles || cached_samples_per_tile != samples_per_tile ||
      cached_periods != counter_periods) {
    cached.reset();
    cached = std::make_unique<mosa_profile::ProfileColumnStore>(mosa_profile::columns_from_report(
        mosa_bench::profile(tiles, samples_per_tile, counter_periods)));
    cached_tiles = tiles;
    cached_samples_per_tile = samples_per_tile;
    cached_periods = counter_periods;
  }
  return *cached;
}

const mosa_profile::ProfileColumnStore& real_columns() {
  return bench_columns(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
}

void run_query(benchmark::State& state, const mosa_package::ProfileColumns& columns,
               const Query& query) {
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::query(columns, query));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}

void BM_QueryColumns_Default(benchmark::State& state) {
  run_query(state, real_columns().view(), {});
}
BENCHMARK(BM_QueryColumns_Default)->Unit(benchmark::kMillisecond);

void BM_QueryColumns_GroupByPhase(benchmark::State& state) {
  run_query(state, real_columns().view(), {.group_by = GroupBy::Phase});
}
BENCHMARK(BM_QueryColumns_GroupByPhase)->Unit(benchmark::kMillisecond);

void BM_QueryColumns_GroupByTile(benchmark::State& state) {
  run_query(state, real_columns().view(), {.group_by = GroupBy::Tile});
}
BENCHMARK(BM_QueryColumns_GroupByTile)->Unit(benchmark::kMillisecond);

void BM_QueryColumns_GroupByMetadata(benchmark::State& state) {
  run_query(state, real_columns().view(),
            {.group_by = GroupBy::Metadata, .metadata_key = "kernelSpec"});
}
BENCHMARK(BM_QueryColumns_GroupByMetadata)->Unit(benchmark::kMillisecond);

void BM_QueryColumns_Listing20(benchmark::State& state) {
  run_query(state, real_columns().view(), {.sample_limit = 20});
}
BENCHMARK(BM_QueryColumns_Listing20)->Unit(benchmark::kMillisecond);

// The profile of BM_Query_LongProfile_*: the real shape over eight counter periods.
void BM_QueryColumns_LongProfile_Unwrapped(benchmark::State& state) {
  run_query(state,
            bench_columns(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile, 8).view(),
            {.time_line = mosa_profile::TimeLine::Unwrapped});
}
BENCHMARK(BM_QueryColumns_LongProfile_Unwrapped)->Unit(benchmark::kMillisecond);

// What the record entry adds before the engine runs: the columns of its records, without their
// exchange activities.
void BM_QueryColumns_ConversionAlone(benchmark::State& state) {
  const mosa_package::ProfileReport& report =
      mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mosa_profile::columns_from_report(report, mosa_profile::ActivityColumns::Omitted));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}
BENCHMARK(BM_QueryColumns_ConversionAlone)->Unit(benchmark::kMillisecond);

// A bare pass over what the default query reads of each sample: start, end and step.
std::uint64_t bare_pass(const mosa_package::ProfileColumns& columns) {
  std::uint64_t checksum = 0;
  for (std::size_t sample = 0; sample < mosa_package::sample_count(columns); ++sample) {
    checksum += static_cast<std::uint32_t>(columns.sample_end_cycle[sample] -
                                           columns.sample_start_cycle[sample]) ^
                columns.sample_step[sample];
  }
  return checksum;
}

void BM_QueryColumns_BarePass(benchmark::State& state) {
  const mosa_package::ProfileColumns columns = real_columns().view();
  for (auto _ : state) benchmark::DoNotOptimize(bare_pass(columns));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}
BENCHMARK(BM_QueryColumns_BarePass)->Unit(benchmark::kMillisecond);

// The columns of a synthetic profile of about `samples` samples over the real tile count, built
// tile by tile as a columnar file is written, never held as records. The query reads no exchange
// activities, so they are left out: 12 bytes a sample.
std::unique_ptr<mosa_profile::ProfileColumnStore> columns_of_size(std::size_t samples) {
  const mosa_synthetic::SyntheticProfileOptions options{
      .tiles = mosa_bench::real_tiles,
      .samples_per_tile = std::max<std::size_t>(1, samples / mosa_bench::real_tiles)};
  mosa_profile::ProfileColumnBuilder builder(options.clock_hz,
                                             mosa_profile::ActivityColumns::Omitted);
  builder.reserve(options.tiles * options.samples_per_tile, 0);
  mosa_synthetic::for_each_synthetic_tile(
      options, [&builder](const mosa_package::TileProfile& tile) { builder.add_tile(tile); });
  return std::make_unique<mosa_profile::ProfileColumnStore>(std::move(builder).finish());
}

void BM_QueryColumns_Size(benchmark::State& state) {
  const std::unique_ptr<mosa_profile::ProfileColumnStore> store =
      columns_of_size(static_cast<std::size_t>(state.range(0)));
  run_query(state, store->view(), {});
}
BENCHMARK(BM_QueryColumns_Size)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_QueryColumns_Size_BarePass(benchmark::State& state) {
  const std::unique_ptr<mosa_profile::ProfileColumnStore> store =
      columns_of_size(static_cast<std::size_t>(state.range(0)));
  const mosa_package::ProfileColumns columns = store->view();
  for (auto _ : state) benchmark::DoNotOptimize(bare_pass(columns));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_package::sample_count(columns)));
}
BENCHMARK(BM_QueryColumns_Size_BarePass)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
