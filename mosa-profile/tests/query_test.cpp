/*
 * Tests mosa_profile::query and mosa_profile::compare_groups. The query lays each tile's cycle
 * samples on one time line, filters them by a Query, merges them into named groups with summary
 * figures and lists the longest samples; compare_groups orders those groups. Small hand-built
 * profiles pin down single rules such as the entry crop, counter wraps, zero-length samples, work
 * estimates, limits and sort order. A brute-force oracle rebuilds the whole report from the
 * definitions, one small function per rule joined by oracle_query, and random profiles and queries
 * from fixed seeds are checked field by field against it through expect_same_report. Further
 * randomized tests compare the modular and unwrapped time lines with each other, and the listing
 * with a plain stable sort.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/step_classification.hpp>

#include "checks.hpp"

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileMetadata;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_package::TileProfile;
using mosa_profile::GroupBy;
using mosa_profile::GroupSummary;
using mosa_profile::Query;
using mosa_profile::QueryReport;
using mosa_profile::SampleRecord;
using mosa_profile::SortBy;
using mosa_profile::StepKind;
using mosa_profile::TimeLine;
using mosa_profile::tests::sample;

// At one billion cycles per second, one cycle is a nanosecond, so a million cycles make one
// millisecond in the *_ms fields.
constexpr std::uint64_t gigahertz = 1'000'000'000;

// Builds a Compute sample of the given phase covering [start, end) on the raw 32-bit counter, with
// kernel "k" unless another is given.
CycleSample compute(std::uint32_t phase, std::uint32_t start, std::uint32_t end,
                    std::string_view kernel = "k") {
  return sample(phase, ProfileStepKind::Compute, kernel, start, end);
}

// Returns a copy with usefulCycles and physicalWorkCycles appended as text. These are the entries
// the work estimates read. Appending keeps any metadata the sample already carries in front of
// them, which is why they sit at index 1 and 2 in ReportOutlivesItsProfile.
CycleSample with_work(CycleSample sample, const char* useful, const char* physical) {
  sample.step.metadata.push_back({"usefulCycles", useful});
  sample.step.metadata.push_back({"physicalWorkCycles", physical});
  return sample;
}

// (tile, offset, duration, phase) of every listed sample, in listing order.
using Placed = std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t>;

// Reduces each listed sample to the fields that fix its place, so one EXPECT_EQ checks both the
// positions and the listing order.
std::vector<Placed> placed(const QueryReport& report) {
  std::vector<Placed> result;
  for (const SampleRecord& record : report.samples) {
    result.emplace_back(record.physical_tile, record.offset, record.duration, record.phase);
  }
  return result;
}

// Names in report order, which is the sorted and limited order, so comparing them checks sorting
// and limits together.
std::vector<std::string> group_names(const QueryReport& report) {
  std::vector<std::string> names;
  for (const GroupSummary& group : report.groups) names.push_back(group.name);
  return names;
}

// On a missing name it records a non-fatal failure and returns a static default summary. The
// caller's later expectations then fail on its zero fields instead of dereferencing end().
const GroupSummary& group_named(const QueryReport& report, const std::string& name) {
  const auto found =
      std::find_if(report.groups.begin(), report.groups.end(),
                   [&name](const GroupSummary& group) { return group.name == name; });
  if (found == report.groups.end()) {
    ADD_FAILURE() << "no group " << name;
    static const GroupSummary none;
    return none;
  }
  return *found;
}

// A default Query groups by kernel, sorts by phase cycles, sets no filter or group limit, and
// lists no samples, because a sample_limit of 0 gives an empty listing.
TEST(QueryModel, DefaultsGroupByKernelSortByPhaseCyclesAndListNothing) {
  const Query query;
  EXPECT_EQ(query.group_by, GroupBy::Kernel);
  EXPECT_EQ(query.sort_by, SortBy::PhaseCycles);
  EXPECT_FALSE(query.kind || query.kernel || query.operation_contains || query.metadata_key ||
               query.at_offset || query.limit);
  EXPECT_TRUE(query.tiles.empty() && query.phases.empty() && query.metadata.empty());
  EXPECT_FALSE(query.shared_clock);
  EXPECT_EQ(query.sample_limit, 0U);
}

// Tiles entering at 100 and 120, each followed by a sample from 150 to 160.
ProfileReport skewed_entry() {
  // Entries at 100 and 120 give a base of 100 and, without a shared clock, a crop of 20 cycles.
  return {.clock_hz = gigahertz,
          .tiles = {{.physical_tile = 0, .samples = {compute(0, 100, 150), compute(1, 150, 160)}},
                    {.physical_tile = 1, .samples = {compute(0, 120, 150), compute(1, 150, 160)}}}};
}

TEST(Query, CropsTheInitialEntrySpanUnlessTheClockIsShared) {
  const ProfileReport profile = skewed_entry();

  // Crop 20: tile 0's 100..150 sits at raw 0..50 and is cut to 0..30, tile 1's 120..150 sits at
  // 20..50 and becomes 0..30, and both second samples move from raw 50 to 30. The span is 60 - 20
  // = 40.
  const QueryReport cropped = mosa_profile::query(profile, {.sample_limit = 10});
  // Equal 30-cycle durations list tile 0 before tile 1, and the 10-cycle samples follow in the
  // same tile order.
  EXPECT_EQ(placed(cropped),
            (std::vector<Placed>{{0, 0, 30, 0}, {1, 0, 30, 0}, {0, 30, 10, 1}, {1, 30, 10, 1}}));
  EXPECT_EQ(cropped.profile_span_cycles, 40U);

  // Sharing the clock removes the crop, so tile 1 keeps its 20-cycle late entry and the span is
  // 160 - 100 = 60.
  const QueryReport shared =
      mosa_profile::query(profile, {.shared_clock = true, .sample_limit = 10});
  EXPECT_EQ(placed(shared),
            (std::vector<Placed>{{0, 0, 50, 0}, {1, 20, 30, 0}, {0, 50, 10, 1}, {1, 50, 10, 1}}));
  EXPECT_EQ(shared.profile_span_cycles, 60U);
}

TEST(Query, ZeroLengthSamplesCountOnlyInTheProfile) {
  // Tile 0's first sample ends where tile 1 enters, and tile 1's last sample has no length.
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0, .samples = {compute(0, 100, 120), compute(1, 120, 130)}},
                {.physical_tile = 1, .samples = {compute(1, 120, 125), compute(2, 400, 400)}}}};
  const Query by_operation{.group_by = GroupBy::Operation, .sample_limit = 10};

  // Crop 20: tile 0's 100..120 becomes 0..0 and drops out, and 120..130 becomes 0..10. Tile 1's
  // 120..125 becomes 0..5 and 400..400 becomes 280..280. All four samples are walked, but only the
  // two of operation 1 match.
  const QueryReport cropped = mosa_profile::query(profile, by_operation);
  EXPECT_EQ(cropped.sample_count, 4U);
  EXPECT_EQ(cropped.matched_sample_count, 2U);
  EXPECT_EQ(group_names(cropped), std::vector<std::string>{"operation 1"});
  EXPECT_EQ(placed(cropped), (std::vector<Placed>{{0, 0, 10, 1}, {1, 0, 5, 1}}));
  // The empty sample still ends the time line.
  EXPECT_EQ(cropped.profile_span_cycles, 280U);

  Query shared = by_operation;
  shared.shared_clock = true;
  // With no crop, tile 0's first sample keeps its 20 cycles, so operation 0 appears and the span
  // grows to 400 - 100 = 300.
  const QueryReport uncropped = mosa_profile::query(profile, shared);
  EXPECT_EQ(uncropped.matched_sample_count, 3U);
  EXPECT_EQ(group_names(uncropped), (std::vector<std::string>{"operation 0", "operation 1"}));
  EXPECT_EQ(uncropped.profile_span_cycles, 300U);

  Query at_the_empty_sample = by_operation;
  // The point 280 is where the empty sample starts, but a sample covers only [offset, offset +
  // duration), which is empty here, and no other sample reaches 280.
  at_the_empty_sample.at_offset = 280;
  EXPECT_EQ(mosa_profile::query(profile, at_the_empty_sample).matched_sample_count, 0U);
}

// A sample shortened by the crop keeps its remaining cycles in work_cycles, but adds nothing to
// useful_cycles or estimated_work_cycles, so every ratio built on them is absent.
TEST(Query, WorkEstimatesCountOnlyForSamplesTheCropLeftWhole) {
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0, .samples = {with_work(compute(0, 100, 150), "10", "20")}},
                {.physical_tile = 1, .samples = {with_work(compute(0, 120, 150), "10", "20")}}}};

  // Grouped by tile with crop 20: tile 0's 50-cycle sample is trimmed to 30, while tile 1's
  // 30-cycle sample lies wholly after the crop and stays whole.
  const QueryReport cropped = mosa_profile::query(profile, {.group_by = GroupBy::Tile});
  const GroupSummary& trimmed = group_named(cropped, "tile 0");
  EXPECT_EQ(trimmed.work_cycles, 30U);
  EXPECT_EQ(trimmed.useful_cycles, 0.0);
  EXPECT_EQ(trimmed.estimated_work_cycles, 0U);
  EXPECT_EQ(trimmed.useful_utilization, std::nullopt);
  EXPECT_EQ(trimmed.work_lane_occupancy, std::nullopt);
  EXPECT_EQ(trimmed.device_useful_utilization, std::nullopt);
  const GroupSummary& whole = group_named(cropped, "tile 1");
  // Tile 1 has useful 10 over 30 estimated cycles. Occupancy is useful over physical, 10 / 20 =
  // 0.5. The device figure divides useful by phase cycles times the two tiles of the profile.
  EXPECT_EQ(whole.useful_cycles, 10.0);
  EXPECT_EQ(whole.estimated_work_cycles, 30U);
  EXPECT_EQ(whole.useful_utilization, 10.0 / 30.0);
  EXPECT_EQ(whole.work_lane_occupancy, 0.5);
  EXPECT_EQ(whole.device_useful_utilization, 10.0 / (30.0 * 2.0));

  // With the shared clock nothing is trimmed, so tile 0's full 50 cycles count as estimated work
  // and its utilisation becomes 10 / 50.
  const QueryReport shared =
      mosa_profile::query(profile, {.group_by = GroupBy::Tile, .shared_clock = true});
  EXPECT_EQ(group_named(shared, "tile 0").estimated_work_cycles, 50U);
  EXPECT_EQ(group_named(shared, "tile 0").useful_utilization, 10.0 / 50.0);
}

// Each case puts one 100-cycle sample on tile 0 and checks which ratios appear. Utilisation needs
// estimated cycles, occupancy needs a positive physical figure, and the device figure divides
// useful by phase cycles times all four tiles, as in 30 / (100 * 4) = 0.075.
TEST(Query, UtilisationFiguresAreAbsentWhenTheirDivisorIsZero) {
  const struct {
    const char* label;
    std::optional<std::pair<const char*, const char*>> work;
    double useful;
    std::uint64_t estimated;
    std::optional<double> utilization;
    std::optional<double> occupancy;
    std::optional<double> device;
  } cases[] = {
      {"useful 30 of physical 60", {{"30", "60"}}, 30.0, 100, 0.3, 0.5, 0.075},
      {"both zero", {{"0", "0"}}, 0.0, 100, 0.0, std::nullopt, 0.0},
      {"no useful work", {{"0", "10"}}, 0.0, 100, 0.0, 0.0, 0.0},
      {"physical below useful", {{"50", "40"}}, 0.0, 0, std::nullopt, std::nullopt, std::nullopt},
      {"no estimate", std::nullopt, 0.0, 0, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CycleSample only = compute(0, 1000, 1100);
    // With both figures zero, occupancy is absent because physical is 0, while utilisation is 0 /
    // 100. The last two cases expect useful_work to give nothing, so estimated stays 0 and all
    // three ratios are absent.
    if (c.work) only = with_work(only, c.work->first, c.work->second);
    // Four tiles in the profile, one of them with samples: the device figure divides by four.
    const ProfileReport profile{.clock_hz = gigahertz,
                                .tiles = {{.physical_tile = 0, .samples = {only}},
                                          {.physical_tile = 1},
                                          {.physical_tile = 2},
                                          {.physical_tile = 3}}};
    // The empty query groups by kernel, so the single sample forms the one group "k".
    const QueryReport report = mosa_profile::query(profile, {});
    ASSERT_EQ(report.groups.size(), 1U);
    const GroupSummary& group = report.groups[0];
    EXPECT_EQ(group.work_cycles, 100U);
    EXPECT_EQ(group.useful_cycles, c.useful);
    EXPECT_EQ(group.estimated_work_cycles, c.estimated);
    EXPECT_EQ(group.useful_utilization, c.utilization);
    EXPECT_EQ(group.work_lane_occupancy, c.occupancy);
    EXPECT_EQ(group.device_useful_utilization, c.device);
  }
}

TEST(Query, SummarisesParallelAndSequentialSamples) {
  const ProfileReport profile{
      .clock_hz = 2'000'000'000,
      .tiles = {{.physical_tile = 4, .samples = {compute(0, 0, 10), compute(0, 10, 20)}},
                {.physical_tile = 5, .samples = {compute(0, 0, 8), compute(0, 8, 16)}}}};
  const QueryReport report = mosa_profile::query(profile, {});
  ASSERT_EQ(report.groups.size(), 1U);
  const GroupSummary& group = report.groups[0];
  EXPECT_EQ(group.name, "k");
  EXPECT_TRUE(group.dimensions.empty());
  EXPECT_EQ(group.sample_count, 4U);
  EXPECT_EQ(group.tile_count, 2U);
  EXPECT_EQ(group.phase_count, 1U);
  // Phase cycles count the union of busy cycles, 0..20. Work adds every duration, 10 + 10 + 8 + 8
  // = 36, which gives 36 / 20 = 1.8 active tiles and a mean of 36 / 4 = 9. At 2 GHz, 20 cycles are
  // 0.00001 ms.
  EXPECT_EQ(group.phase_cycles, 20U);
  EXPECT_EQ(group.phase_ms, 20.0 * 1000.0 / 2e9);
  EXPECT_EQ(group.work_cycles, 36U);
  EXPECT_EQ(group.average_active_tiles, 1.8);
  EXPECT_EQ(group.mean_cycles, 9.0);
  // The sorted durations are 8, 8, 10, 10. p50 takes index (4 - 1) * 50 / 100 = 1, giving 8, and
  // p95 takes index 285 / 100 = 2, giving 10.
  EXPECT_EQ(group.p50_cycles, 8U);
  EXPECT_EQ(group.p95_cycles, 10U);
  EXPECT_EQ(group.maximum_cycles, 10U);
  EXPECT_EQ(group.first_offset, 0U);
  EXPECT_EQ(group.last_offset, 20U);
  EXPECT_EQ(report.profile_span_ms, 20.0 * 1000.0 / 2e9);
}

TEST(Query, PlacesSamplesAcrossACounterWrap) {
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0, .samples = {compute(0, 4294967291U, 5), compute(1, 5, 15)}}}};
  // The first sample starts 5 cycles before the 32-bit counter wraps and ends at 5, so its length
  // is 10 modulo 2^32. The next sample, starting at 5, therefore sits at offset 10, and the span
  // is 20.
  const QueryReport report = mosa_profile::query(profile, {.sample_limit = 5});
  EXPECT_EQ(placed(report), (std::vector<Placed>{{0, 0, 10, 0}, {0, 10, 10, 1}}));
  EXPECT_EQ(report.profile_span_cycles, 20U);
  ASSERT_EQ(report.groups.size(), 1U);
  EXPECT_EQ(report.groups[0].phase_cycles, 20U);
}

TEST(Query, ProfilesWithoutSamplesGiveAnEmptyReport) {
  const struct {
    const char* label;
    ProfileReport profile;
  } cases[] = {
      {"no tiles", {.clock_hz = gigahertz}},
      {"no clock", {.clock_hz = 0, .tiles = {{.physical_tile = 3}}}},
      {"tiles without samples", {.clock_hz = gigahertz, .tiles = {{.physical_tile = 1}, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Zero clock, no tiles and tiles without samples all give zero counts and span and no groups
    // or listing, even with a point and a shared clock. Clock, tile count and at_offset are still
    // echoed from the input.
    const QueryReport report =
        mosa_profile::query(c.profile, {.at_offset = 0, .shared_clock = true, .sample_limit = 3});
    EXPECT_EQ(report.clock_hz, c.profile.clock_hz);
    EXPECT_EQ(report.tile_count, c.profile.tiles.size());
    EXPECT_EQ(report.sample_count, 0U);
    EXPECT_EQ(report.matched_sample_count, 0U);
    EXPECT_EQ(report.profile_span_cycles, 0U);
    EXPECT_EQ(report.profile_span_ms, 0.0);
    EXPECT_EQ(report.at_offset, std::optional<std::uint64_t>{0});
    EXPECT_TRUE(report.groups.empty());
    EXPECT_TRUE(report.samples.empty());
  }
}

TEST(Query, LimitsApplyAfterSorting) {
  // Kernels a, b, c with 5, 30 and 20 phase cycles.
  const ProfileReport profile{.clock_hz = gigahertz,
                              .tiles = {{.physical_tile = 0,
                                         .samples = {compute(0, 0, 5, "a"), compute(1, 5, 35, "b"),
                                                     compute(2, 35, 55, "c")}}}};
  const struct {
    std::optional<std::size_t> limit;
    std::vector<std::string> names;
  } group_cases[] = {
      {std::nullopt, {"b", "c", "a"}}, {0, {}}, {1, {"b"}}, {2, {"b", "c"}}, {9, {"b", "c", "a"}}};
  for (const auto& c : group_cases) {
    SCOPED_TRACE(c.limit.value_or(999));
    // The group limit cuts the list after sorting by phase cycles, so limit 1 keeps b (30), not a,
    // which is walked first. A limit past the group count, or no limit, keeps all three.
    const QueryReport report = mosa_profile::query(profile, {.limit = c.limit});
    EXPECT_EQ(group_names(report), c.names);
    EXPECT_TRUE(report.samples.empty());
  }
  const struct {
    std::size_t sample_limit;
    std::vector<std::uint32_t> phases;
  } sample_cases[] = {{0, {}}, {1, {1}}, {2, {1, 2}}, {3, {1, 2, 0}}, {50, {1, 2, 0}}};
  for (const auto& c : sample_cases) {
    SCOPED_TRACE(c.sample_limit);
    // Every group is cut away by limit 0, yet the listing still draws on all three matched
    // samples, longest first: b (30 cycles, phase 1), c (20, phase 2), a (5, phase 0).
    const QueryReport report =
        mosa_profile::query(profile, {.limit = 0, .sample_limit = c.sample_limit});
    std::vector<std::uint32_t> phases;
    for (const SampleRecord& record : report.samples) phases.push_back(record.phase);
    EXPECT_EQ(phases, c.phases);
    // The group limit does not shrink the count of matched samples.
    EXPECT_EQ(report.matched_sample_count, 3U);
  }
}

TEST(Query, SortsNamesAsBytes) {
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0,
                 .samples = {compute(2, 0, 5), compute(10, 5, 10), compute(1, 10, 15)}}}};
  // Phase groups are named "phase P/E". As bytes, "phase 1/0" precedes "phase 10/0" because '/'
  // sorts before '0', and "phase 10/0" precedes "phase 2/0" because '1' sorts before '2'.
  const QueryReport report =
      mosa_profile::query(profile, {.group_by = GroupBy::Phase, .sort_by = SortBy::Name});
  EXPECT_EQ(group_names(report),
            (std::vector<std::string>{"phase 1/0", "phase 10/0", "phase 2/0"}));
}

// Sets all four numeric sort keys to key, so one case serves every numeric SortBy.
GroupSummary summary_of(std::string name, std::uint64_t key, std::uint64_t first_offset) {
  return {.name = std::move(name),
          .sample_count = key,
          .phase_cycles = key,
          .work_cycles = key,
          .maximum_cycles = static_cast<std::uint32_t>(key),
          .first_offset = first_offset};
}

// A result of less means the left group goes first. Numeric keys put the larger value first, then
// the smaller first_offset, then the smaller name. SortBy::Name looks at names first, byte by
// byte, so "B" (0x42) precedes "a" (0x61) and a leading 0xC3 byte follows "z".
TEST(CompareGroups, OrdersByTheKeyThenFirstOffsetThenName) {
  using std::strong_ordering;
  const struct {
    const char* label;
    GroupSummary left;
    GroupSummary right;
    strong_ordering numeric;  // the same for the four numeric keys
    strong_ordering by_name;
  } cases[] = {
      {"larger key first", summary_of("b", 9, 5), summary_of("a", 3, 0), strong_ordering::less,
       strong_ordering::greater},
      {"equal key, earlier first", summary_of("b", 4, 1), summary_of("a", 4, 2),
       strong_ordering::less, strong_ordering::greater},
      {"equal key and offset, smaller name", summary_of("a", 4, 2), summary_of("b", 4, 2),
       strong_ordering::less, strong_ordering::less},
      {"prefix first", summary_of("ab", 4, 2), summary_of("a", 4, 2), strong_ordering::greater,
       strong_ordering::greater},
      {"bytes, not numbers", summary_of("phase 10/0", 4, 2), summary_of("phase 2/0", 4, 2),
       strong_ordering::less, strong_ordering::less},
      {"upper case before lower case", summary_of("B", 4, 2), summary_of("a", 4, 2),
       strong_ordering::less, strong_ordering::less},
      {"high bytes after ASCII", summary_of("\xC3\xA9", 4, 2), summary_of("z", 4, 2),
       strong_ordering::greater, strong_ordering::greater},
      {"name decides before offset", summary_of("a", 4, 9), summary_of("b", 4, 1),
       strong_ordering::greater, strong_ordering::less},
      {"equal", summary_of("a", 4, 2), summary_of("a", 4, 2), strong_ordering::equal,
       strong_ordering::equal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const SortBy numeric :
         {SortBy::PhaseCycles, SortBy::WorkCycles, SortBy::MaximumCycles, SortBy::Samples}) {
      EXPECT_TRUE(mosa_profile::compare_groups(numeric, c.left, c.right) == c.numeric);
    }
    EXPECT_TRUE(mosa_profile::compare_groups(SortBy::Name, c.left, c.right) == c.by_name);
  }
}

// Each group wins on two of the four keys. Left has phase cycles 6 > 5 and samples 5 > 4; right
// has work 5 > 4 and maximum 6 > 5. So the chosen key alone decides the order.
TEST(CompareGroups, EachNumericKeyDecidesAlone) {
  GroupSummary left = summary_of("a", 5, 0);
  GroupSummary right = summary_of("b", 5, 0);
  left.phase_cycles = 6;
  left.work_cycles = 4;
  right.maximum_cycles = 6;
  right.sample_count = 4;
  EXPECT_TRUE(mosa_profile::compare_groups(SortBy::PhaseCycles, left, right) < 0);
  EXPECT_TRUE(mosa_profile::compare_groups(SortBy::WorkCycles, left, right) > 0);
  EXPECT_TRUE(mosa_profile::compare_groups(SortBy::MaximumCycles, left, right) > 0);
  EXPECT_TRUE(mosa_profile::compare_groups(SortBy::Samples, left, right) < 0);
}

// Both tiles enter at 100, and on the default modular line tile 2's third sample, which steps back
// to 100, lands at offset 0 again. The 30-cycle sample lists first. Among the 10-cycle samples,
// tile 2 precedes tile 3 and offset 0 precedes 10. The two tile-2 samples at offset 0 keep walk
// order, phase 1 before phase 3.
TEST(Query, ListsLongerThenSmallerTileThenEarlierThenInWalkOrder) {
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 3, .samples = {compute(0, 100, 110), compute(5, 110, 140)}},
                {.physical_tile = 2,
                 .samples = {compute(1, 100, 110), compute(2, 110, 120), compute(3, 100, 110)}}}};
  const QueryReport report =
      mosa_profile::query(profile, {.shared_clock = true, .sample_limit = 10});
  EXPECT_EQ(placed(report),
            (std::vector<Placed>{
                {3, 10, 30, 5}, {2, 0, 10, 1}, {2, 0, 10, 3}, {2, 10, 10, 2}, {3, 0, 10, 0}}));
}

TEST(Query, EqualGroupNamesShareOneGroup) {
  // A literal "(no kernel)" kernel and an empty kernel fall into one group, as do an explicit
  // "(missing)" block value and an absent block entry.
  CycleSample literal = compute(1, 10, 20, "(no kernel)");
  literal.step.metadata = {{"block", "(missing)"}};
  CycleSample without = compute(2, 20, 30, "");
  without.step.metadata.clear();
  const ProfileReport profile{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 0, .samples = {compute(0, 0, 10, "x"), literal, without}}}};

  // "(no kernel)" covers cycles 10..30 and so outranks "x", whose 10 phase cycles come from 0..10.
  const QueryReport by_kernel = mosa_profile::query(profile, {});
  EXPECT_EQ(group_names(by_kernel), (std::vector<std::string>{"(no kernel)", "x"}));
  EXPECT_EQ(group_named(by_kernel, "(no kernel)").sample_count, 2U);

  // The "(missing)" group again has 20 phase cycles; the group named "0" comes from the first
  // sample's own block entry.
  const QueryReport by_block =
      mosa_profile::query(profile, {.group_by = GroupBy::Metadata, .metadata_key = "block"});
  EXPECT_EQ(group_names(by_block), (std::vector<std::string>{"(missing)", "0"}));
  const GroupSummary& missing = group_named(by_block, "(missing)");
  EXPECT_EQ(missing.sample_count, 2U);
  EXPECT_EQ(missing.dimensions, (std::map<std::string, std::string>{
                                    {"metadataKey", "block"}, {"metadataValue", "(missing)"}}));
}

// Both reports are read only after the profile is destroyed. Every name, dimension, kind, kernel
// and metadata string they expose must therefore be held by the report itself.
TEST(Query, ReportOutlivesItsProfile) {
  auto profile = std::make_unique<ProfileReport>(ProfileReport{
      .clock_hz = gigahertz,
      .tiles = {{.physical_tile = 6,
                 .samples = {with_work(compute(4, 0, 10, "a kernel name longer than any buffer"),
                                       "1", "2")}}}});
  const QueryReport by_block = mosa_profile::query(
      *profile, {.group_by = GroupBy::Metadata, .metadata_key = "block", .sample_limit = 1});
  const QueryReport by_kernel = mosa_profile::query(*profile, {});
  // Destroys the profile before any field of either report is read.
  profile.reset();

  ASSERT_EQ(by_block.groups.size(), 1U);
  EXPECT_EQ(by_block.groups[0].name, "4");
  EXPECT_EQ(by_block.groups[0].dimensions.at("metadataKey"), "block");
  EXPECT_EQ(by_block.groups[0].dimensions.at("metadataValue"), "4");
  ASSERT_EQ(by_block.samples.size(), 1U);
  const SampleRecord& listed = by_block.samples[0];
  EXPECT_EQ(listed.kind, "compute");
  EXPECT_EQ(listed.operation, "operation 4");
  EXPECT_EQ(listed.kernel, "a kernel name longer than any buffer");
  ASSERT_EQ(listed.metadata.size(), 3U);
  EXPECT_EQ(listed.metadata[2].name, "physicalWorkCycles");
  EXPECT_EQ(listed.metadata[2].value, "2");
  ASSERT_EQ(by_kernel.groups.size(), 1U);
  EXPECT_EQ(by_kernel.groups[0].name, "a kernel name longer than any buffer");
}

// ---------------------------------------------------------------------------------------------
// Brute force from the definitions.

std::uint32_t pick(std::mt19937_64& rng, std::uint32_t low, std::uint32_t high) {
  // Uniform draw from the closed range [low, high].
  return std::uniform_int_distribution<std::uint32_t>{low, high}(rng);
}

template <typename T>
T one_of(std::mt19937_64& rng, const std::vector<T>& values) {
  // Uniform choice of one element; values must not be empty.
  return values[pick(rng, 0, static_cast<std::uint32_t>(values.size() - 1))];
}

// Shared base and crop: the earliest entry judged by signed 32-bit distance from the first tile's
// entry, and the latest entry's distance from it.
struct OracleLine {
  // The point on the 32-bit counter from which every position is measured.
  std::uint32_t base = 0;
  // Cycles cut from the front of the line: 0 with a shared clock, otherwise the latest entry's
  // distance from base.
  std::uint64_t crop = 0;
};

// Example: with first entries 0x10 and 0xFFFFFFF0, the second lies 0xFFFFFFE0 forward of the
// first, which as a signed distance is -32. Base is then 0x10 - 32 = 0xFFFFFFF0 and, unshared, the
// crop is 32. Tiles without samples take no part; with none at all, base and crop stay 0.
OracleLine oracle_line(const ProfileReport& report, bool shared_clock) {
  std::vector<std::uint32_t> entries;
  for (const TileProfile& tile : report.tiles) {
    if (!tile.samples.empty()) entries.push_back(tile.samples.front().start_cycle);
  }
  if (entries.empty()) return {};
  std::int64_t earliest = 0;
  for (const std::uint32_t entry : entries) {
    const std::uint32_t forward = entry - entries.front();
    // A forward distance of 2^31 or more counts as backward, so an entry just past a wrap is still
    // judged later than one just before it.
    const std::int64_t signed_distance = forward >= 0x80000000U
                                             ? static_cast<std::int64_t>(forward) - (1LL << 32)
                                             : static_cast<std::int64_t>(forward);
    earliest = std::min(earliest, signed_distance);
  }
  // The signed sum may be negative; the cast brings it back onto the 32-bit counter.
  OracleLine line{.base = static_cast<std::uint32_t>(entries.front() + earliest)};
  if (!shared_clock) {
    for (const std::uint32_t entry : entries) {
      line.crop = std::max<std::uint64_t>(line.crop, static_cast<std::uint32_t>(entry - line.base));
    }
  }
  return line;
}

// Where a sample lands after the crop: offset and end on the cropped line, duration as end minus
// offset, and trimmed when the crop removed part of its length.
struct OraclePlace {
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::uint32_t duration = 0;
  bool trimmed = false;
};

// Positions before the crop of a tile's samples: on the modular line each start's distance from
// the base modulo 2^32; on the unwrapped line the first one so, and each later one the previous
// position plus the distance from the previous start, modulo 2^32.
std::vector<std::uint64_t> oracle_positions(const OracleLine& line, const TileProfile& tile,
                                            TimeLine time_line) {
  std::vector<std::uint64_t> positions;
  for (std::size_t i = 0; i < tile.samples.size(); ++i) {
    const std::uint32_t start = tile.samples[i].start_cycle;
    if (i == 0 || time_line == TimeLine::Modular) {
      // On the modular line, each start takes its own distance from base, so a start that steps
      // back lands earlier and every position stays below 2^32.
      positions.push_back(static_cast<std::uint32_t>(start - line.base));
    } else {
      // On the unwrapped line, a step back of 20 cycles counts as 2^32 - 20 forward, so positions
      // only grow and can pass 2^32 across several counter periods.
      positions.push_back(positions.back() +
                          static_cast<std::uint32_t>(start - tile.samples[i - 1].start_cycle));
    }
  }
  return positions;
}

// Example: raw 0, length 50 and crop 20 give offset 0, end 30, duration 30 and trimmed. Raw 300,
// length 0 and crop 20 give offset and end 280 and duration 0. A sample lying wholly inside the
// crop gets duration 0. The length is taken modulo 2^32, so a sample across a wrap keeps its true
// length.
OraclePlace oracle_place(const OracleLine& line, std::uint64_t raw, const CycleSample& sample) {
  const std::uint32_t length = sample.end_cycle - sample.start_cycle;
  const std::uint64_t raw_end = raw + length;
  OraclePlace place;
  place.offset = raw >= line.crop ? raw - line.crop : 0;
  place.end = raw_end >= line.crop ? raw_end - line.crop : 0;
  place.duration = static_cast<std::uint32_t>(place.end - place.offset);
  place.trimmed = place.duration != length;
  return place;
}

// Lower-case names used both for listed records and for the Kind grouping; a value outside the
// four enumerators gets the empty string.
const char* oracle_kind_name(ProfileStepKind kind) {
  switch (kind) {
    case ProfileStepKind::Exchange:
      return "exchange";
    case ProfileStepKind::Compute:
      return "compute";
    case ProfileStepKind::Synchronization:
      return "synchronization";
    case ProfileStepKind::Idle:
      return "idle";
  }
  return "";
}

// Every filter that is set must pass: kind, exact kernel, operation substring, tile and phase
// sets, a point inside [offset, offset + duration), and each metadata filter. A metadata filter is
// met by any entry with its name and, when it gives a value, that value too.
bool oracle_selects(const Query& query, std::uint32_t tile, const CycleSample& sample,
                    const OraclePlace& place) {
  const auto& step = sample.step;
  // Query and step hold different enum types, compared here by their integer values.
  if (query.kind && static_cast<int>(*query.kind) != static_cast<int>(step.kind)) return false;
  if (query.kernel && *query.kernel != step.kernel) return false;
  if (query.operation_contains &&
      step.operation.find(*query.operation_contains) == std::string::npos) {
    return false;
  }
  if (!query.tiles.empty() && query.tiles.count(tile) == 0) return false;
  if (!query.phases.empty() && query.phases.count(step.phase) == 0) return false;
  if (query.at_offset &&
      !(place.offset <= *query.at_offset && *query.at_offset < place.offset + place.duration)) {
    return false;
  }
  for (const auto& filter : query.metadata) {
    bool met = false;
    for (const auto& entry : step.metadata) {
      met = met || (entry.name == filter.name && (!filter.value || *filter.value == entry.value));
    }
    if (!met) return false;
  }
  return true;
}

// Group name and dimensions for each GroupBy. The name alone decides which samples share a group.
std::pair<std::string, std::map<std::string, std::string>> oracle_group(const Query& query,
                                                                        std::uint32_t tile,
                                                                        const CycleSample& sample) {
  const auto& step = sample.step;
  switch (query.group_by) {
    case GroupBy::Kind:
      return {oracle_kind_name(step.kind), {}};
    case GroupBy::Kernel:
      // An empty kernel and the literal "(no kernel)" get the same name and so the same group.
      return {step.kernel == "" ? "(no kernel)" : step.kernel, {}};
    case GroupBy::Operation:
      return {step.operation, {}};
    case GroupBy::Phase:
      return {"phase " + std::to_string(step.phase) + "/" + std::to_string(step.epoch),
              {{"phase", std::to_string(step.phase)}, {"epoch", std::to_string(step.epoch)}}};
    case GroupBy::Tile:
      return {"tile " + std::to_string(tile), {{"physicalTile", std::to_string(tile)}}};
    case GroupBy::Metadata: {
      // Without a metadata_key the key is the empty string, which matches entries with empty
      // names.
      const std::string key = query.metadata_key.value_or("");
      std::string value = "(missing)";
      // Walking backwards and overwriting on every match leaves the value of the first matching
      // entry in forward order. An absent key leaves "(missing)", which equals an explicit
      // "(missing)" value.
      for (auto entry = step.metadata.rbegin(); entry != step.metadata.rend(); ++entry) {
        if (entry->name == key) value = entry->value;
      }
      return {value, {{"metadataKey", key}, {"metadataValue", value}}};
    }
  }
  return {};
}

struct OracleGroup {
  // Taken from the group's first sample only.
  std::map<std::string, std::string> dimensions;
  // Every selected duration, sorted later for the percentiles and the maximum.
  std::vector<std::uint32_t> durations;
  std::set<std::uint32_t> tiles;
  // Distinct (phase, epoch) pairs; phase_count is their number.
  std::set<std::pair<std::uint32_t, std::uint32_t>> phases;
  // Every cycle covered by any sample of the group, so overlapping samples count once. Its size is
  // phase_cycles.
  std::set<std::uint64_t> busy_cycles;
  std::uint64_t work = 0;
  double useful = 0.0;
  double physical = 0.0;
  // Summed durations of untrimmed samples that carried usable work figures.
  std::uint64_t estimated = 0;
  // Starts at the largest value so the first std::min takes the first sample's offset.
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  // Latest end, offset plus duration, among the group's samples.
  std::uint64_t last = 0;
};

// A selected sample waiting for the listing; sample points into the profile, which must outlive
// the listing.
struct OracleCandidate {
  std::uint32_t tile = 0;
  OraclePlace place;
  const CycleSample* sample = nullptr;
};

// Every group holds at least one sample of positive duration, so n and phase are never zero in the
// divisions and percentile indices below.
GroupSummary oracle_summary(const std::string& name, OracleGroup group,
                            const ProfileReport& report) {
  // Percentiles index the sorted durations at (n - 1) * p / 100, rounded down: for n = 5, p95
  // takes index 380 / 100 = 3.
  std::sort(group.durations.begin(), group.durations.end());
  const std::size_t n = group.durations.size();
  const std::uint64_t phase = group.busy_cycles.size();
  GroupSummary summary{
      .name = name,
      .dimensions = group.dimensions,
      .sample_count = n,
      .tile_count = group.tiles.size(),
      .phase_count = group.phases.size(),
      .phase_cycles = phase,
      .phase_ms = report.clock_hz == 0
                      ? 0.0
                      : static_cast<double>(phase) * 1000.0 / static_cast<double>(report.clock_hz),
      .work_cycles = group.work,
      .average_active_tiles = static_cast<double>(group.work) / static_cast<double>(phase),
      .useful_cycles = group.useful,
      .estimated_work_cycles = group.estimated,
      .mean_cycles = static_cast<double>(group.work) / static_cast<double>(n),
      .p50_cycles = group.durations[(n - 1) * 50 / 100],
      .p95_cycles = group.durations[(n - 1) * 95 / 100],
      .maximum_cycles = group.durations.back(),
      .first_offset = group.first,
      .last_offset = group.last,
  };
  // A ratio over a sum that overflowed is absent.
  if (group.estimated > 0 && std::isfinite(group.useful)) {
    summary.useful_utilization = group.useful / static_cast<double>(group.estimated);
    // Divides by every tile of the profile, including tiles with no samples or none selected.
    summary.device_useful_utilization =
        group.useful / (static_cast<double>(phase) * static_cast<double>(report.tiles.size()));
  }
  // Occupancy needs a positive physical sum and both sums finite, so a physical sum of 0 leaves it
  // absent.
  if (group.physical > 0.0 && std::isfinite(group.useful) && std::isfinite(group.physical)) {
    summary.work_lane_occupancy = group.useful / group.physical;
  }
  return summary;
}

// Numeric key for each SortBy. Name returns 0, so equal names fall through to offset and name.
std::uint64_t sort_key(SortBy sort_by, const GroupSummary& group) {
  switch (sort_by) {
    case SortBy::PhaseCycles:
      return group.phase_cycles;
    case SortBy::WorkCycles:
      return group.work_cycles;
    case SortBy::MaximumCycles:
      return group.maximum_cycles;
    case SortBy::Samples:
      return group.sample_count;
    case SortBy::Name:
      return 0;
  }
  return 0;
}

// Under Name, differing names decide alone. Otherwise the larger key wins, then the earlier first
// offset, then the smaller name. std::string compares characters as unsigned char, which orders
// names as bytes.
bool oracle_group_before(SortBy sort_by, const GroupSummary& a, const GroupSummary& b) {
  if (sort_by == SortBy::Name && a.name != b.name) return a.name < b.name;
  if (sort_key(sort_by, a) != sort_key(sort_by, b))
    return sort_key(sort_by, a) > sort_key(sort_by, b);
  if (a.first_offset != b.first_offset) return a.first_offset < b.first_offset;
  return a.name < b.name;
}

// Copies every field of the sample into a record that holds its own strings, with the kind's
// lower-case name.
SampleRecord oracle_record(const OracleCandidate& candidate) {
  SampleRecord record{.physical_tile = candidate.tile,
                      .offset = candidate.place.offset,
                      .duration = candidate.place.duration,
                      .phase = candidate.sample->step.phase,
                      .epoch = candidate.sample->step.epoch,
                      .kind = oracle_kind_name(candidate.sample->step.kind),
                      .operation = candidate.sample->step.operation,
                      .kernel = candidate.sample->step.kernel};
  for (const auto& entry : candidate.sample->step.metadata) {
    record.metadata.push_back({entry.name, entry.value});
  }
  return record;
}

// Every selected sample, in walk order, stably sorted into listing order; the first `limit`.
std::vector<SampleRecord> oracle_listing(std::vector<OracleCandidate> candidates,
                                         std::size_t limit) {
  // Longest first, then the smaller physical tile, then the earlier offset. stable_sort keeps any
  // remaining tie in walk order: tiles as listed, samples as stored.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OracleCandidate& a, const OracleCandidate& b) {
                     if (a.place.duration != b.place.duration) {
                       return a.place.duration > b.place.duration;
                     }
                     if (a.tile != b.tile) return a.tile < b.tile;
                     return a.place.offset < b.place.offset;
                   });
  std::vector<SampleRecord> records;
  // A limit of 0 lists nothing; a limit beyond the candidate count lists them all.
  for (std::size_t i = 0; i < std::min(limit, candidates.size()); ++i) {
    records.push_back(oracle_record(candidates[i]));
  }
  return records;
}

// Walks every tile in list order and every sample in stored order, placing, selecting and grouping
// each one. It then builds the summaries, sorts and limits the groups, and lists the samples.
QueryReport oracle_query(const ProfileReport& report, const Query& query) {
  const OracleLine line = oracle_line(report, query.shared_clock);
  QueryReport expected{
      .clock_hz = report.clock_hz, .tile_count = report.tiles.size(), .at_offset = query.at_offset};
  std::map<std::string, OracleGroup> groups;
  std::vector<OracleCandidate> candidates;
  for (const TileProfile& tile : report.tiles) {
    const std::vector<std::uint64_t> positions = oracle_positions(line, tile, query.time_line);
    for (std::size_t i = 0; i < tile.samples.size(); ++i) {
      const CycleSample& sample = tile.samples[i];
      // Every sample counts here, selected or not, including those of zero length.
      ++expected.sample_count;
      const OraclePlace place = oracle_place(line, positions[i], sample);
      // The span takes each sample's cropped end, so even a zero-length or unselected sample can
      // end the time line.
      expected.profile_span_cycles = std::max(expected.profile_span_cycles, place.end);
      // A sample whose cropped duration is 0 never matches, whatever the filters.
      if (place.duration == 0 || !oracle_selects(query, tile.physical_tile, sample, place)) {
        continue;
      }
      ++expected.matched_sample_count;
      auto [name, dimensions] = oracle_group(query, tile.physical_tile, sample);
      // Samples merge by group name, across tiles and across repeated physical tile numbers.
      OracleGroup& group = groups[name];
      if (group.durations.empty()) group.dimensions = dimensions;
      group.durations.push_back(place.duration);
      group.tiles.insert(tile.physical_tile);
      group.phases.insert({sample.step.phase, sample.step.epoch});
      // Marks each covered cycle, so cycles that overlap within the group count once in
      // busy_cycles.
      for (std::uint64_t cycle = place.offset; cycle < place.offset + place.duration; ++cycle) {
        group.busy_cycles.insert(cycle);
      }
      group.work += place.duration;
      const auto work = mosa_profile::useful_work(sample);
      // Work figures count only for samples the crop left whole and for which useful_work gives
      // figures. A trimmed sample still adds its duration to work.
      if (!place.trimmed && work) {
        group.useful += work->useful;
        group.physical += work->physical;
        group.estimated += place.duration;
      }
      group.first = std::min(group.first, place.offset);
      group.last = std::max(group.last, place.offset + place.duration);
      candidates.push_back({.tile = tile.physical_tile, .place = place, .sample = &sample});
    }
  }
  // A zero clock gives 0 ms instead of dividing by zero.
  expected.profile_span_ms = report.clock_hz == 0
                                 ? 0.0
                                 : static_cast<double>(expected.profile_span_cycles) * 1000.0 /
                                       static_cast<double>(report.clock_hz);
  // std::map yields the groups in byte order of name; the stable sort below then reorders them by
  // the query's key.
  for (auto& [name, group] : groups) {
    expected.groups.push_back(oracle_summary(name, std::move(group), report));
  }
  std::stable_sort(expected.groups.begin(), expected.groups.end(),
                   [&query](const GroupSummary& a, const GroupSummary& b) {
                     return oracle_group_before(query.sort_by, a, b);
                   });
  // The group limit applies after sorting; a limit at or above the group count changes nothing.
  if (query.limit && *query.limit < expected.groups.size()) expected.groups.resize(*query.limit);
  // The listing draws on every selected sample, not only those of the groups that survive the
  // limit.
  expected.samples = oracle_listing(std::move(candidates), query.sample_limit);
  return expected;
}

// Compares every report field. Group names and placed tuples are compared as whole sequences
// first; then, up to the shorter length, each group and each listed record is checked field by
// field, traced by group name or listing index.
void expect_same_report(const QueryReport& actual, const QueryReport& expected) {
  EXPECT_EQ(actual.clock_hz, expected.clock_hz);
  EXPECT_EQ(actual.tile_count, expected.tile_count);
  EXPECT_EQ(actual.sample_count, expected.sample_count);
  EXPECT_EQ(actual.matched_sample_count, expected.matched_sample_count);
  EXPECT_EQ(actual.profile_span_cycles, expected.profile_span_cycles);
  EXPECT_EQ(actual.profile_span_ms, expected.profile_span_ms);
  EXPECT_EQ(actual.at_offset, expected.at_offset);
  EXPECT_EQ(group_names(actual), group_names(expected));
  for (std::size_t i = 0; i < std::min(actual.groups.size(), expected.groups.size()); ++i) {
    const GroupSummary& a = actual.groups[i];
    const GroupSummary& e = expected.groups[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(a.dimensions, e.dimensions);
    EXPECT_EQ(a.sample_count, e.sample_count);
    EXPECT_EQ(a.tile_count, e.tile_count);
    EXPECT_EQ(a.phase_count, e.phase_count);
    EXPECT_EQ(a.phase_cycles, e.phase_cycles);
    EXPECT_EQ(a.phase_ms, e.phase_ms);
    EXPECT_EQ(a.work_cycles, e.work_cycles);
    EXPECT_EQ(a.average_active_tiles, e.average_active_tiles);
    EXPECT_EQ(a.useful_cycles, e.useful_cycles);
    EXPECT_EQ(a.estimated_work_cycles, e.estimated_work_cycles);
    EXPECT_EQ(a.useful_utilization, e.useful_utilization);
    EXPECT_EQ(a.work_lane_occupancy, e.work_lane_occupancy);
    EXPECT_EQ(a.device_useful_utilization, e.device_useful_utilization);
    EXPECT_EQ(a.mean_cycles, e.mean_cycles);
    EXPECT_EQ(a.p50_cycles, e.p50_cycles);
    EXPECT_EQ(a.p95_cycles, e.p95_cycles);
    EXPECT_EQ(a.maximum_cycles, e.maximum_cycles);
    EXPECT_EQ(a.first_offset, e.first_offset);
    EXPECT_EQ(a.last_offset, e.last_offset);
  }
  EXPECT_EQ(placed(actual), placed(expected));
  for (std::size_t i = 0; i < std::min(actual.samples.size(), expected.samples.size()); ++i) {
    const SampleRecord& a = actual.samples[i];
    const SampleRecord& e = expected.samples[i];
    SCOPED_TRACE(testing::Message() << "listed sample " << i);
    EXPECT_EQ(a.epoch, e.epoch);
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.operation, e.operation);
    EXPECT_EQ(a.kernel, e.kernel);
    // A size mismatch returns from this helper only, skipping the remaining records' checks.
    ASSERT_EQ(a.metadata.size(), e.metadata.size());
    for (std::size_t m = 0; m < a.metadata.size(); ++m) {
      EXPECT_EQ(a.metadata[m].name, e.metadata[m].name);
      EXPECT_EQ(a.metadata[m].value, e.metadata[m].value);
    }
  }
}

// Names of every length class of the group table's word-at-a-time hashing and comparison:
// names of one length that differ only in their last byte, and one longer than two words.
const std::vector<std::string> kernels{"",         "(no kernel)", "add",
                                       "Add",      "gemm",        "kernel12",
                                       "kernel13", "conv2d",      "matmul_then_add_rows"};
// Operation names that overlap as substrings, so operation_contains filters such as "add" or "m"
// match several of them.
const std::vector<std::string> operations{"", "madd", "add rows", "gemm"};
// Includes an empty name and one that differs from "block" only in case.
const std::vector<std::string> metadata_names{"block", "tag", "", "Block"};
// Includes the literal "(missing)", which collides with the name given to groups whose key is
// absent.
const std::vector<std::string> metadata_values{"0", "1", "(missing)", "", "x"};

// Zero to three random entries, with names and values that may repeat. Half the time a
// usefulCycles and physicalWorkCycles pair follows, drawn from ordinary, fractional, negative and
// non-numeric values and values at or beyond the range of double, so some sums become infinite.
std::vector<ProfileMetadata> random_metadata(std::mt19937_64& rng) {
  std::vector<ProfileMetadata> metadata;
  for (std::uint32_t i = pick(rng, 0, 3); i > 0; --i) {
    metadata.push_back({one_of(rng, metadata_names), one_of(rng, metadata_values)});
  }
  if (pick(rng, 0, 1) == 0) {
    metadata.push_back(
        {"usefulCycles", one_of<std::string>(rng, {"0", "10", "30", "2.5", "-1", "x", "1e308"})});
    metadata.push_back(
        {"physicalWorkCycles",
         one_of<std::string>(rng, {"0", "10", "60", "45.25", "1e400", "1.7976931348623157e308"})});
  }
  return metadata;
}

// A few tiles (physical numbers may repeat), entering within 60 cycles of an origin that often
// lies just before a counter wrap; samples mostly follow each other, sometimes step back or
// repeat, and some have no length.
ProfileReport random_profile(std::mt19937_64& rng) {
  // A zero clock exercises the millisecond guards.
  ProfileReport report{.clock_hz = one_of<std::uint64_t>(rng, {0, gigahertz, 1'500'000'000})};
  // One time in three the origin lies anywhere on the counter; otherwise it lies within 100 cycles
  // below 0xFFFFFFFF, so entries and samples often straddle the wrap.
  const std::uint32_t origin =
      pick(rng, 0, 2) == 0 ? pick(rng, 0, 0xFFFFFFFFU) : 0xFFFFFFFFU - pick(rng, 0, 100);
  // Zero to five tiles, with physical numbers from 0 to 6 that may repeat.
  for (std::uint32_t t = pick(rng, 0, 5); t > 0; --t) {
    TileProfile tile{.physical_tile = pick(rng, 0, 6)};
    std::uint32_t cursor = origin + pick(rng, 0, 60);
    for (std::uint32_t s = pick(rng, 0, 8); s > 0; --s) {
      // One start in six steps back up to 20 cycles from the previous end; the rest move forward
      // by up to 8.
      const std::uint32_t start =
          pick(rng, 0, 5) == 0 ? cursor - pick(rng, 0, 20) : cursor + pick(rng, 0, 8);
      // One sample in five has zero length.
      const std::uint32_t length = pick(rng, 0, 4) == 0 ? 0 : pick(rng, 1, 30);
      CycleSample sample{.start_cycle = start, .end_cycle = start + length};
      sample.step.phase = pick(rng, 0, 3);
      sample.step.epoch = pick(rng, 0, 1);
      sample.step.kind = static_cast<ProfileStepKind>(pick(rng, 0, 3));
      sample.step.kernel = one_of(rng, kernels);
      sample.step.operation = one_of(rng, operations);
      sample.step.metadata = random_metadata(rng);
      tile.samples.push_back(sample);
      cursor = start + length;
    }
    report.tiles.push_back(tile);
  }
  return report;
}

Query random_query(std::mt19937_64& rng) {
  // Draws GroupBy from 0 to 5 and SortBy from 0 to 4 by integer value. Each filter below is set
  // about one time in four, the metadata key half the time.
  Query query{.group_by = static_cast<GroupBy>(pick(rng, 0, 5)),
              .sort_by = static_cast<SortBy>(pick(rng, 0, 4))};
  if (pick(rng, 0, 3) == 0) query.kind = static_cast<StepKind>(pick(rng, 0, 3));
  if (pick(rng, 0, 3) == 0) query.kernel = one_of(rng, kernels);
  if (pick(rng, 0, 3) == 0) {
    query.operation_contains = one_of<std::string>(rng, {"", "add", "Add", "m", "gemm"});
  }
  if (pick(rng, 0, 3) == 0) {
    for (std::uint32_t i = pick(rng, 1, 3); i > 0; --i) query.tiles.insert(pick(rng, 0, 6));
  }
  if (pick(rng, 0, 3) == 0) {
    for (std::uint32_t i = pick(rng, 1, 2); i > 0; --i) query.phases.insert(pick(rng, 0, 3));
  }
  if (pick(rng, 0, 3) == 0) {
    for (std::uint32_t i = pick(rng, 1, 2); i > 0; --i) {
      mosa_profile::MetadataFilter filter{.name = one_of(rng, metadata_names)};
      if (pick(rng, 0, 1) == 0) filter.value = one_of(rng, metadata_values);
      query.metadata.push_back(filter);
    }
  }
  if (pick(rng, 0, 1) == 0) query.metadata_key = one_of(rng, metadata_names);
  if (pick(rng, 0, 3) == 0) query.at_offset = pick(rng, 0, 300);
  query.shared_clock = pick(rng, 0, 1) == 0;
  if (pick(rng, 0, 2) == 0) query.limit = pick(rng, 0, 5);
  // One query in three lists no samples.
  query.sample_limit = pick(rng, 0, 2) == 0 ? 0 : pick(rng, 1, 40);
  query.time_line = pick(rng, 0, 1) == 0 ? TimeLine::Modular : TimeLine::Unwrapped;
  return query;
}

TEST(Query, MatchesABruteForceRecomputationOnRandomProfiles) {
  // A fixed seed makes every run draw the same 1500 cases, so a reported case number can be
  // replayed.
  std::mt19937_64 rng{0x71756572792D6F72};
  for (int n = 0; n < 1500; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const ProfileReport report = random_profile(rng);
    const Query query = random_query(rng);
    expect_same_report(mosa_profile::query(report, query), oracle_query(report, query));
    // Stops at the first failing case so one mismatch does not flood the output.
    if (HasFailure()) return;
  }
}

// Longer tiles whose phases climb through thousands of (phase, epoch) pairs, physical tile numbers
// that repeat across lists, starts that step back now and then, and a kernel so rare that its
// group's phase bitset would outgrow its samples: the paths a query takes on large profiles,
// against the brute force, with filters, listings and both time lines drawn at random.
TEST(Query, MatchesABruteForceRecomputationOnProfilesOfThousandsOfPhases) {
  std::mt19937_64 rng{0x7068617365730A};
  // Repeated entries skew kernel frequencies. "rare" is one entry in twelve here and is also drawn
  // directly about one time in 21.
  const std::vector<std::string> skewed_kernels{"add",  "add", "gemm", "gemm", "",    "conv",
                                                "conv", "add", "gemm", "conv", "add", "rare"};
  for (int n = 0; n < 120; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    ProfileReport report{.clock_hz = gigahertz};
    // Half the origins are 0xFFFFF000, 4096 cycles before the wrap, so long tiles cross it.
    const std::uint32_t origin = pick(rng, 0, 1) == 0 ? pick(rng, 0, 0xFFFFFFFFU) : 0xFFFFF000U;
    // Half the profiles reuse physical numbers 0 to 2 across tiles; the rest number tiles from t
    // down to 1, all distinct.
    const bool tiles_repeat = pick(rng, 0, 1) == 0;
    for (std::uint32_t t = pick(rng, 1, 6); t > 0; --t) {
      TileProfile tile{.physical_tile = tiles_repeat ? pick(rng, 0, 2) : t};
      std::uint32_t cursor = origin + pick(rng, 0, 200);
      std::uint32_t phase = pick(rng, 0, 50);
      for (std::uint32_t s = pick(rng, 0, 400); s > 0; --s) {
        // About one start in 41 steps back by 1 to 300 cycles.
        const std::uint32_t start =
            pick(rng, 0, 40) == 0 ? cursor - pick(rng, 1, 300) : cursor + pick(rng, 0, 6);
        const std::uint32_t length = pick(rng, 0, 9) == 0 ? 0 : pick(rng, 1, 30);
        CycleSample sample{.start_cycle = start, .end_cycle = start + length};
        // About a quarter of the samples advance the phase by 1 to 40, and phases wrap at 3000.
        phase += pick(rng, 0, 3) == 0 ? pick(rng, 1, 40) : 0;
        sample.step.phase = phase % 3000;
        sample.step.epoch = pick(rng, 0, 3);
        sample.step.kind = static_cast<ProfileStepKind>(pick(rng, 0, 3));
        sample.step.kernel = pick(rng, 0, 20) == 0 ? "rare" : one_of(rng, skewed_kernels);
        sample.step.operation = one_of(rng, operations);
        sample.step.metadata = random_metadata(rng);
        tile.samples.push_back(sample);
        cursor = start + length;
      }
      report.tiles.push_back(tile);
    }
    const Query query = random_query(rng);
    expect_same_report(mosa_profile::query(report, query), oracle_query(report, query));
    if (HasFailure()) return;
  }
}

// Tiles that start every sample at or after their previous start, all within one counter period
// of the base (often across a counter wrap): both time lines place every sample alike, so every
// field of every report agrees.
TEST(Query, BothTimeLinesAgreeWhileEveryTileMovesForwardWithinOnePeriod) {
  std::mt19937_64 rng{0x756E77726170};
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    ProfileReport report{.clock_hz = one_of<std::uint64_t>(rng, {0, gigahertz})};
    const std::uint32_t origin =
        pick(rng, 0, 1) == 0 ? pick(rng, 0, 0xFFFFFFFFU) : 0xFFFFFFFFU - pick(rng, 0, 200);
    // Long steps now and then, so that positions reach far into the period.
    const std::uint32_t stride = one_of<std::uint32_t>(rng, {8, 30, 0x10000000});
    for (std::uint32_t t = pick(rng, 1, 5); t > 0; --t) {
      TileProfile tile{.physical_tile = pick(rng, 0, 6)};
      std::uint32_t cursor = origin + pick(rng, 0, 60);
      for (std::uint32_t s = pick(rng, 0, 8); s > 0; --s) {
        // Starts never step back, which together with the bound above makes both lines place every
        // sample alike.
        const std::uint32_t start = cursor + pick(rng, 0, stride);
        const std::uint32_t length = pick(rng, 0, 4) == 0 ? 0 : pick(rng, 1, 30);
        CycleSample sample{.start_cycle = start, .end_cycle = start + length};
        sample.step.phase = pick(rng, 0, 3);
        sample.step.kind = static_cast<ProfileStepKind>(pick(rng, 0, 3));
        sample.step.kernel = one_of(rng, kernels);
        sample.step.operation = one_of(rng, operations);
        sample.step.metadata = random_metadata(rng);
        tile.samples.push_back(sample);
        cursor = start + length;
      }
      report.tiles.push_back(tile);
    }
    // Both queries are the same random query apart from the time line; the library is compared
    // with itself here, not with the oracle.
    Query modular = random_query(rng);
    modular.time_line = TimeLine::Modular;
    Query unwrapped = modular;
    unwrapped.time_line = TimeLine::Unwrapped;
    expect_same_report(mosa_profile::query(report, unwrapped),
                       mosa_profile::query(report, modular));
    if (HasFailure()) return;
  }
}

// A kernel that runs for 1000 cycles once in each of six counter periods, alternately on two
// tiles, so that its samples never overlap; each tile also waits in the middle of every period,
// so that its consecutive samples start less than a period apart. The modular time line folds
// all six runs onto one place; the unwrapped one keeps them apart.
TEST(Query, TheUnwrappedTimeLineKeepsAProfileOfSeveralPeriodsApart) {
  constexpr std::uint64_t period = std::uint64_t{1} << 32;
  constexpr std::uint32_t periods = 6;
  constexpr std::uint32_t start = 5000;
  ProfileReport report{.clock_hz = gigahertz};
  for (std::uint32_t t = 0; t < 2; ++t) {
    TileProfile tile{.physical_tile = t};
    for (std::uint32_t k = 0; k < periods; ++k) {
      // In period k, tile k % 2 runs the 1000-cycle kernel at 5000 while the other tile runs 300
      // cycles of "other" there. Both tiles enter at 5000, so base is 5000 and nothing is cropped.
      tile.samples.push_back(k % 2 == t ? compute(k, start, start + 1000, "once per period")
                                        : compute(k, start, start + 300, "other"));
      // Half a period later each tile waits 50 cycles. Consecutive starts are then 2^31 apart, and
      // the unwrapped line advances one full period per k.
      tile.samples.push_back(compute(k, start + 0x80000000U, start + 0x80000000U + 50, "wait"));
    }
    report.tiles.push_back(tile);
  }
  const Query query{.kernel = "once per period", .sample_limit = periods};

  // On the modular line all six runs fold onto 0..1000, so their busy cycles overlap into 1000
  // phase cycles while work still adds 6000.
  const GroupSummary folded = mosa_profile::query(report, query).groups.at(0);
  EXPECT_EQ(folded.sample_count, periods);
  EXPECT_EQ(folded.work_cycles, periods * 1000U);
  EXPECT_EQ(folded.phase_cycles, 1000U);
  EXPECT_EQ(folded.last_offset, 1000U);

  Query unwrapped_query = query;
  unwrapped_query.time_line = TimeLine::Unwrapped;
  // On the unwrapped line, run k sits at k * 2^32, so phase cycles equal work cycles and one tile
  // is active at a time, giving an average of 1.0.
  const QueryReport unwrapped = mosa_profile::query(report, unwrapped_query);
  const GroupSummary& kernel = unwrapped.groups.at(0);
  EXPECT_EQ(kernel.sample_count, periods);
  EXPECT_EQ(kernel.tile_count, 2U);
  EXPECT_EQ(kernel.phase_cycles, periods * 1000U);
  EXPECT_EQ(kernel.work_cycles, periods * 1000U);
  EXPECT_EQ(kernel.average_active_tiles, 1.0);
  EXPECT_EQ(kernel.first_offset, 0U);
  EXPECT_EQ(kernel.last_offset, (periods - 1) * period + 1000);
  // The span ends at the last wait: 5 periods plus 2^31 plus 50 cycles.
  EXPECT_EQ(unwrapped.profile_span_cycles, (periods - 1) * period + 0x80000000U + 50);
  // Listed longest first, then by tile, then by offset: one run per period.
  std::vector<Placed> expected;
  // All listed durations are 1000, so tile 0's runs (k = 0, 2, 4) precede tile 1's (k = 1, 3, 5),
  // each in offset order.
  for (std::uint32_t t = 0; t < 2; ++t) {
    for (std::uint32_t k = t; k < periods; k += 2) expected.emplace_back(t, k * period, 1000, k);
  }
  EXPECT_EQ(placed(unwrapped), expected);

  // A point in the fourth period selects that period's run alone; the folded line has no such
  // point.
  Query at_point = unwrapped_query;
  // The point is 200 cycles into period 3. Tile 1's run covers 1000 cycles from 3 * 2^32 and tile
  // 0's "other" covers 300 from there, and the longer run lists first.
  at_point.at_offset = 3 * period + 200;
  at_point.kernel.reset();
  const QueryReport selected = mosa_profile::query(report, at_point);
  EXPECT_EQ(selected.matched_sample_count, 2U);  // the run on tile 1 and "other" on tile 0
  EXPECT_EQ(placed(selected),
            (std::vector<Placed>{{1, 3 * period, 1000, 3}, {0, 3 * period, 300, 3}}));
  at_point.time_line = TimeLine::Modular;
  // On the modular line no offset comes near 3 * 2^32, so the point selects nothing.
  EXPECT_EQ(mosa_profile::query(report, at_point).matched_sample_count, 0U);
}

// Many samples with few distinct durations, tiles and offsets, so that most comparisons are ties;
// each sample's phase is its walk position.
TEST(Query, ListingEqualsAStableSortOfEverySelectedSample) {
  // A fixed seed keeps the 300 cases the same on every run.
  std::mt19937_64 rng{0x6C697374696E6773};
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    ProfileReport report{.clock_hz = gigahertz};
    std::uint32_t walk = 0;
    for (std::uint32_t t = pick(rng, 1, 4); t > 0; --t) {
      TileProfile tile{.physical_tile = pick(rng, 0, 3)};
      for (std::uint32_t s = pick(rng, 0, 60); s > 0; --s) {
        // Starts within 13 cycles and lengths from 0 to 3 produce heavy ties in duration, tile (0
        // to 3) and offset.
        const std::uint32_t start = 1000 + pick(rng, 0, 12);
        tile.samples.push_back(compute(walk++, start, start + pick(rng, 0, 3)));
      }
      report.tiles.push_back(tile);
    }
    // A listing-only query. One time in three a small limit of 1 to 5 cuts into the ties;
    // otherwise the limit goes up to 250.
    const Query query{.shared_clock = pick(rng, 0, 1) == 0,
                      .sample_limit = pick(rng, 1, 3) == 1 ? pick(rng, 1, 5) : pick(rng, 1, 250)};

    const OracleLine line = oracle_line(report, query.shared_clock);
    std::vector<OracleCandidate> all;
    for (const TileProfile& tile : report.tiles) {
      for (const CycleSample& sample : tile.samples) {
        // Starts differ by at most 12 cycles and the default time line is modular, so each raw
        // position is simply start minus base.
        const OraclePlace place =
            oracle_place(line, static_cast<std::uint32_t>(sample.start_cycle - line.base), sample);
        if (place.duration > 0) all.push_back({tile.physical_tile, place, &sample});
      }
    }
    // Only the listing is filled. The placed tuples include the phase, which is unique per sample,
    // so any reordering of ties shows.
    QueryReport expected;
    expected.samples = oracle_listing(std::move(all), query.sample_limit);
    ASSERT_EQ(placed(mosa_profile::query(report, query)), placed(expected));
  }
}

}  // namespace
