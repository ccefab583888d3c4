// The query over columns against the record implementation it replaced (reference/), on seeded
// irregular profiles and random queries: every field equal, every double bit for bit.

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>

#include "irregular_profile.hpp"
#include "reference/query_reference.hpp"

namespace {

using mosa_profile::GroupBy;
using mosa_profile::Query;
using mosa_profile::QueryReport;
using mosa_profile::SortBy;

std::uint32_t draw(std::mt19937_64& rng, std::uint32_t low, std::uint32_t high) {
  return std::uniform_int_distribution<std::uint32_t>{low, high}(rng);
}

// Work figures, usable and not, so that estimates are present, absent and partly trimmed.
const std::vector<const char*> work_figures{"12", "40", "7.5",      "1e3",  "0",
                                            "-1", "x",  "99999999", "1e400"};
// Whole numbers only, whose sums come out the same in any order of addition; and with them some
// so large that they do not: 2^52 + 1 and 2^52 + 3, whose sums round.
const std::vector<const char*> whole_work_figures{"12", "40", "1e3", "0", "99999999", "3"};
const std::vector<const char*> large_whole_work_figures{"12", "4503599627370497", "3",
                                                        "4503599627370499", "0"};

// Gives some steps a work estimate, the same to every step equal in local index, phase and epoch,
// so that recurring steps keep theirs and steps that differ only in one value differ in it.
void add_work_estimates(mosa_package::ProfileReport& report, std::uint64_t seed,
                        const std::vector<const char*>& figures_of) {
  const auto figures = figures_of.size();
  for (auto& tile : report.tiles) {
    for (auto& sample : tile.samples) {
      const mosa_package::ProfileStep& step = sample.step;
      const std::uint64_t key = seed + step.local_index * 7 + step.phase * 3 + step.epoch;
      if (key % 3 == 0) continue;
      sample.step.metadata.push_back({.name = "usefulCycles", .value = figures_of[key % figures]});
      sample.step.metadata.push_back(
          {.name = "physicalWorkCycles", .value = figures_of[(key / 3) % figures]});
    }
  }
}

// Moves some samples' readings far ahead (several counter periods on the unwrapped line) or back
// (before the previous start), and makes some zero-length.
void disturb_readings(mosa_package::ProfileReport& report, std::mt19937_64& rng) {
  for (auto& tile : report.tiles) {
    std::uint32_t shift = 0;
    for (auto& sample : tile.samples) {
      switch (draw(rng, 0, 11)) {
        case 0:
          shift += draw(rng, 1U << 30, 0xFFFFFFFFU);
          break;
        case 1:
          shift -= draw(rng, 0, 4000);
          break;
        case 2:
          sample.end_cycle = sample.start_cycle;
          break;
        default:
          break;
      }
      sample.start_cycle += shift;
      sample.end_cycle += shift;
    }
  }
}

mosa_package::ProfileReport profile(std::uint64_t seed) {
  mosa_package::ProfileReport report = mosa_synthetic::irregular_profile(seed);
  std::mt19937_64 rng{seed ^ 0x5EEDU};
  const bool estimated = draw(rng, 0, 1) == 0;
  if (estimated) add_work_estimates(report, seed, work_figures);
  if (draw(rng, 0, 1) == 0) disturb_readings(report, rng);
  if (!estimated && draw(rng, 0, 1) == 0) {
    add_work_estimates(report, seed,
                       draw(rng, 0, 2) == 0 ? large_whole_work_figures : whole_work_figures);
  }
  return report;
}

// Texts of the irregular profiles, a few others, and the names the query gives itself.
std::string text(std::mt19937_64& rng) {
  static const char* const texts[] = {"",           "a",  "gemm",         "block",
                                      "kernelSpec", "17", "é→∑",          "(no kernel)",
                                      "(missing)",  "e",  "usefulCycles", "17x"};
  return texts[draw(rng, 0, static_cast<std::uint32_t>(std::size(texts) - 1))];
}

Query random_query(std::mt19937_64& rng) {
  Query query;
  query.group_by = static_cast<GroupBy>(draw(rng, 0, 5));
  query.sort_by = static_cast<SortBy>(draw(rng, 0, 4));
  if (draw(rng, 0, 5) == 0) query.kind = static_cast<mosa_profile::StepKind>(draw(rng, 0, 3));
  if (draw(rng, 0, 5) == 0) query.kernel = text(rng);
  if (draw(rng, 0, 5) == 0) query.operation_contains = text(rng);
  if (draw(rng, 0, 5) == 0) {
    for (std::uint32_t n = draw(rng, 0, 2); n > 0; --n) query.tiles.insert(draw(rng, 0, 4));
  }
  if (draw(rng, 0, 5) == 0) {
    for (std::uint32_t n = draw(rng, 0, 2); n > 0; --n) query.phases.insert(draw(rng, 0, 3));
  }
  for (std::uint32_t n = draw(rng, 0, 4) == 0 ? draw(rng, 1, 2) : 0; n > 0; --n) {
    query.metadata.push_back(
        {.name = text(rng),
         .value = draw(rng, 0, 1) == 0 ? std::nullopt : std::optional<std::string>(text(rng))});
  }
  if (query.group_by == GroupBy::Metadata || draw(rng, 0, 7) == 0) query.metadata_key = text(rng);
  if (draw(rng, 0, 6) == 0) query.at_offset = draw(rng, 0, 20000);
  query.shared_clock = draw(rng, 0, 1) == 0;
  if (draw(rng, 0, 3) == 0) query.limit = draw(rng, 0, 4);
  query.sample_limit = draw(rng, 0, 2) == 0 ? 0 : draw(rng, 1, 6);
  query.time_line =
      draw(rng, 0, 1) == 0 ? mosa_profile::TimeLine::Modular : mosa_profile::TimeLine::Unwrapped;
  return query;
}

bool same_bits(double left, double right) {
  return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

bool same_bits(const std::optional<double>& left, const std::optional<double>& right) {
  return left.has_value() == right.has_value() && (!left || same_bits(*left, *right));
}

// operator== and, beyond it, every double bit for bit (0.0 and -0.0 compare equal).
::testing::AssertionResult identical(const QueryReport& actual, const QueryReport& expected) {
  if (actual != expected) return ::testing::AssertionFailure() << "reports differ";
  if (!same_bits(actual.profile_span_ms, expected.profile_span_ms)) {
    return ::testing::AssertionFailure() << "profile_span_ms differs in its bits";
  }
  for (std::size_t i = 0; i < actual.groups.size(); ++i) {
    const auto& a = actual.groups[i];
    const auto& e = expected.groups[i];
    if (!same_bits(a.phase_ms, e.phase_ms) ||
        !same_bits(a.average_active_tiles, e.average_active_tiles) ||
        !same_bits(a.useful_cycles, e.useful_cycles) ||
        !same_bits(a.useful_utilization, e.useful_utilization) ||
        !same_bits(a.work_lane_occupancy, e.work_lane_occupancy) ||
        !same_bits(a.device_useful_utilization, e.device_useful_utilization) ||
        !same_bits(a.mean_cycles, e.mean_cycles)) {
      return ::testing::AssertionFailure() << "group " << a.name << " differs in a double's bits";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(QueryEngine, AnswersOverColumnsAndRecordsAsTheRecordImplementationDid) {
  constexpr std::uint64_t profiles = 2000;
  constexpr int queries_per_profile = 3;
  std::mt19937_64 rng{26};
  for (std::uint64_t seed = 0; seed < profiles; ++seed) {
    const mosa_package::ProfileReport report = profile(seed);
    const mosa_profile::ProfileColumnStore columns = mosa_profile::columns_from_report(report);
    for (int q = 0; q < queries_per_profile; ++q) {
      const Query query = random_query(rng);
      const QueryReport expected = mosa_profile::reference::query(report, query);
      ASSERT_TRUE(identical(mosa_profile::query(columns.view(), query), expected))
          << "profile " << seed << ", query " << q;
      ASSERT_TRUE(identical(mosa_profile::query(report, query), expected))
          << "profile " << seed << ", query " << q;
    }
  }
}

}  // namespace
