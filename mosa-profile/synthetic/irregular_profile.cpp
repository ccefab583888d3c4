#include "irregular_profile.hpp"

#include <random>
#include <string>
#include <vector>

namespace mosa_synthetic {
namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileExchangeActivity;
using mosa_package::ProfileExchangeActivityKind;
using mosa_package::ProfileMetadata;
using mosa_package::ProfileStep;
using mosa_package::ProfileStepKind;

std::uint32_t draw(std::mt19937_64& rng, std::uint32_t low, std::uint32_t high) {
  return std::uniform_int_distribution<std::uint32_t>{low, high}(rng);
}

// Few distinct texts, the empty one among them, so that texts and steps recur.
std::string text(std::mt19937_64& rng) {
  static const char* const texts[] = {"", "a", "gemm", "block", "kernelSpec", "17", "é→∑"};
  return texts[draw(rng, 0, 6)];
}

std::vector<ProfileExchangeActivity> activities(std::mt19937_64& rng) {
  std::vector<ProfileExchangeActivity> list(draw(rng, 0, 3));
  for (auto& activity : list) {
    activity.fanout = static_cast<std::uint16_t>(draw(rng, 0, 65535));
    activity.paired = draw(rng, 0, 1) == 1;
    activity.kind = static_cast<ProfileExchangeActivityKind>(draw(rng, 0, 2));
    activity.start_cycle = draw(rng, 0, 0xFFFFFFFFU);
    activity.end_cycle = draw(rng, 0, 0xFFFFFFFFU);
  }
  return list;
}

ProfileStep step(std::mt19937_64& rng) {
  ProfileStep planned{.local_index = draw(rng, 0, 3),
                      .phase = draw(rng, 0, 2),
                      .epoch = draw(rng, 0, 1),
                      .operation = text(rng),
                      .kind = static_cast<ProfileStepKind>(draw(rng, 0, 3)),
                      .kernel = text(rng),
                      .metadata = {},
                      .exchange_activities = {},
                      .exchange_event_cycles = draw(rng, 0, 1) == 0 ? 0 : draw(rng, 1, 5000)};
  planned.metadata.resize(draw(rng, 0, 3));
  for (auto& entry : planned.metadata) entry = {.name = text(rng), .value = text(rng)};
  return planned;
}

// A step drawn from a small plan, or that step with one metadata value changed.
ProfileStep recurring_step(std::mt19937_64& rng, const std::vector<ProfileStep>& plan) {
  ProfileStep chosen = plan[draw(rng, 0, static_cast<std::uint32_t>(plan.size() - 1))];
  if (!chosen.metadata.empty() && draw(rng, 0, 4) == 0) chosen.metadata.back().value += "x";
  chosen.exchange_activities = activities(rng);
  return chosen;
}

}  // namespace

mosa_package::ProfileReport irregular_profile(std::uint64_t seed) {
  std::mt19937_64 rng{seed};
  std::vector<ProfileStep> plan(draw(rng, 1, 6));
  for (auto& planned : plan) planned = step(rng);
  mosa_package::ProfileReport report{.clock_hz = draw(rng, 0, 1) == 0 ? 0 : 1'330'000'000U,
                                     .tiles = {}};
  report.tiles.resize(draw(rng, 0, 5));
  for (auto& tile : report.tiles) {
    // Physical numbers from a small range, so that one tile is sometimes listed twice.
    tile.physical_tile = draw(rng, 0, 3);
    tile.samples.resize(draw(rng, 0, 1) == 0 ? 0 : draw(rng, 1, 12));
    // Start near the top of the counter, so that readings wrap.
    std::uint32_t reading = 0xFFFFFFFFU - draw(rng, 0, 5000);
    for (CycleSample& sample : tile.samples) {
      sample.step = recurring_step(rng, plan);
      sample.start_cycle = reading;
      sample.end_cycle = reading + draw(rng, 0, 3000);
      reading = sample.end_cycle + draw(rng, 0, 10);
    }
  }
  return report;
}

}  // namespace mosa_synthetic
