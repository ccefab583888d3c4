/*
 * Tests the comparison of two query reports and of two calibration databases. PrintTo overloads
 * let gtest print whole comparison records when an equality fails. Small hand-built runs pin the
 * matching of groups by name, the order by size of phase change then by name, the clamping of
 * differences at the signed 64-bit edges and the rule that a repeated name keeps its first group.
 * A seeded random test checks every field and the exceeds_threshold gate against brute force built
 * from the definitions, and the calibration tests check key order and the target and clock match
 * flags.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/query.hpp>
#include <mosa_profile/run_comparison.hpp>

#include "checks.hpp"

namespace mosa_profile {

// Readable failures for whole-record comparisons.
void PrintTo(const GroupComparison& group, std::ostream* out) {
  // An absent side prints as "-", so a missing value stays distinct from a value of 0.
  const auto text = [](const auto& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  *out << '{' << group.name << ' ' << presence_name(group.presence) << " phase "
       << text(group.before_phase_cycles) << '/' << text(group.after_phase_cycles) << '/'
       << group.delta_phase_cycles << " work " << text(group.before_work_cycles) << '/'
       << text(group.after_work_cycles) << '/' << group.delta_work_cycles << " samples "
       << text(group.before_sample_count) << '/' << text(group.after_sample_count) << '/'
       << group.delta_sample_count << " p50 " << text(group.before_p50_cycles) << '/'
       << text(group.after_p50_cycles) << '/' << group.delta_p50_cycles << " p95 "
       << text(group.before_p95_cycles) << '/' << text(group.after_p95_cycles) << '/'
       << group.delta_p95_cycles << " maximum " << text(group.before_maximum_cycles) << '/'
       << text(group.after_maximum_cycles) << '/' << group.delta_maximum_cycles << " change "
       << text(group.phase_change) << '}';
}

void PrintTo(const CalibrationKeyComparison& entry, std::ostream* out) {
  const auto text = [](const auto& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  *out << '{' << entry.kernel;
  // Dimensions print as name=value pairs in the map's key order.
  for (const auto& [name, value] : entry.dimensions) *out << ' ' << name << '=' << value;
  *out << ' ' << presence_name(entry.presence) << " median " << text(entry.before_median_cycles)
       << '/' << text(entry.after_median_cycles) << " p95 " << text(entry.before_p95_cycles) << '/'
       << text(entry.after_p95_cycles) << " samples " << text(entry.before_samples) << '/'
       << text(entry.after_samples) << " change " << text(entry.median_change) << '}';
}

}  // namespace mosa_profile

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_profile::CalibrationComparison;
using mosa_profile::CalibrationDatabase;
using mosa_profile::CalibrationKeyComparison;
using mosa_profile::CalibrationMeasurement;
using mosa_profile::GroupComparison;
using mosa_profile::GroupSummary;
using mosa_profile::Presence;
using mosa_profile::QueryReport;
using mosa_profile::QueryReportComparison;
using mosa_profile::tests::sample;

// The clock only fills the report; every expectation below is in cycles.
constexpr std::uint64_t gigahertz = 1'000'000'000;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();

// Builds a Compute sample for kernel over [start, end) through the shared test helper, so every
// group here is compute work.
CycleSample compute(std::string_view kernel, std::uint32_t start, std::uint32_t end) {
  return sample(0, ProfileStepKind::Compute, kernel, start, end);
}

// The group names in result order, which is what the ordering checks compare.
std::vector<std::string> names_of(const QueryReportComparison& comparison) {
  std::vector<std::string> names;
  for (const GroupComparison& group : comparison.groups) names.push_back(group.name);
  return names;
}

TEST(Presence, NamesEverySide) {
  EXPECT_EQ(mosa_profile::presence_name(Presence::Both), "both");
  EXPECT_EQ(mosa_profile::presence_name(Presence::Before), "before");
  EXPECT_EQ(mosa_profile::presence_name(Presence::After), "after");
}

// Two runs on two tiles: "grow" gets longer, "shrink" shorter, "gone" disappears and "new"
// appears. All but "new" change by 30 phase cycles.
//   before: tile 0 grow [0, 100), shrink [100, 180), gone [180, 210); tile 1 grow [0, 40), [40, 60)
//   after:  tile 0 grow [0, 130), shrink [130, 180), new [180, 220);  tile 1 grow [0, 50)
QueryReportComparison compare_two_runs() {
  // Tile 1 has two "grow" samples back to back, so before "grow" has 3 samples whose union on the
  // time line is still only 100 cycles.
  const ProfileReport before{
      .clock_hz = gigahertz,
      .tiles = {
          {.physical_tile = 0,
           .samples = {compute("grow", 0, 100), compute("shrink", 100, 180),
                       compute("gone", 180, 210)}},
          {.physical_tile = 1, .samples = {compute("grow", 0, 40), compute("grow", 40, 60)}}}};
  const ProfileReport after{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0,
                 .samples = {compute("grow", 0, 130), compute("shrink", 130, 180),
                             compute("new", 180, 220)}},
                {.physical_tile = 1, .samples = {compute("grow", 0, 50)}}}};
  return mosa_profile::compare_query_reports(mosa_profile::query(before, {}),
                                             mosa_profile::query(after, {}));
}

TEST(CompareQueryReports, MatchesGroupsByNameAndOrdersByChange) {
  const QueryReportComparison comparison = compare_two_runs();

  // Before matches 5 samples and after 4; each span is the latest end, 210 and 220, so the span
  // grows by 10.
  EXPECT_EQ(comparison.before_matched_sample_count, 5U);
  EXPECT_EQ(comparison.after_matched_sample_count, 4U);
  EXPECT_EQ(comparison.before_profile_span_cycles, 210U);
  EXPECT_EQ(comparison.after_profile_span_cycles, 220U);
  EXPECT_EQ(comparison.delta_profile_span_cycles, 10);

  // The three changes of 30 cycles, growing and shrinking alike, follow in name order.
  const std::vector<GroupComparison> expected{
      {.name = "new",
       .presence = Presence::After,
       .after_phase_cycles = 40,
       .delta_phase_cycles = 40,
       .after_work_cycles = 40,
       .delta_work_cycles = 40,
       .after_sample_count = 1,
       .delta_sample_count = 1,
       .after_p50_cycles = 40,
       .delta_p50_cycles = 40,
       .after_p95_cycles = 40,
       .delta_p95_cycles = 40,
       .after_maximum_cycles = 40,
       .delta_maximum_cycles = 40},
      {.name = "gone",
       .presence = Presence::Before,
       .before_phase_cycles = 30,
       .delta_phase_cycles = -30,
       .before_work_cycles = 30,
       .delta_work_cycles = -30,
       .before_sample_count = 1,
       .delta_sample_count = -1,
       .before_p50_cycles = 30,
       .delta_p50_cycles = -30,
       .before_p95_cycles = 30,
       .delta_p95_cycles = -30,
       .before_maximum_cycles = 30,
       .delta_maximum_cycles = -30},
      // Durations 100, 40, 20 on a union of 100 cycles against 130, 50 on 130.
      {.name = "grow",
       .presence = Presence::Both,
       .before_phase_cycles = 100,
       .after_phase_cycles = 130,
       .delta_phase_cycles = 30,
       .before_work_cycles = 160,
       .after_work_cycles = 180,
       .delta_work_cycles = 20,
       .before_sample_count = 3,
       .after_sample_count = 2,
       .delta_sample_count = -1,
       .before_p50_cycles = 40,
       .after_p50_cycles = 50,
       .delta_p50_cycles = 10,
       .before_p95_cycles = 40,
       .after_p95_cycles = 50,
       .delta_p95_cycles = 10,
       .before_maximum_cycles = 100,
       .after_maximum_cycles = 130,
       .delta_maximum_cycles = 30,
       .phase_change = 1.3 - 1.0},
      {.name = "shrink",
       .presence = Presence::Both,
       .before_phase_cycles = 80,
       .after_phase_cycles = 50,
       .delta_phase_cycles = -30,
       .before_work_cycles = 80,
       .after_work_cycles = 50,
       .delta_work_cycles = -30,
       .before_sample_count = 1,
       .after_sample_count = 1,
       .delta_sample_count = 0,
       .before_p50_cycles = 80,
       .after_p50_cycles = 50,
       .delta_p50_cycles = -30,
       .before_p95_cycles = 80,
       .after_p95_cycles = 50,
       .delta_p95_cycles = -30,
       .before_maximum_cycles = 80,
       .after_maximum_cycles = 50,
       .delta_maximum_cycles = -30,
       .phase_change = -0.375},
  };
  // Compared one by one so SCOPED_TRACE names the failing index and PrintTo shows the whole
  // record.
  ASSERT_EQ(comparison.groups.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(comparison.groups[index], expected[index]);
  }
}

TEST(CompareQueryReports, ComparingAReportWithItselfChangesNothing) {
  // The groups are given out of name order; with every delta 0 the result falls back to name
  // order, a then b.
  const QueryReport report{
      .matched_sample_count = 3,
      .profile_span_cycles = 50,
      .groups = {{.name = "b", .phase_cycles = 20}, {.name = "a", .phase_cycles = 0}}};
  const QueryReportComparison comparison = mosa_profile::compare_query_reports(report, report);
  ASSERT_EQ(names_of(comparison), (std::vector<std::string>{"a", "b"}));
  for (const GroupComparison& group : comparison.groups) {
    EXPECT_EQ(group.presence, Presence::Both);
    EXPECT_EQ(group.delta_phase_cycles, 0);
  }
  // A before value of 0 has no relative change.
  EXPECT_FALSE(comparison.groups[0].phase_change);
  // Group b keeps 20 cycles, so its change is 20 / 20 - 1 = 0.
  EXPECT_EQ(comparison.groups[1].phase_change, 0.0);
  EXPECT_EQ(comparison.delta_profile_span_cycles, 0);
}

// Differences are clamped to plus or minus i64_max, symmetric around zero: a true difference of
// -2^63 from i64_max + 1 to 0 fits an int64 yet still comes out as -i64_max. The last case shows a
// small difference near the top of the range stays exact.
TEST(CompareQueryReports, DifferencesBeyondTheSignedRangeStopAtItsEdges) {
  const struct {
    std::uint64_t before;
    std::uint64_t after;
    std::int64_t delta;
  } cases[] = {
      {0, u64_max, i64_max},
      {u64_max, 0, -i64_max},
      {0, static_cast<std::uint64_t>(i64_max), i64_max},
      {static_cast<std::uint64_t>(i64_max) + 1, 0, -i64_max},
      {static_cast<std::uint64_t>(i64_max) + 1, 1, -i64_max},
      {static_cast<std::uint64_t>(i64_max) + 2, 1, -i64_max},
      {1, u64_max, i64_max},
      {u64_max, u64_max - 5, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    const QueryReport before{.profile_span_cycles = c.before,
                             .groups = {{.name = "g", .phase_cycles = c.before}}};
    const QueryReport after{.profile_span_cycles = c.after,
                            .groups = {{.name = "g", .phase_cycles = c.after}}};
    const QueryReportComparison comparison = mosa_profile::compare_query_reports(before, after);
    ASSERT_EQ(comparison.groups.size(), 1U);
    EXPECT_EQ(comparison.groups[0].delta_phase_cycles, c.delta);
    EXPECT_EQ(comparison.delta_profile_span_cycles, c.delta);
  }

  // Groups whose differences both stop at the edge tie, whatever their sign, and go by name.
  const QueryReport before{
      .groups = {{.name = "c", .phase_cycles = u64_max}, {.name = "b", .phase_cycles = 1}}};
  const QueryReport after{.groups = {{.name = "a", .phase_cycles = u64_max - 1},
                                     {.name = "b", .phase_cycles = u64_max},
                                     {.name = "d", .phase_cycles = 7}}};
  EXPECT_EQ(names_of(mosa_profile::compare_query_reports(before, after)),
            (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Within each side only the first group of a name counts; the later ones neither replace it nor
// make a second result group.
TEST(CompareQueryReports, RepeatedNameKeepsItsFirstGroup) {
  const QueryReport before{
      .groups = {{.name = "g", .phase_cycles = 10}, {.name = "g", .phase_cycles = 99}}};
  const QueryReport after{
      .groups = {{.name = "g", .phase_cycles = 15}, {.name = "g", .phase_cycles = 1}}};
  const QueryReportComparison comparison = mosa_profile::compare_query_reports(before, after);
  ASSERT_EQ(comparison.groups.size(), 1U);
  EXPECT_EQ(comparison.groups[0].before_phase_cycles, 10U);
  EXPECT_EQ(comparison.groups[0].after_phase_cycles, 15U);
}

// Brute force from the definitions: the groups of each side by name, plain signed subtraction
// (the values stay far from the 64-bit edges) and integer percentages.
struct RandomSide {
  // The map gives brute force its lookup by name, and report holds the same groups in shuffled
  // order for the code under test.
  std::map<std::string, GroupSummary> groups;
  QueryReport report;
};

// Each pool name is present with chance 0.6, so the two sides usually share some names and each
// has some of its own.
RandomSide random_side(std::mt19937_64& rng) {
  // Prefixes, an empty name and a byte above 0x7f test the byte order of names.
  static const std::vector<std::string> pool{"",  "a",  "ab", "abc", "b",       "ba",
                                             "c", "cd", "d",  "e",   "\xc3\xa9"};
  std::uniform_int_distribution<std::uint64_t> small(0, 12);
  std::uniform_int_distribution<std::uint32_t> cycles(0, 1000);
  std::bernoulli_distribution present(0.6);
  RandomSide side;
  for (const std::string& name : pool) {
    if (!present(rng)) continue;
    const GroupSummary group{.name = name,
                             .sample_count = small(rng),
                             .phase_cycles = small(rng),
                             .work_cycles = small(rng) * 1000,
                             .p50_cycles = cycles(rng),
                             .p95_cycles = cycles(rng),
                             .maximum_cycles = cycles(rng)};
    side.groups.emplace(name, group);
    side.report.groups.push_back(group);
  }
  // Shuffled so a correct result cannot depend on the order of the input groups.
  std::shuffle(side.report.groups.begin(), side.report.groups.end(), rng);
  side.report.matched_sample_count = small(rng);
  // The span is between 1 and 49, never 0.
  side.report.profile_span_cycles = 1 + small(rng) * 4;
  return side;
}

// A plain cast; the random values stay far below 2^63, so it never wraps.
std::int64_t signed_value(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

GroupComparison expected_group(const std::string& name, const GroupSummary* before,
                               const GroupSummary* after) {
  // A side that lacks the group leaves its optional fields empty, and value_or(0) below counts it
  // as 0 in each delta.
  GroupComparison expected{.name = name,
                           .presence = before == nullptr  ? Presence::After
                                       : after == nullptr ? Presence::Before
                                                          : Presence::Both};
  std::int64_t before_phase = 0;
  std::int64_t after_phase = 0;
  if (before != nullptr) {
    expected.before_phase_cycles = before->phase_cycles;
    expected.before_work_cycles = before->work_cycles;
    expected.before_sample_count = before->sample_count;
    expected.before_p50_cycles = before->p50_cycles;
    expected.before_p95_cycles = before->p95_cycles;
    expected.before_maximum_cycles = before->maximum_cycles;
    before_phase = signed_value(before->phase_cycles);
  }
  if (after != nullptr) {
    expected.after_phase_cycles = after->phase_cycles;
    expected.after_work_cycles = after->work_cycles;
    expected.after_sample_count = after->sample_count;
    expected.after_p50_cycles = after->p50_cycles;
    expected.after_p95_cycles = after->p95_cycles;
    expected.after_maximum_cycles = after->maximum_cycles;
    after_phase = signed_value(after->phase_cycles);
  }
  const auto value = [](const auto& side) { return signed_value(side.value_or(0)); };
  expected.delta_phase_cycles = after_phase - before_phase;
  expected.delta_work_cycles =
      value(expected.after_work_cycles) - value(expected.before_work_cycles);
  expected.delta_sample_count =
      value(expected.after_sample_count) - value(expected.before_sample_count);
  expected.delta_p50_cycles = value(expected.after_p50_cycles) - value(expected.before_p50_cycles);
  expected.delta_p95_cycles = value(expected.after_p95_cycles) - value(expected.before_p95_cycles);
  expected.delta_maximum_cycles =
      value(expected.after_maximum_cycles) - value(expected.before_maximum_cycles);
  // The relative change exists only when both sides are present and the before phase is nonzero: 4
  // to 6 gives 0.5.
  if (before != nullptr && after != nullptr && before_phase != 0) {
    expected.phase_change =
        static_cast<double>(after_phase) / static_cast<double>(before_phase) - 1.0;
  }
  return expected;
}

// Whether the group crosses a gate of `percent` percent, in exact integers.
bool expected_above(const GroupComparison& group, std::int64_t percent, std::uint64_t after_span) {
  // A group seen only before never crosses. One seen only after crosses when its phase, as a
  // percent of the after span, passes the gate: 40 of 220 is 4000 > 18 * 220 = 3960 but not > 19 *
  // 220 = 4180. One on both sides crosses when its growth over the before phase passes it,
  // strictly, so 100 to 130 fails at exactly 30. Cross-multiplying keeps all of this in integers.
  if (group.presence == Presence::Before) return false;
  if (group.presence == Presence::After) {
    return signed_value(*group.after_phase_cycles) * 100 > percent * signed_value(after_span);
  }
  const std::int64_t before = signed_value(*group.before_phase_cycles);
  // With a before phase of 0 the right side is 0, so any growth crosses and no change does not.
  return (signed_value(*group.after_phase_cycles) - before) * 100 > percent * before;
}

TEST(CompareQueryReports, AgreesWithBruteForceOnRandomReports) {
  // A fixed seed, so a failing round can be reproduced from the trace.
  std::mt19937_64 rng{20261212};
  std::uniform_int_distribution<std::int64_t> percentages(0, 150);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const RandomSide before = random_side(rng);
    const RandomSide after = random_side(rng);
    const QueryReportComparison comparison =
        mosa_profile::compare_query_reports(before.report, after.report);

    std::set<std::string> names;
    for (const auto& entry : before.groups) names.insert(entry.first);
    for (const auto& entry : after.groups) names.insert(entry.first);
    ASSERT_EQ(comparison.groups.size(), names.size());

    for (std::size_t index = 0; index < comparison.groups.size(); ++index) {
      const GroupComparison& group = comparison.groups[index];
      // erase returns 1 only the first time a name is seen, so a name not on either side or one
      // given twice fails here.
      ASSERT_EQ(names.erase(group.name), 1U) << "unexpected or repeated group " << group.name;
      const auto in_before = before.groups.find(group.name);
      const auto in_after = after.groups.find(group.name);
      EXPECT_EQ(group,
                expected_group(group.name,
                               in_before == before.groups.end() ? nullptr : &in_before->second,
                               in_after == after.groups.end() ? nullptr : &in_after->second));
      // Results run from the largest absolute phase change down, ties in ascending name order;
      // std::string's < compares bytes as unsigned char, so the name starting with 0xc3 sorts
      // after every ASCII name.
      if (index > 0) {
        const GroupComparison& previous = comparison.groups[index - 1];
        const std::int64_t previous_size = std::abs(previous.delta_phase_cycles);
        const std::int64_t size = std::abs(group.delta_phase_cycles);
        EXPECT_TRUE(previous_size > size || (previous_size == size && previous.name < group.name))
            << previous.name << " before " << group.name;
      }
      // The same percentage goes to the real gate as a double and to brute force as an integer.
      const std::int64_t percent = percentages(rng);
      EXPECT_EQ(mosa_profile::exceeds_threshold(group, static_cast<double>(percent),
                                                after.report.profile_span_cycles),
                expected_above(group, percent, after.report.profile_span_cycles))
          << group.name << " at " << percent << '%';
    }

    EXPECT_EQ(comparison.before_matched_sample_count, before.report.matched_sample_count);
    EXPECT_EQ(comparison.after_matched_sample_count, after.report.matched_sample_count);
    EXPECT_EQ(comparison.before_profile_span_cycles, before.report.profile_span_cycles);
    EXPECT_EQ(comparison.after_profile_span_cycles, after.report.profile_span_cycles);
    EXPECT_EQ(comparison.delta_profile_span_cycles,
              signed_value(after.report.profile_span_cycles) -
                  signed_value(before.report.profile_span_cycles));
  }
}

TEST(ExceedsThreshold, SeparatesGroupsOnEitherSideOfTheGate) {
  // grow: 100 -> 130, shrink: 80 -> 50, gone: 30 -> none, new: none -> 40 of a span of 220.
  const QueryReportComparison comparison = compare_two_runs();
  const auto group = [&comparison](const std::string& name) {
    return *std::find_if(comparison.groups.begin(), comparison.groups.end(),
                         [&name](const GroupComparison& entry) { return entry.name == name; });
  };
  // A group that grows from a before phase of 0, the case where a relative change does not exist.
  const GroupComparison zero_before{.name = "z",
                                    .presence = Presence::Both,
                                    .before_phase_cycles = 0,
                                    .after_phase_cycles = 5,
                                    .delta_phase_cycles = 5};
  const struct {
    GroupComparison group;
    double percent;
    bool above;
  } cases[] = {
      {group("grow"), 29.0, true},  // grew by exactly 30 %
      {group("grow"), 30.0, false},
      {group("grow"), 29.99, true},
      {group("new"), 18.0, true},  // 40 of 220 cycles is 18.18 %
      {group("new"), 19.0, false},
      {group("shrink"), 0.0, false},
      {group("gone"), 0.0, false},
      {zero_before, 1e9, true},  // growth from nothing crosses every finite gate
      {zero_before, std::nan(""), false},
  };
  // Each case gates on the after span of compare_two_runs, 220 cycles.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group.name + " at " + std::to_string(c.percent));
    EXPECT_EQ(
        mosa_profile::exceeds_threshold(c.group, c.percent, comparison.after_profile_span_cycles),
        c.above);
  }
}

CalibrationMeasurement measurement(std::string kernel,
                                   std::map<std::string, std::string> dimensions,
                                   std::uint32_t median, std::uint32_t p95, std::uint64_t samples) {
  return {.key = {.kernel = std::move(kernel), .dimensions = std::move(dimensions)},
          .samples = samples,
          .minimum_cycles = median,
          .median_cycles = median,
          .p95_cycles = p95,
          .maximum_cycles = p95};
}

TEST(CompareCalibrations, MatchesKeysInKeyOrder) {
  const CalibrationDatabase before{
      .target = "ipu21",
      .build_id = "build 1",
      .clock_hz = gigahertz,
      .measurements = {measurement("a", {}, 10, 12, 3), measurement("a", {{"n", "1"}}, 0, 0, 1),
                       measurement("b", {}, 20, 30, 4)}};
  // Out of key order on purpose: the comparison sorts by key whatever the input.
  const CalibrationDatabase after{
      .target = "ipu21",
      .build_id = "build 2",
      .clock_hz = gigahertz,
      .measurements = {measurement("\xc3\xa9", {}, 5, 6, 2),
                       measurement("a", {{"n", "2"}}, 8, 9, 1),
                       measurement("a", {{"n", "1"}}, 4, 4, 2), measurement("a", {}, 15, 18, 6)}};

  // Keys are ordered by kernel and then by dimensions: "a" with none comes before n=1, then n=2,
  // then "b", and the name starting with byte 0xc3 comes last.
  const CalibrationComparison comparison = mosa_profile::compare_calibrations(before, after);
  EXPECT_EQ(comparison.before_build_id, "build 1");
  EXPECT_EQ(comparison.after_build_id, "build 2");
  EXPECT_TRUE(comparison.target_matches);
  EXPECT_TRUE(comparison.clock_matches);

  // The "a" median goes from 10 to 15, a change of 15 / 10 - 1 = 0.5.
  const std::vector<CalibrationKeyComparison> expected{
      {.kernel = "a",
       .presence = Presence::Both,
       .before_median_cycles = 10,
       .after_median_cycles = 15,
       .before_p95_cycles = 12,
       .after_p95_cycles = 18,
       .before_samples = 3,
       .after_samples = 6,
       .median_change = 0.5},
      // A before median of 0 has no relative change.
      {.kernel = "a",
       .dimensions = {{"n", "1"}},
       .presence = Presence::Both,
       .before_median_cycles = 0,
       .after_median_cycles = 4,
       .before_p95_cycles = 0,
       .after_p95_cycles = 4,
       .before_samples = 1,
       .after_samples = 2},
      {.kernel = "a",
       .dimensions = {{"n", "2"}},
       .presence = Presence::After,
       .after_median_cycles = 8,
       .after_p95_cycles = 9,
       .after_samples = 1},
      {.kernel = "b",
       .presence = Presence::Before,
       .before_median_cycles = 20,
       .before_p95_cycles = 30,
       .before_samples = 4},
      {.kernel = "\xc3\xa9",
       .presence = Presence::After,
       .after_median_cycles = 5,
       .after_p95_cycles = 6,
       .after_samples = 2},
  };
  ASSERT_EQ(comparison.measurements.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(comparison.measurements[index], expected[index]);
  }
}

TEST(CompareCalibrations, ReportsWhetherTargetAndClockMatch) {
  // A target matches only on equal text, and a clock only on an equal rate, so 1 Hz apart is a
  // mismatch; databases without measurements compare to an empty list.
  const struct {
    const char* after_target;
    std::uint64_t after_clock_hz;
    bool target_matches;
    bool clock_matches;
  } cases[] = {
      {"ipu21", gigahertz, true, true},
      {"ipu2", gigahertz, false, true},
      {"ipu21", gigahertz + 1, true, false},
      {"", 0, false, false},
  };
  const CalibrationDatabase before{.target = "ipu21", .build_id = "1", .clock_hz = gigahertz};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_target);
    const CalibrationDatabase after{
        .target = c.after_target, .build_id = "2", .clock_hz = c.after_clock_hz};
    const CalibrationComparison comparison = mosa_profile::compare_calibrations(before, after);
    EXPECT_TRUE(comparison.measurements.empty());
    EXPECT_EQ(comparison.target_matches, c.target_matches);
    EXPECT_EQ(comparison.clock_matches, c.clock_matches);
  }
}

}  // namespace
