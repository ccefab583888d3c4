#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <mosa_profile/query.hpp>

#include "allocation_counter.hpp"
#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_profile::GroupBy;
using mosa_profile::Query;

const mosa_package::ProfileReport& real_profile() {
  return mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile);
}

// Reports, besides the time, the bytes one query allocates (counter "bytes").
void run_query(benchmark::State& state, const mosa_package::ProfileReport& report,
               const Query& query) {
  const std::size_t before = mosa_allocation_counter::allocated_bytes();
  benchmark::DoNotOptimize(mosa_profile::query(report, query));
  state.counters["bytes"] =
      static_cast<double>(mosa_allocation_counter::allocated_bytes() - before);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::query(report, query));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}

void BM_Query_Default(benchmark::State& state) {
  run_query(state, real_profile(), {});
}
BENCHMARK(BM_Query_Default)->Unit(benchmark::kMillisecond);

void BM_Query_GroupByPhase(benchmark::State& state) {
  run_query(state, real_profile(), {.group_by = GroupBy::Phase});
}
BENCHMARK(BM_Query_GroupByPhase)->Unit(benchmark::kMillisecond);

void BM_Query_GroupByTile(benchmark::State& state) {
  run_query(state, real_profile(), {.group_by = GroupBy::Tile});
}
BENCHMARK(BM_Query_GroupByTile)->Unit(benchmark::kMillisecond);

void BM_Query_GroupByMetadata(benchmark::State& state) {
  run_query(state, real_profile(), {.group_by = GroupBy::Metadata, .metadata_key = "kernelSpec"});
}
BENCHMARK(BM_Query_GroupByMetadata)->Unit(benchmark::kMillisecond);

void BM_Query_KernelFilter(benchmark::State& state) {
  run_query(state, real_profile(), {.kernel = "kernel7"});
}
BENCHMARK(BM_Query_KernelFilter)->Unit(benchmark::kMillisecond);

void BM_Query_AtOffset(benchmark::State& state) {
  run_query(state, real_profile(), {.at_offset = 500'000});
}
BENCHMARK(BM_Query_AtOffset)->Unit(benchmark::kMillisecond);

void BM_Query_Listing20(benchmark::State& state) {
  run_query(state, real_profile(), {.sample_limit = 20});
}
BENCHMARK(BM_Query_Listing20)->Unit(benchmark::kMillisecond);

// The real shape spread over eight counter periods, the same profile on both time lines: the
// unwrapped one adds one 64-bit step per sample.
constexpr std::uint32_t long_profile_periods = 8;

const mosa_package::ProfileReport& long_profile() {
  return mosa_bench::profile(mosa_bench::real_tiles, mosa_bench::real_samples_per_tile,
                             long_profile_periods);
}

void BM_Query_LongProfile_Modular(benchmark::State& state) {
  run_query(state, long_profile(), {});
}
BENCHMARK(BM_Query_LongProfile_Modular)->Unit(benchmark::kMillisecond);

void BM_Query_LongProfile_Unwrapped(benchmark::State& state) {
  run_query(state, long_profile(), {.time_line = mosa_profile::TimeLine::Unwrapped});
}
BENCHMARK(BM_Query_LongProfile_Unwrapped)->Unit(benchmark::kMillisecond);

// state.range(0) samples, 1000 to a tile, each running a kernel of its own name: as many groups
// as samples, one sample each. Items are groups.
mosa_package::ProfileReport many_groups_profile(std::size_t groups) {
  constexpr std::uint32_t samples_per_tile = 1000;
  const auto tiles = static_cast<std::uint32_t>(groups / samples_per_tile);
  mosa_package::ProfileReport report{.clock_hz = 1'330'000'000, .tiles = {}};
  report.tiles.resize(tiles);
  std::size_t index = 0;
  for (std::uint32_t t = 0; t < tiles; ++t) {
    report.tiles[t].physical_tile = t;
    auto& samples = report.tiles[t].samples;
    samples.resize(samples_per_tile);
    for (std::uint32_t s = 0; s < samples_per_tile; ++s) {
      samples[s].step.kind = mosa_package::ProfileStepKind::Compute;
      samples[s].step.kernel = "k" + std::to_string(index++);
      samples[s].start_cycle = s * 100 + t % 7;
      samples[s].end_cycle = samples[s].start_cycle + 60 + s % 30;
    }
  }
  return report;
}

void BM_Query_ManyGroups(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const mosa_package::ProfileReport report = many_groups_profile(groups);
  const std::size_t before = mosa_allocation_counter::allocated_bytes();
  benchmark::DoNotOptimize(mosa_profile::query(report, {}));
  state.counters["bytes"] =
      static_cast<double>(mosa_allocation_counter::allocated_bytes() - before);
  for (auto _ : state) benchmark::DoNotOptimize(mosa_profile::query(report, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(groups));
}
BENCHMARK(BM_Query_ManyGroups)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// What the many-groups query cannot do without: its report, one summary per group with the group's
// name copied in, and nothing else. Beside BM_Query_ManyGroups it shows how much of the query's
// growth from 10^5 to 10^6 groups is the report's own: a report of over 32 MB gets fresh pages
// from the system each time, where a smaller one reuses the heap's.
void BM_Query_ManyGroups_ReportAlone(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const mosa_package::ProfileReport report = many_groups_profile(groups);
  for (auto _ : state) {
    std::vector<mosa_profile::GroupSummary> summaries(groups);
    std::size_t group = 0;
    for (const mosa_package::TileProfile& tile : report.tiles) {
      for (const mosa_package::CycleSample& sample : tile.samples) {
        summaries[group++].name = sample.step.kernel;
      }
    }
    benchmark::DoNotOptimize(summaries.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(groups));
}
BENCHMARK(BM_Query_ManyGroups_ReportAlone)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_Query_Size(benchmark::State& state) {
  run_query(state, mosa_bench::profile_of_size(static_cast<std::size_t>(state.range(0))), {});
}
BENCHMARK(BM_Query_Size)
    ->RangeMultiplier(10)
    ->Range(10'000, 10'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
