/*
 * Tests compare_query_report_sets, which merges groups by name over a set of runs before and a set
 * of runs after. For each group it gives the run counts on each side, the minimum, lower median
 * and maximum of phase and work cycles, signed median deltas and relative median changes; it also
 * gives each side's median profile span. A worked example and edge cases fix exact values. A
 * brute-force oracle restates the whole rule and is compared on random sets, also with the before
 * runs reversed. The gate tests check exceeds_threshold on fixed cases, and check that one-run
 * sets gate exactly as compare_query_reports does on the same pair.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/query_set_comparison.hpp>

namespace mosa_profile {

// Readable failures for whole-record comparisons.
void PrintTo(const GroupSetComparison& group, std::ostream* out) {
  // An absent optional prints as "-", so an unset figure is told apart from 0. gtest finds this
  // PrintTo by argument-dependent lookup in mosa_profile.
  const auto text = [](const auto& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  *out << '{' << group.name << ' ' << presence_name(group.presence) << " runs " << group.before_runs
       << '/' << group.after_runs << " phase " << text(group.before_minimum_phase_cycles) << ' '
       << text(group.before_median_phase_cycles) << ' ' << text(group.before_maximum_phase_cycles)
       << " / " << text(group.after_minimum_phase_cycles) << ' '
       << text(group.after_median_phase_cycles) << ' ' << text(group.after_maximum_phase_cycles)
       << " delta " << group.delta_median_phase_cycles << " change "
       << text(group.median_phase_change) << " work " << text(group.before_minimum_work_cycles)
       << ' ' << text(group.before_median_work_cycles) << ' '
       << text(group.before_maximum_work_cycles) << " / " << text(group.after_minimum_work_cycles)
       << ' ' << text(group.after_median_work_cycles) << ' '
       << text(group.after_maximum_work_cycles) << " delta " << group.delta_median_work_cycles
       << " change " << text(group.median_work_change) << '}';
}

namespace {

using Phases = std::vector<std::pair<std::string, std::uint64_t>>;

// A report whose groups have these names and phase cycles, work cycles three times as many.
QueryReport report(const Phases& phases, std::uint64_t span = 1000) {
  // Work cycles are three times phase cycles, so every work figure follows from its phase figure:
  // a phase median of 100 gives a work median of 300.
  QueryReport result{.profile_span_cycles = span};
  for (const auto& [name, cycles] : phases) {
    result.groups.push_back({.name = name, .phase_cycles = cycles, .work_cycles = 3 * cycles});
  }
  return result;
}

TEST(QueryReportSetComparison, WorkedExample) {
  // For a, the before phases 100, 120, 90 sort to 90, 100, 120, and index (3 - 1) * 50 / 100 = 1
  // gives a median of 100. The after phases 150, 130 sort to 130, 150, and index 0 gives 130, so
  // the delta is 30. b has before phases 10 and 30, median 10 and delta -10; c appears only after,
  // at 20. The groups order by size of delta: a (30), c (20), b (10). The second before run uses
  // the default span of 1000.
  const std::vector<QueryReport> before{report({{"a", 100}, {"b", 10}}, 500), report({{"a", 120}}),
                                        report({{"a", 90}, {"b", 30}}, 700)};
  const std::vector<QueryReport> after{report({{"a", 150}}, 900), report({{"a", 130}, {"c", 20}})};
  const auto compared = compare_query_report_sets(before, after);

  std::vector<std::string> names;
  for (const auto& group : compared.groups) names.push_back(group.name);
  ASSERT_EQ(names, (std::vector<std::string>{"a", "c", "b"}));
  const GroupSetComparison a{.name = "a",
                             .presence = Presence::Both,
                             .before_runs = 3,
                             .after_runs = 2,
                             .before_minimum_phase_cycles = 90,
                             .before_median_phase_cycles = 100,
                             .before_maximum_phase_cycles = 120,
                             .after_minimum_phase_cycles = 130,
                             .after_median_phase_cycles = 130,
                             .after_maximum_phase_cycles = 150,
                             .delta_median_phase_cycles = 30,
                             .median_phase_change = 130.0 / 100.0 - 1.0,
                             .before_minimum_work_cycles = 270,
                             .before_median_work_cycles = 300,
                             .before_maximum_work_cycles = 360,
                             .after_minimum_work_cycles = 390,
                             .after_median_work_cycles = 390,
                             .after_maximum_work_cycles = 450,
                             .delta_median_work_cycles = 90,
                             .median_work_change = 390.0 / 300.0 - 1.0};
  EXPECT_EQ(compared.groups[0], a);
  const auto& c = compared.groups[1];
  EXPECT_EQ(c.presence, Presence::After);
  EXPECT_EQ(std::make_pair(c.before_runs, c.after_runs),
            std::make_pair(std::size_t{0}, std::size_t{1}));
  EXPECT_EQ(c.before_median_phase_cycles, std::nullopt);
  EXPECT_EQ(c.after_median_phase_cycles, 20U);
  EXPECT_EQ(c.delta_median_phase_cycles, 20);
  EXPECT_EQ(c.median_phase_change, std::nullopt);
  const auto& b = compared.groups[2];
  EXPECT_EQ(b.presence, Presence::Before);
  EXPECT_EQ(b.before_runs, 2U);
  EXPECT_EQ(b.before_minimum_phase_cycles, 10U);
  EXPECT_EQ(b.before_median_phase_cycles, 10U);
  EXPECT_EQ(b.before_maximum_phase_cycles, 30U);
  EXPECT_EQ(b.after_maximum_work_cycles, std::nullopt);
  EXPECT_EQ(b.delta_median_phase_cycles, -10);
  EXPECT_EQ(b.delta_median_work_cycles, -30);

  EXPECT_EQ(compared.before_runs, 3U);
  EXPECT_EQ(compared.after_runs, 2U);
  EXPECT_EQ(compared.before_median_profile_span_cycles, 700U);  // of 500, 700, 1000
  EXPECT_EQ(compared.after_median_profile_span_cycles, 900U);   // of 900, 1000
  EXPECT_EQ(compared.delta_median_profile_span_cycles, 200);
}

// Only the first group named a in a report counts, so this is one run with phase 10. The groups at
// 500 and 700 are ignored, not taken as more runs.
TEST(QueryReportSetComparison, ARepeatedNameCountsItsFirstGroupOncePerRun) {
  const std::vector<QueryReport> before{report({{"a", 10}, {"a", 500}, {"a", 700}})};
  const auto compared = compare_query_report_sets(before, {});
  ASSERT_EQ(compared.groups.size(), 1U);
  EXPECT_EQ(compared.groups[0].before_runs, 1U);
  EXPECT_EQ(compared.groups[0].before_maximum_phase_cycles, 10U);
}

// Reports without groups still count as runs and supply spans. The lower median of 40 and 60 is
// index 0, which is 40. An empty after side gives span 0 and a delta of -40.
TEST(QueryReportSetComparison, EmptySetsAndReportsWithoutGroups) {
  EXPECT_EQ(compare_query_report_sets({}, {}), QueryReportSetComparison{});
  const std::vector<QueryReport> empty_reports{report({}, 40), report({}, 60)};
  const auto compared = compare_query_report_sets(empty_reports, {});
  EXPECT_TRUE(compared.groups.empty());
  EXPECT_EQ(compared.before_runs, 2U);
  EXPECT_EQ(compared.before_median_profile_span_cycles, 40U);
  EXPECT_EQ(compared.after_median_profile_span_cycles, 0U);
  EXPECT_EQ(compared.delta_median_profile_span_cycles, -40);
}

// Deltas are clamped to plus or minus 2^63 - 1. down goes from 2^64 - 1 to 0, with change -1.0. up
// starts from 0, so it has no change. down and up tie in size and are ordered by name.
TEST(QueryReportSetComparison, DeltasStopAtTheSignedRange) {
  constexpr auto top = std::numeric_limits<std::uint64_t>::max();
  constexpr auto limit = std::numeric_limits<std::int64_t>::max();
  const std::vector<QueryReport> before{report({{"up", 0}, {"down", top}, {"same", top}})};
  const std::vector<QueryReport> after{report({{"up", top}, {"down", 0}, {"same", top}})};
  const auto compared = compare_query_report_sets(before, after);
  ASSERT_EQ(compared.groups.size(), 3U);
  // Equal magnitudes order by name.
  EXPECT_EQ(compared.groups[0].name, "down");
  EXPECT_EQ(compared.groups[0].delta_median_phase_cycles, -limit);
  EXPECT_EQ(compared.groups[0].median_phase_change, -1.0);
  EXPECT_EQ(compared.groups[1].name, "up");
  EXPECT_EQ(compared.groups[1].delta_median_phase_cycles, limit);
  EXPECT_EQ(compared.groups[1].median_phase_change, std::nullopt);  // from 0
  EXPECT_EQ(compared.groups[2].name, "same");
  EXPECT_EQ(compared.groups[2].median_phase_change, 0.0);
}

// --- brute-force oracle
// ---------------------------------------------------------------------------

// The element at floor((n - 1) * 50 / 100) of the ascending values, by definition.
std::optional<std::uint64_t> lower_median(std::vector<std::uint64_t> values) {
  if (values.empty()) return std::nullopt;
  // values is taken by value, so sorting leaves the caller's list alone. Example: 9, 3, 8, 5 sorts
  // to 3, 5, 8, 9, and index 3 * 50 / 100 = 1 gives 5, the lower middle value.
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) * 50 / 100];
}

std::optional<std::uint64_t> smallest(const std::vector<std::uint64_t>& values) {
  if (values.empty()) return std::nullopt;
  return *std::min_element(values.begin(), values.end());
}

std::optional<std::uint64_t> largest(const std::vector<std::uint64_t>& values) {
  if (values.empty()) return std::nullopt;
  return *std::max_element(values.begin(), values.end());
}

// The first group of `name` in `report`, or null.
const GroupSummary* first_group(const QueryReport& report, const std::string& name) {
  for (const GroupSummary& group : report.groups) {
    // Returns at the first match, so later groups with the same name never count.
    if (group.name == name) return &group;
  }
  return nullptr;
}

// An absent side counts as 0, so a group on one side only has a delta equal to the other side's
// median, or to its negative: c gives 20 and b gives -10 in the worked example.
std::int64_t signed_difference(std::optional<std::uint64_t> before,
                               std::optional<std::uint64_t> after) {
  // The oracle's values stay below 2^40, far from the clamp.
  return static_cast<std::int64_t>(after.value_or(0)) -
         static_cast<std::int64_t>(before.value_or(0));
}

std::optional<double> change(std::optional<std::uint64_t> before,
                             std::optional<std::uint64_t> after) {
  // No change when either side is missing or the before median is 0, since the ratio would divide
  // by zero.
  if (!before || !after || *before == 0) return std::nullopt;
  return static_cast<double>(*after) / static_cast<double>(*before) - 1.0;
}

QueryReportSetComparison oracle(const std::vector<QueryReport>& before,
                                const std::vector<QueryReport>& after) {
  // std::set gives the names sorted. The stable sort below keeps that order among equal
  // magnitudes, which is the tie rule the tests expect.
  std::set<std::string> names;
  for (const auto* set : {&before, &after}) {
    for (const QueryReport& run : *set) {
      for (const GroupSummary& group : run.groups) names.insert(group.name);
    }
  }
  QueryReportSetComparison result{.before_runs = before.size(), .after_runs = after.size()};
  for (const std::string& name : names) {
    // Index 0 holds the before side and index 1 the after side.
    std::vector<std::uint64_t> phase[2];
    std::vector<std::uint64_t> work[2];
    for (int side = 0; side < 2; ++side) {
      for (const QueryReport& run : side == 0 ? before : after) {
        if (const GroupSummary* group = first_group(run, name)) {
          phase[side].push_back(group->phase_cycles);
          work[side].push_back(group->work_cycles);
        }
      }
    }
    // Each name came from some group, so at least one side has runs. An empty before side means
    // After, an empty after side means Before, and anything else means Both.
    GroupSetComparison group{.name = name,
                             .presence = phase[0].empty()   ? Presence::After
                                         : phase[1].empty() ? Presence::Before
                                                            : Presence::Both,
                             .before_runs = phase[0].size(),
                             .after_runs = phase[1].size(),
                             .before_minimum_phase_cycles = smallest(phase[0]),
                             .before_median_phase_cycles = lower_median(phase[0]),
                             .before_maximum_phase_cycles = largest(phase[0]),
                             .after_minimum_phase_cycles = smallest(phase[1]),
                             .after_median_phase_cycles = lower_median(phase[1]),
                             .after_maximum_phase_cycles = largest(phase[1]),
                             .before_minimum_work_cycles = smallest(work[0]),
                             .before_median_work_cycles = lower_median(work[0]),
                             .before_maximum_work_cycles = largest(work[0]),
                             .after_minimum_work_cycles = smallest(work[1]),
                             .after_median_work_cycles = lower_median(work[1]),
                             .after_maximum_work_cycles = largest(work[1])};
    group.delta_median_phase_cycles =
        signed_difference(group.before_median_phase_cycles, group.after_median_phase_cycles);
    group.median_phase_change =
        change(group.before_median_phase_cycles, group.after_median_phase_cycles);
    group.delta_median_work_cycles =
        signed_difference(group.before_median_work_cycles, group.after_median_work_cycles);
    group.median_work_change =
        change(group.before_median_work_cycles, group.after_median_work_cycles);
    result.groups.push_back(group);
  }
  // Descending by absolute phase delta. Stable, so ties keep the name order above.
  std::stable_sort(result.groups.begin(), result.groups.end(),
                   [](const GroupSetComparison& left, const GroupSetComparison& right) {
                     return std::llabs(left.delta_median_phase_cycles) >
                            std::llabs(right.delta_median_phase_cycles);
                   });
  std::vector<std::uint64_t> spans[2];
  for (const QueryReport& run : before) spans[0].push_back(run.profile_span_cycles);
  for (const QueryReport& run : after) spans[1].push_back(run.profile_span_cycles);
  // A side with no runs gets span 0.
  result.before_median_profile_span_cycles = lower_median(spans[0]).value_or(0);
  result.after_median_profile_span_cycles = lower_median(spans[1]).value_or(0);
  result.delta_median_profile_span_cycles = signed_difference(
      result.before_median_profile_span_cycles, result.after_median_profile_span_cycles);
  return result;
}

// 0 to 6 runs, each with 0 to 8 groups named k0 to k11. Names repeat within a run, and some sets
// are empty. Values range up to 20 or up to 2^40, with even odds.
std::vector<QueryReport> random_set(std::mt19937_64& rng) {
  const auto pick = [&rng](std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
  };
  // Names with shared prefixes ("k1", "k10") and repeats within a report; small values make
  // equal medians and equal deltas common, so the order by name is exercised.
  const std::uint64_t range = pick(0, 1) == 0 ? 20 : (std::uint64_t{1} << 40U);
  std::vector<QueryReport> runs(pick(0, 6));
  for (QueryReport& run : runs) {
    run.profile_span_cycles = pick(0, range);
    for (std::uint64_t g = pick(0, 8); g > 0; --g) {
      run.groups.push_back({.name = "k" + std::to_string(pick(0, 11)),
                            .phase_cycles = pick(0, range),
                            .work_cycles = pick(0, range)});
    }
  }
  return runs;
}

TEST(QueryReportSetComparison, MatchesBruteForceOracle) {
  // 2000 random pairs of sets, each checked against the oracle as given and with the before runs
  // reversed.
  std::mt19937_64 rng{20261213};
  for (int n = 0; n < 2000; ++n) {
    const auto before = random_set(rng);
    const auto after = random_set(rng);
    const auto expected = oracle(before, after);
    // Within one magnitude the oracle keeps name order (its names come sorted from a set).
    ASSERT_EQ(compare_query_report_sets(before, after), expected) << "case " << n;
    // Reversing the before runs must not change the result: minima, medians and maxima ignore run
    // order, and first_group works within one run.
    auto reversed = before;
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_EQ(compare_query_report_sets(reversed, after), expected) << "case " << n;
  }
}

// --- the gate ------------------------------------------------------------------------------------

TEST(QueryReportSetComparison, GateFollowsTheRuleOfTwoRuns) {
  // Each case lists presence, before and after medians, percent, after span and the expected gate.
  // With both sides present, a rise must exceed percent of the before median: 110 from 100 is
  // exactly 10% and fails, while 111 passes. A fall fails, a rise from 0 passes at any percent,
  // and a NaN percent fails. A group seen only after must exceed percent of the after span: 50 of
  // 1000 is exactly 5% and fails, while 51 passes. A group seen only before fails.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Presence presence;
    std::optional<std::uint64_t> before_median;
    std::optional<std::uint64_t> after_median;
    double percent;
    std::uint64_t after_span;
    bool expected;
  } cases[] = {
      {Presence::Both, 100, 110, 10, 0, false},  // exactly the gate
      {Presence::Both, 100, 111, 10, 0, true},
      {Presence::Both, 100, 50, 0, 0, false},  // shrank
      {Presence::Both, 0, 1, 1e300, 0, true},  // from 0
      {Presence::Both, 100, 200, nan, 0, false},
      {Presence::After, std::nullopt, 50, 5, 1000, false},  // exactly 5% of the span
      {Presence::After, std::nullopt, 51, 5, 1000, true},
      {Presence::Before, 1000, std::nullopt, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << presence_name(c.presence) << ' ' << c.percent);
    GroupSetComparison group{.presence = c.presence,
                             .before_median_phase_cycles = c.before_median,
                             .after_median_phase_cycles = c.after_median};
    // The group is built by hand, so its delta is computed here as the oracle computes it.
    group.delta_median_phase_cycles = static_cast<std::int64_t>(c.after_median.value_or(0)) -
                                      static_cast<std::int64_t>(c.before_median.value_or(0));
    EXPECT_EQ(exceeds_threshold(group, c.percent, c.after_span), c.expected);
    // The same case as a pair comparison must give the same gate result.
    const GroupComparison pair{.presence = c.presence,
                               .before_phase_cycles = c.before_median,
                               .after_phase_cycles = c.after_median,
                               .delta_phase_cycles = group.delta_median_phase_cycles};
    EXPECT_EQ(exceeds_threshold(pair, c.percent, c.after_span), c.expected);
  }
}

// With one run per side every median is that run's value. The set comparison and the pair
// comparison must then list the same groups in the same order, with the same changes, and gate
// alike.
TEST(QueryReportSetComparison, GateOfOneRunPerSetIsTheGateOfTwoRuns) {
  std::mt19937_64 rng{7};
  for (int n = 0; n < 500; ++n) {
    auto before = random_set(rng);
    auto after = random_set(rng);
    // resize(1) trims longer sets and gives an empty set one default report with no groups, so
    // each side has exactly one run.
    before.resize(1);
    after.resize(1);
    const auto sets = compare_query_report_sets(before, after);
    const auto pair = compare_query_reports(before[0], after[0]);
    ASSERT_EQ(sets.groups.size(), pair.groups.size()) << "case " << n;
    // Percents cycle through 0 to 39 across cases.
    const double percent = static_cast<double>(n % 40);
    for (std::size_t g = 0; g < sets.groups.size(); ++g) {
      ASSERT_EQ(sets.groups[g].name, pair.groups[g].name) << "case " << n;
      ASSERT_EQ(sets.groups[g].median_phase_change, pair.groups[g].phase_change) << "case " << n;
      ASSERT_EQ(exceeds_threshold(sets.groups[g], percent, sets.after_median_profile_span_cycles),
                exceeds_threshold(pair.groups[g], percent, pair.after_profile_span_cycles))
          << "case " << n;
    }
  }
}

}  // namespace
}  // namespace mosa_profile
