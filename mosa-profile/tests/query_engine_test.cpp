// The query over columns against the record implementation it replaced (reference/), on seeded
// irregular profiles and random queries: every field equal, every double bit for bit. The
// selection of a query's samples over columns against matches_query on the records.

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/time_origin.hpp>

#include "irregular_profile.hpp"
#include "reference/query_reference.hpp"
#include "reference/time_line_walk_reference.hpp"

namespace {

using mosa_profile::GroupBy;
using mosa_profile::Query;
using mosa_profile::QueryReport;
using mosa_profile::SortBy;

// A uniform draw from the closed range [low, high], both ends included.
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
      // key mixes the seed with local index, phase and epoch, so equal triples get equal figures.
      // Example with seed 0, local_index 1 and phase 0: epoch 2 gives key 9, a multiple of 3, and
      // no estimate; epoch 1 gives key 8, so usefulCycles is figures_of[8 % n] and
      // physicalWorkCycles is figures_of[(8 / 3) % n], which is figures_of[2 % n].
      const std::uint64_t key = seed + step.local_index * 7 + step.phase * 3 + step.epoch;
      // About one step in three is skipped, so profiles mix steps with and without estimates.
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
    // shift restarts at 0 on each tile and is added to both readings of this and every later
    // sample, so one jump moves the rest of that tile.
    std::uint32_t shift = 0;
    for (auto& sample : tile.samples) {
      // Twelve equally likely cases. Case 0 adds between 2^30 and 2^32 - 1 to the shift, case 1
      // takes up to 4000 off it, and case 2 makes the sample zero-length before shifting. The
      // other nine change nothing. shift is unsigned, so both adding and subtracting wrap modulo
      // 2^32.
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

// Each seed gives one repeatable profile, since the rng is seeded from the seed alone. With odds
// one in two it gets estimates from work_figures, and then, also one in two, disturbed readings.
mosa_package::ProfileReport profile(std::uint64_t seed) {
  mosa_package::ProfileReport report = mosa_synthetic::irregular_profile(seed);
  std::mt19937_64 rng{seed ^ 0x5EEDU};
  const bool estimated = draw(rng, 0, 1) == 0;
  if (estimated) add_work_estimates(report, seed, work_figures);
  if (draw(rng, 0, 1) == 0) disturb_readings(report, rng);
  // Only a profile without the first estimates may get whole-number ones after disturbance, taken
  // from the large list one time in three. A step therefore carries at most one pair of added work
  // entries.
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
  // Picks one of the twelve fixed strings with equal odds.
  return texts[draw(rng, 0, static_cast<std::uint32_t>(std::size(texts) - 1))];
}

// Each optional filter is set about one time in six. The enums are drawn as integers cast to them:
// 0..5 for group_by, 0..4 for sort_by and 0..3 for kind.
Query random_query(std::mt19937_64& rng) {
  Query query;
  query.group_by = static_cast<GroupBy>(draw(rng, 0, 5));
  query.sort_by = static_cast<SortBy>(draw(rng, 0, 4));
  if (draw(rng, 0, 5) == 0) query.kind = static_cast<mosa_profile::StepKind>(draw(rng, 0, 3));
  if (draw(rng, 0, 5) == 0) query.kernel = text(rng);
  if (draw(rng, 0, 5) == 0) query.operation_contains = text(rng);
  if (draw(rng, 0, 5) == 0) {
    // Tiles are drawn from 0..4 and phases below from 0..3, into sets. n may be 0, and repeats
    // collapse, so a chosen filter can still be empty.
    for (std::uint32_t n = draw(rng, 0, 2); n > 0; --n) query.tiles.insert(draw(rng, 0, 4));
  }
  if (draw(rng, 0, 5) == 0) {
    for (std::uint32_t n = draw(rng, 0, 2); n > 0; --n) query.phases.insert(draw(rng, 0, 3));
  }
  // One time in five, one or two metadata filters are added, each with or without a value.
  for (std::uint32_t n = draw(rng, 0, 4) == 0 ? draw(rng, 1, 2) : 0; n > 0; --n) {
    query.metadata.push_back(
        {.name = text(rng),
         .value = draw(rng, 0, 1) == 0 ? std::nullopt : std::optional<std::string>(text(rng))});
  }
  // Grouping by metadata always gets a key; any other grouping gets one only one time in eight.
  if (query.group_by == GroupBy::Metadata || draw(rng, 0, 7) == 0) query.metadata_key = text(rng);
  if (draw(rng, 0, 6) == 0) query.at_offset = draw(rng, 0, 20000);
  query.shared_clock = draw(rng, 0, 1) == 0;
  if (draw(rng, 0, 3) == 0) query.limit = draw(rng, 0, 4);
  // sample_limit is 0 one time in three, otherwise 1 to 6.
  query.sample_limit = draw(rng, 0, 2) == 0 ? 0 : draw(rng, 1, 6);
  query.time_line =
      draw(rng, 0, 1) == 0 ? mosa_profile::TimeLine::Modular : mosa_profile::TimeLine::Unwrapped;
  return query;
}

// Compares the IEEE bit patterns, so 0.0 and -0.0 differ and a NaN equals a NaN of the same bits,
// unlike ==.
bool same_bits(double left, double right) {
  return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

bool same_bits(const std::optional<double>& left, const std::optional<double>& right) {
  // Equal when both are empty, or when both are present with identical bits.
  return left.has_value() == right.has_value() && (!left || same_bits(*left, *right));
}

// operator== and, beyond it, every double bit for bit (0.0 and -0.0 compare equal).
::testing::AssertionResult identical(const QueryReport& actual, const QueryReport& expected) {
  // operator== runs first, so from here both reports have the same number of groups, and the loop
  // may index both lists.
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

// 2000 profiles with three random queries each. One rng seeded once runs across all of them, so
// each query depends on every draw before it. query over the column view and query over the
// records must both match reference::query bit for bit.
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
      // ASSERT stops at the first mismatch and names the profile seed and query index, enough to
      // replay it.
      ASSERT_TRUE(identical(mosa_profile::query(columns.view(), query), expected))
          << "profile " << seed << ", query " << q;
      ASSERT_TRUE(identical(mosa_profile::query(report, query), expected))
          << "profile " << seed << ", query " << q;
    }
  }
}

// a - b, or 0 when b > a.
std::uint64_t floored(std::uint64_t a, std::uint64_t b) {
  // Example: floored(5, 8) is 0, not a wrapped value near 2^64.
  return a > b ? a - b : 0;
}

// The selection from the definition: every sample of every tile placed on the query's time line
// from the records, cropped, and kept when it has a length there and matches_query holds.
mosa_profile::QuerySelection oracle_selection(const mosa_package::ProfileReport& report,
                                              const Query& query) {
  // On a shared clock the crop is 0. Otherwise it is initial_sample_entry_span of the report at
  // that origin, taken off every position below and floored at 0.
  const std::uint32_t base = mosa_profile::cycle_origin(report);
  mosa_profile::QuerySelection selection{
      .time_origin = base,
      .crop = query.shared_clock ? 0 : mosa_profile::initial_sample_entry_span(report, base)};
  // row counts every sample of every tile in order, rejected ones too, so it is the sample's index
  // in the flat sample columns.
  std::size_t row = 0;
  for (std::size_t tile = 0; tile < report.tiles.size(); ++tile) {
    const mosa_package::TileProfile& list = report.tiles[tile];
    // A fresh walk per tile, so positions follow each tile's own sequence of start readings.
    mosa_profile::reference::TimeLineWalk positions(base, query.time_line);
    for (const mosa_package::CycleSample& sample : list.samples) {
      const std::uint64_t position = positions.next(sample.start_cycle);
      const std::uint64_t offset = floored(position, selection.crop);
      // Both ends are floored at the crop. A sample ending before the crop gets offset = end = 0
      // and fails end > offset; one straddling it is cut. Example: crop 100, position 80, duration
      // 50 gives offset 0, end 30 and length 30.
      const std::uint64_t end = floored(position + mosa_profile::duration(sample), selection.crop);
      if (end > offset && mosa_profile::matches_query(query, list.physical_tile, sample, offset,
                                                      static_cast<std::uint32_t>(end - offset))) {
        selection.samples.push_back(
            {.tile = tile, .sample = row, .position = position, .offset = offset, .end = end});
      }
      ++row;
    }
  }
  return selection;
}

::testing::AssertionResult same_selection(const mosa_profile::QuerySelection& actual,
                                          const mosa_profile::QuerySelection& expected) {
  // The origin and crop are compared first, then each selected sample field by field in order,
  // reporting the first difference.
  if (actual.time_origin != expected.time_origin || actual.crop != expected.crop) {
    return ::testing::AssertionFailure() << "time origin or crop differs";
  }
  if (actual.samples.size() != expected.samples.size()) {
    return ::testing::AssertionFailure()
           << actual.samples.size() << " samples selected, expected " << expected.samples.size();
  }
  for (std::size_t i = 0; i < actual.samples.size(); ++i) {
    const auto& a = actual.samples[i];
    const auto& e = expected.samples[i];
    if (a.tile != e.tile || a.sample != e.sample || a.position != e.position ||
        a.offset != e.offset || a.end != e.end) {
      return ::testing::AssertionFailure()
             << "selected sample " << i << ": row " << a.sample << " at " << a.offset << ".."
             << a.end << ", expected row " << e.sample << " at " << e.offset << ".." << e.end;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(QueryEngine, SelectsOverColumnsTheSamplesMatchesQuerySelectsOnTheRecords) {
  constexpr std::uint64_t profiles = 2000;
  constexpr int queries_per_profile = 3;
  std::mt19937_64 rng{0x73656c656374};
  std::size_t selected = 0;
  for (std::uint64_t seed = 0; seed < profiles; ++seed) {
    const mosa_package::ProfileReport report = profile(seed);
    const mosa_profile::ProfileColumnStore columns = mosa_profile::columns_from_report(report);
    for (int q = 0; q < queries_per_profile; ++q) {
      const Query query = random_query(rng);
      const mosa_profile::QuerySelection expected = oracle_selection(report, query);
      // selected totals the oracle's picks over all cases.
      selected += expected.samples.size();
      ASSERT_TRUE(same_selection(mosa_profile::select_samples(columns.view(), query), expected))
          << "profile " << seed << ", query " << q;
    }
  }
  // More picks than profiles shows the random queries do select samples, so the comparisons are
  // not all of empty selections.
  EXPECT_GT(selected, profiles) << "the queries select samples";
}

}  // namespace
