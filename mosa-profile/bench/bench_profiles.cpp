/*
 * Keeps one synthetic profile alive between benchmarks and rebuilds it only when the requested
 * tile count, samples per tile or counter periods differ from the last call. Callers get a
 * reference to that single cached profile, which stays valid only until a call asks for another
 * shape. profile_of_size maps a sample total onto the real tile count.
 */
#include "bench_profiles.hpp"

#include <algorithm>
#include <memory>

#include "synthetic_profile.hpp"

namespace mosa_bench {

const mosa_package::ProfileReport& profile(std::size_t tiles, std::size_t samples_per_tile,
                                           std::uint32_t counter_periods) {
  // One profile at a time: the size sweep reaches ten million samples.
  static std::unique_ptr<mosa_package::ProfileReport> cached;
  static mosa_synthetic::SyntheticProfileOptions cached_options;
  const mosa_synthetic::SyntheticProfileOptions options{
      .tiles = tiles, .samples_per_tile = samples_per_tile, .counter_periods = counter_periods};
  if (!cached || cached_options.tiles != tiles ||
      cached_options.samples_per_tile != samples_per_tile ||
      cached_options.counter_periods != counter_periods) {
    // Frees the old profile before building the new one, so two large profiles never live at once.
    cached.reset();
    cached =
        std::make_unique<mosa_package::ProfileReport>(mosa_synthetic::synthetic_profile(options));
    cached_options = options;
  }
  return *cached;
}

const mosa_package::ProfileReport& profile_of_size(std::size_t samples) {
  // Integer division sets the samples per tile: 10,000 samples give 6 a tile, 8,832 in all, and
  // any total below 1472 would give 0, raised to 1.
  return profile(real_tiles, std::max<std::size_t>(1, samples / real_tiles));
}

}  // namespace mosa_bench
