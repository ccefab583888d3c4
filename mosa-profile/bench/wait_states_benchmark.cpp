#include <cstdint>

#include <benchmark/benchmark.h>

#include <mosa_profile/time_line.hpp>
#include <mosa_profile/wait_states.hpp>

#include "bench_profiles.hpp"
#include "synthetic_profile.hpp"

namespace {

// The real profile shape, whose tiles meet at a synchronization barrier in about every eighth
// step and at an exchange in every fourth.
void BM_WaitStates_RealProfile(benchmark::State& state) {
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
    benchmark::DoNotOptimize(mosa_profile::wait_states(report, mosa_profile::TimeLine::Unwrapped));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mosa_synthetic::sample_count(report)));
}
BENCHMARK(BM_WaitStates_RealProfileUnwrapped)->Unit(benchmark::kMillisecond);

}  // namespace
