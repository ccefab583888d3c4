// Counts heap allocations and their bytes while `query` runs, through a replaced global operator
// new, to show that a query allocates per group and per container growth, not per sample: the same
// groups over ten times the samples cost only the few extra doublings of the lists that grow with
// the samples, and the bytes of one duration per sample, not of one interval per sample.
#include <cstdint>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include <mosa_profile/query.hpp>

#include "allocation_counter.hpp"

namespace {

using mosa_package::ProfileStepKind;
using mosa_profile::GroupBy;
using mosa_profile::Query;

constexpr std::uint32_t kernels = 6;
constexpr std::uint32_t phases = 4;
constexpr std::uint32_t tiles = 8;

// Every tile runs the same repeating steps, so more samples per tile add no group, tile, phase or
// metadata value: only more samples of each.
mosa_package::ProfileReport profile(std::uint32_t samples_per_tile) {
  mosa_package::ProfileReport report{.clock_hz = 1'000'000'000, .tiles = {}};
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    mosa_package::TileProfile& profile = report.tiles.emplace_back();
    profile.physical_tile = tile;
    std::uint32_t counter = 4'294'000'000U + tile * 7;
    for (std::uint32_t i = 0; i < samples_per_tile; ++i) {
      mosa_package::CycleSample& sample = profile.samples.emplace_back();
      sample.step.phase = i % phases;
      sample.step.kind = i % 3 == 0 ? ProfileStepKind::Exchange : ProfileStepKind::Compute;
      sample.step.kernel = i % 3 == 0 ? "" : "kernel" + std::to_string(i % kernels);
      sample.step.operation = "op" + std::to_string(i % kernels);
      sample.step.metadata = {{"block", std::to_string(i % 2)}};
      if (i % 4 == 0) {
        sample.step.metadata.push_back({"usefulCycles", "30"});
        sample.step.metadata.push_back({"physicalWorkCycles", "60"});
      }
      sample.start_cycle = counter;
      sample.end_cycle = counter + 100 + i % 50;
      counter = sample.end_cycle + 3;
    }
  }
  return report;
}

// Allocations and bytes allocated by one query.
struct Allocated {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

Allocated allocations_of(const mosa_package::ProfileReport& report, const Query& query) {
  const Allocated before{mosa_allocation_counter::allocation_count(),
                         mosa_allocation_counter::allocated_bytes()};
  const mosa_profile::QueryReport result = mosa_profile::query(report, query);
  const Allocated during{mosa_allocation_counter::allocation_count() - before.count,
                         mosa_allocation_counter::allocated_bytes() - before.bytes};
  EXPECT_GT(result.matched_sample_count, 0U);
  return during;
}

TEST(QueryAllocations, DoNotGrowWithTheNumberOfSamples) {
  const mosa_package::ProfileReport small = profile(1'000);
  const mosa_package::ProfileReport large = profile(10'000);
  // Bytes a sample may add: 4 for its duration (16 over all doublings of the list), the rest for
  // busy intervals, of which a group keeps those that no other tile's overlap. Tile groups keep
  // all their tile's intervals, which lie apart; the others coalesce across tiles.
  constexpr std::size_t coalesced = 40;
  constexpr std::size_t apart = 80;
  const struct {
    const char* label;
    Query query;
    std::size_t groups;
    std::size_t bytes_per_sample;
  } cases[] = {
      {"default", {}, kernels + 1, coalesced},
      {"by phase", {.group_by = GroupBy::Phase}, phases, coalesced},
      {"by tile", {.group_by = GroupBy::Tile}, tiles, apart},
      {"by metadata", {.group_by = GroupBy::Metadata, .metadata_key = "block"}, 2, coalesced},
      {"kernel filter", {.kernel = "kernel1"}, 1, coalesced},
      {"at offset", {.at_offset = 1'000, .shared_clock = true}, kernels + 1, coalesced},
      {"listing of 20", {.sample_limit = 20}, kernels + 1, coalesced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Allocated at_n = allocations_of(small, c.query);
    const Allocated at_ten_n = allocations_of(large, c.query);
    std::cout << c.label << ": " << at_n.count << " allocations (" << at_n.bytes << " bytes) over "
              << tiles * 1'000 << " samples, " << at_ten_n.count << " (" << at_ten_n.bytes
              << " bytes) over " << tiles * 10'000 << '\n';
    // Each group holds two lists that grow with its samples (durations and coalesced busy
    // intervals); ten times the entries take at most four more doublings of each.
    EXPECT_LE(at_ten_n.count, at_n.count + 8 * c.groups + 8);
    EXPECT_LE(at_ten_n.bytes, at_n.bytes + c.bytes_per_sample * tiles * 9'000);
  }
}

}  // namespace
