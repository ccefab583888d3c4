#include "irregular_profile.hpp"

#include <cstddef>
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

// Activities of a window of `window` cycles (a few hundred when it has none), mostly inside it.
std::vector<ProfileExchangeActivity> windowed_activities(std::mt19937_64& rng,
                                                         std::uint32_t window) {
  const std::uint32_t reach = (window == 0 ? 300 : window) + 20;
  std::vector<ProfileExchangeActivity> list(draw(rng, 0, 6));
  for (auto& activity : list) {
    activity.fanout = static_cast<std::uint16_t>(draw(rng, 1, 4));
    activity.paired = draw(rng, 0, 1) == 1;
    activity.kind = static_cast<ProfileExchangeActivityKind>(draw(rng, 0, 2));
    activity.start_cycle = draw(rng, 0, reach);
    activity.end_cycle =
        draw(rng, 0, 5) == 0 ? draw(rng, 0, reach) : activity.start_cycle + draw(rng, 0, reach / 2);
  }
  return list;
}

// Bookkeeping entries chosen by the step's own fields, so that equal steps get equal entries and
// steps that differed in one value still do.
void add_bookkeeping(ProfileStep& step) {
  static const std::vector<std::vector<ProfileMetadata>> choices{
      {},
      {{"invocations", "3"}, {"uniformInvocations", "true"}},
      {{"invocations", "2"}},
      {{"invocations", "+04"}, {"uniformInvocations", "true"}, {"usefulCycles", "10"}},
      {{"invocations", "0"}, {"physicalWorkCycles", "20"}},
      {{"invocations", "x"}, {"reason", "r"}, {"value", "v"}},
      {{"invocations", "4294967296"}, {"uniformInvocations", "True"}},
      {{"uniformInvocations", "true"}, {"invocations", "5"}, {"invocations", "1"}},
      {{"workEstimateBasis", "b"}, {"block", "2"}},
  };
  const std::size_t choice = (step.local_index * 7U + step.phase * 3U + step.epoch +
                              step.kernel.size() + step.operation.size() + step.metadata.size()) %
                             choices.size();
  const auto& entries = choices[choice];
  step.metadata.insert(
      step.metadata.begin() + static_cast<std::ptrdiff_t>(step.metadata.size() / 2),
      entries.begin(), entries.end());
}

// The next start of a tile: mostly a little after the previous sample's end, sometimes up to a
// whole counter period later, sometimes before the previous start.
std::uint32_t next_start(std::mt19937_64& rng, std::uint32_t previous_end) {
  switch (draw(rng, 0, 9)) {
    case 0:
      return previous_end + draw(rng, 0x4000'0000U, 0xFFFF'FFFFU);
    case 1:
      return previous_end - draw(rng, 0, 4000);
    default:
      return previous_end + draw(rng, 0, 10);
  }
}

}  // namespace

mosa_package::ProfileReport irregular_analysis_profile(std::uint64_t seed) {
  mosa_package::ProfileReport report = irregular_profile(seed);
  std::mt19937_64 rng{seed ^ 0x616e616c79736573U};
  for (auto& tile : report.tiles) {
    std::uint32_t reading = tile.samples.empty() ? 0 : tile.samples.front().start_cycle;
    for (CycleSample& sample : tile.samples) {
      add_bookkeeping(sample.step);
      if (draw(rng, 0, 3) != 0) {
        sample.step.exchange_activities =
            windowed_activities(rng, sample.step.exchange_event_cycles);
      }
      sample.start_cycle = reading;
      sample.end_cycle = draw(rng, 0, 4) == 0 ? reading : reading + draw(rng, 1, 3000);
      reading = next_start(rng, sample.end_cycle);
    }
  }
  return report;
}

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
