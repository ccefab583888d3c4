/*
 * Checks how a profile step record's kind is named and how a useful-work estimate is read from a
 * sample's metadata. Most tests build bare samples that carry only a step kind or a metadata list,
 * then compare the library's answers with tables of expected values. The useful_figure helper
 * pairs each text under test with a physical figure at the largest finite double, so whether an
 * estimate appears turns only on how the useful text is parsed. One test goes through query to
 * show how sums that overflow affect a group's totals and ratios.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/query.hpp>
#include <mosa_profile/step_classification.hpp>

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileMetadata;
using mosa_package::ProfileStepKind;
using mosa_profile::StepKind;

// Builds a default sample that carries only the given metadata; kind and cycles stay at their
// defaults, so a test that needs them sets them afterwards.
CycleSample with_metadata(std::vector<ProfileMetadata> metadata) {
  CycleSample sample;
  sample.step.metadata = std::move(metadata);
  return sample;
}

// The useful figure alone, read through a pair whose physical figure is the largest finite double.
std::optional<double> useful_figure(const std::string& text) {
  // A physical figure at the largest finite double is at least any finite useful figure, so the
  // pairing rule never rejects the pair; an absent result can only come from the useful text.
  const auto estimate = mosa_profile::useful_work(
      with_metadata({{"usefulCycles", text}, {"physicalWorkCycles", "1.7976931348623157e308"}}));
  if (!estimate) return std::nullopt;
  return estimate->useful;
}

// For each of the four record kinds, kind_name must give the same lowercase name whether it is
// asked with the sample or with the mapped kind.
TEST(StepClassification, MapsEveryRecordKindToItsNamedKind) {
  const struct {
    ProfileStepKind record;
    StepKind kind;
    const char* name;
  } cases[] = {{ProfileStepKind::Exchange, StepKind::Exchange, "exchange"},
               {ProfileStepKind::Compute, StepKind::Compute, "compute"},
               {ProfileStepKind::Synchronization, StepKind::Synchronization, "synchronization"},
               {ProfileStepKind::Idle, StepKind::Idle, "idle"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the kind is set; metadata and cycles play no part in the classification checked here.
    CycleSample sample;
    sample.step.kind = c.record;
    EXPECT_EQ(mosa_profile::kind_of(sample), c.kind);
    EXPECT_EQ(mosa_profile::kind_name(sample), c.name);
    EXPECT_EQ(mosa_profile::kind_name(c.kind), c.name);
  }
}

// Results must equal the nearest double exactly. "18446744073709551617" is 2^64 + 1, which needs
// 65 bits and rounds to 0x1p64; "9007199254740993" is 2^53 + 1, a tie that rounds to even, 2^53.
// Texts that underflow, such as "1e-400" and "-1e-400", are accepted as zero, as is "-0", although
// "-1" and "-0.5" are rejected. "0.000000000000000000001e-300" lands on the subnormal 1e-321.
TEST(UsefulWork, AcceptsPlainDecimalNumbers) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {{"300", 300.0},
               {"1e2", 100.0},
               {"+7", 7.0},
               {".5", 0.5},
               {"5.", 5.0},
               {"-0", 0.0},
               {"0", 0.0},
               {"007", 7.0},
               {"2.5E+1", 25.0},
               {"25e-1", 2.5},
               {"-0.0e5", 0.0},
               {"1e-400", 0.0},
               {"-1e-400", 0.0},
               {"0.1", 0.1},
               {"18446744073709551616", 0x1p64},
               {"18446744073709551617", 0x1p64},
               {"1.8446744073709551616e19", 0x1p64},
               {"0.000000000000000000001e-300", 1e-321},
               // Up to eight digits, read together; bytes just beside the digits are in the
               // cases that are rejected.
               {"9", 9.0},
               {"10", 10.0},
               {"405", 405.0},
               {"1234", 1234.0},
               {"90817", 90817.0},
               {"000001", 1.0},
               {"5000000", 5000000.0},
               {"99999999", 99999999.0},
               {"00000000", 0.0},
               {"123456789", 123456789.0},
               // Integers short enough to be exact, and longer ones that must round to nearest.
               {"123456789012345", 123456789012345.0},
               {"999999999999999", 999999999999999.0},
               {"9007199254740993", 9007199254740992.0},
               {"12345678901234567890", 12345678901234567890.0},
               // However large, as long as the rounded value is finite.
               {"1e20", 1e20},
               {"123456789012345678901234567890", 123456789012345678901234567890.0},
               {"1.7976931348623157e308", std::numeric_limits<double>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> value = useful_figure(c.text);
    // ASSERT ends this case before an empty optional would be dereferenced.
    ASSERT_TRUE(value.has_value());
    // Exact equality rather than a tolerance, so a parse that is off by one unit in the last place
    // fails.
    EXPECT_EQ(*value, c.expected);
  }
}

// Enormous figures are usable, so a group's sums can overflow: useful_cycles stays the plain sum,
// and each ratio whose numerator or denominator is not finite is absent rather than infinite or
// NaN.
TEST(UsefulWork, SumsThatOverflowLeaveTheQueryRatiosAbsent) {
  // Each sample is a 10-cycle compute step whose useful figure is 1e308, with the physical figure
  // at the largest finite double.
  const auto estimated = [](std::uint32_t start) {
    CycleSample sample = with_metadata(
        {{"usefulCycles", "1e308"}, {"physicalWorkCycles", "1.7976931348623157e308"}});
    sample.step.kind = ProfileStepKind::Compute;
    sample.start_cycle = start;
    sample.end_cycle = start + 10;
    return sample;
  };
  // Two such samples on one tile put both figures in one group: 1e308 + 1e308 is 2e308, which is
  // past the double range and becomes infinity, and the physical sum overflows too.
  const mosa_package::ProfileReport profile{.tiles = {{.samples = {estimated(0), estimated(10)}}}};
  const mosa_profile::QueryReport report = mosa_profile::query(profile, {});
  ASSERT_EQ(report.groups.size(), 1U);
  const mosa_profile::GroupSummary& group = report.groups[0];
  EXPECT_EQ(group.useful_cycles, std::numeric_limits<double>::infinity());
  // The cycle count is an integer sum of the two 10-cycle durations, so it stays 20 while the
  // floating sums overflow.
  EXPECT_EQ(group.estimated_work_cycles, 20U);
  EXPECT_FALSE(group.useful_utilization.has_value());
  EXPECT_FALSE(group.work_lane_occupancy.has_value());
  EXPECT_FALSE(group.device_useful_utilization.has_value());

  // One such sample alone keeps every sum finite, and so every ratio.
  const mosa_package::ProfileReport single{.tiles = {{.samples = {estimated(0)}}}};
  // at(0) throws when no group is produced, instead of reading past the end.
  const mosa_profile::GroupSummary alone = mosa_profile::query(single, {}).groups.at(0);
  // 1e308 useful cycles over the sample's 10 cycles gives 1e307, which is large but finite, so the
  // ratio is present.
  EXPECT_EQ(alone.useful_utilization, 1e308 / 10);
  // Useful over physical, 1e308 divided by the largest finite double, a finite value just below
  // 0.56.
  EXPECT_EQ(alone.work_lane_occupancy, 1e308 / std::numeric_limits<double>::max());
  EXPECT_EQ(alone.device_useful_utilization, 1e308 / 10);
}

// Rejected: surrounding whitespace, digit separators, hex, signs on nonzero values, words for NaN
// and infinity, incomplete exponents and mantissas, repeated signs or points, suffixes, and texts
// with '/' or ':' (the bytes just below '0' and just above '9') next to digits.
TEST(UsefulWork, RejectsEveryOtherText) {
  const char* const cases[] = {" 1",    "1 ",  "",    "1_000",    "0x10",     "-1",       "-0.5",
                               "nan",   "NaN", "inf", "-inf",     "Infinity", "infinity", "1e400",
                               "1e",    "1e+", ".",   "+",        "-",        "e5",       "1.2.3",
                               "++1",   "1,5", "5f",  "1e5.0",    "\t2",      "1e-",      "12/4",
                               "1234:", "/",   ":",   "1234567/", "9999999:", "0000 000", "\xb0"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(useful_figure(text).has_value());
  }
  // Just beyond the largest finite double, where rounding gives infinity.
  EXPECT_FALSE(useful_figure("1.7976931348623159e308").has_value());
  // Beyond the double range without an exponent.
  EXPECT_FALSE(useful_figure("1" + std::string(400, '0')).has_value());
  // Underflow is accepted as zero even without an exponent, while the overflow above is rejected:
  // a 1 after 400 zeros past the point reads as 0.0.
  EXPECT_EQ(useful_figure("0." + std::string(400, '0') + "1"), 0.0);
}

// Both names must appear, spelled with this exact case, and the physical figure must be at least
// the useful one. For each name only the first entry counts: a later valid entry does not rescue
// an unusable first one, and later entries are ignored. Which of the two names comes first makes
// no difference, and 0 with 0 is a valid pair.
TEST(UsefulWork, PairsUsefulWithPhysicalWork) {
  const struct {
    const char* label;
    std::vector<ProfileMetadata> metadata;
    std::optional<std::pair<double, double>> expected;
  } cases[] = {
      {"both present", {{"usefulCycles", "300"}, {"physicalWorkCycles", "400"}}, {{300.0, 400.0}}},
      {"equal", {{"usefulCycles", "400"}, {"physicalWorkCycles", "400"}}, {{400.0, 400.0}}},
      {"physical below useful", {{"usefulCycles", "500"}, {"physicalWorkCycles", "400"}}, {}},
      {"only useful", {{"usefulCycles", "300"}}, {}},
      {"only physical", {{"physicalWorkCycles", "400"}}, {}},
      {"no metadata", {}, {}},
      {"name differs in case", {{"UsefulCycles", "300"}, {"physicalWorkCycles", "400"}}, {}},
      {"first entry unusable",
       {{"usefulCycles", "many"}, {"usefulCycles", "300"}, {"physicalWorkCycles", "400"}},
       {}},
      {"first entry counts",
       {{"physicalWorkCycles", "400"},
        {"usefulCycles", "300"},
        {"usefulCycles", "x"},
        {"physicalWorkCycles", "1"}},
       {{300.0, 400.0}}},
      {"both zero", {{"usefulCycles", "0"}, {"physicalWorkCycles", "0"}}, {{0.0, 0.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto estimate = mosa_profile::useful_work(with_metadata(c.metadata));
    // The presence check is an ASSERT, so a mismatch stops before the expected pair, which may be
    // empty, is dereferenced.
    ASSERT_EQ(estimate.has_value(), c.expected.has_value());
    if (estimate) {
      EXPECT_EQ(estimate->useful, c.expected->first);
      EXPECT_EQ(estimate->physical, c.expected->second);
    }
  }
}

}  // namespace
