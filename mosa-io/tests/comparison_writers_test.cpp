/*
 * Checks the JSON and CSV writers for three comparison types against exact text: a query report
 * comparison, a calibration comparison and a comparison of two sets of runs. Each writer lists
 * every member in a fixed order, even for an empty comparison, and a missing side shows as null in
 * JSON and as an empty cell in CSV. CSV rows end in CR LF and follow a header. A field holding a
 * comma or a quote is wrapped in quotes, with the quotes inside doubled. The builders mix a group
 * present on both sides with one-sided groups.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <mosa_io/comparison_csv.hpp>
#include <mosa_io/comparison_json.hpp>
#include <mosa_io/file_error.hpp>

namespace {

using namespace mosa_profile;

// The largest unsigned and signed 64-bit values, whose 20- and 19-digit forms must appear exactly
// in both formats.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t max_i64 = std::numeric_limits<std::int64_t>::max();

// A group on both sides with every value distinct, one added with extreme values, one removed
// whose name needs quoting in CSV.
QueryReportComparison three_groups() {
  // Every before, after and delta differs, so a member printed from the wrong field changes the
  // text; the deltas are after minus before (130 − 100 = 30, 190 − 200 = −10) and include
  // negatives.
  const GroupComparison grown{.name = "mul",
                              .presence = Presence::Both,
                              .before_phase_cycles = 100,
                              .after_phase_cycles = 130,
                              .delta_phase_cycles = 30,
                              .before_work_cycles = 200,
                              .after_work_cycles = 190,
                              .delta_work_cycles = -10,
                              .before_sample_count = 4,
                              .after_sample_count = 5,
                              .delta_sample_count = 1,
                              .before_p50_cycles = 20,
                              .after_p50_cycles = 21,
                              .delta_p50_cycles = 1,
                              .before_p95_cycles = 40,
                              .after_p95_cycles = 38,
                              .delta_p95_cycles = -2,
                              .before_maximum_cycles = 50,
                              .after_maximum_cycles = 60,
                              .delta_maximum_cycles = 10,
                              .phase_change = 0.3};
  // Only after members and deltas are set; the expected text prints every before member and
  // phase_change as null or an empty cell rather than 0.
  const GroupComparison added{.name = "new",
                              .presence = Presence::After,
                              .after_phase_cycles = max_u64,
                              .delta_phase_cycles = max_i64,
                              .after_work_cycles = 7,
                              .delta_work_cycles = 7,
                              .after_sample_count = 1,
                              .delta_sample_count = 1,
                              .after_p50_cycles = 4294967295U,
                              .delta_p50_cycles = 4294967295,
                              .after_p95_cycles = 3,
                              .delta_p95_cycles = 3,
                              .after_maximum_cycles = 3,
                              .delta_maximum_cycles = 3};
  // The name holds a comma and quotes, so CSV must wrap it as "old, ""slow""", while JSON escapes
  // the quotes with backslashes.
  const GroupComparison removed{.name = "old, \"slow\"",
                                .presence = Presence::Before,
                                .before_phase_cycles = 9,
                                .delta_phase_cycles = -9,
                                .before_work_cycles = 9,
                                .delta_work_cycles = -9,
                                .before_sample_count = 2,
                                .delta_sample_count = -2,
                                .before_p50_cycles = 4,
                                .delta_p50_cycles = -4,
                                .before_p95_cycles = 5,
                                .delta_p95_cycles = -5,
                                .before_maximum_cycles = 5,
                                .delta_maximum_cycles = -5};
  // The groups are given as new, mul, old and written in that order, not sorted by name.
  return {.groups = {added, grown, removed},
          .before_matched_sample_count = 6,
          .after_matched_sample_count = 6,
          .before_profile_span_cycles = 1000,
          .after_profile_span_cycles = 900,
          .delta_profile_span_cycles = -100};
}

// add names only n while mul names dtype and n, so the CSV needs a column for each. mul is present
// only before, and its median and p95 of 0 print as 0 while its after members are null or empty.
CalibrationComparison two_keys() {
  return {.measurements = {{.kernel = "add",
                            .dimensions = {{"n", "8"}},
                            .presence = Presence::Both,
                            .before_median_cycles = 10,
                            .after_median_cycles = 15,
                            .before_p95_cycles = 12,
                            .after_p95_cycles = 18,
                            .before_samples = 3,
                            .after_samples = 4,
                            .median_change = 0.5},
                           {.kernel = "mul",
                            .dimensions = {{"dtype", "f32"}, {"n", "16"}},
                            .presence = Presence::Before,
                            .before_median_cycles = 0,
                            .before_p95_cycles = 0,
                            .before_samples = 1}},
          .before_build_id = "b1",
          .after_build_id = "b2",
          .target_matches = true,
          .clock_matches = false};
}

// No whitespace between tokens and null for each missing side; within each group the members run
// before, after, delta for each measure and end with phase_change.
TEST(ComparisonJson, QueryReportComparisonHasEveryFieldInOrder) {
  EXPECT_EQ(
      mosa_io::to_json(three_groups()),
      R"({"groups":[)"
      R"({"name":"new","presence":"after","before_phase_cycles":null,)"
      R"("after_phase_cycles":18446744073709551615,"delta_phase_cycles":9223372036854775807,)"
      R"("before_work_cycles":null,"after_work_cycles":7,"delta_work_cycles":7,)"
      R"("before_sample_count":null,"after_sample_count":1,"delta_sample_count":1,)"
      R"("before_p50_cycles":null,"after_p50_cycles":4294967295,"delta_p50_cycles":4294967295,)"
      R"("before_p95_cycles":null,"after_p95_cycles":3,"delta_p95_cycles":3,)"
      R"("before_maximum_cycles":null,"after_maximum_cycles":3,"delta_maximum_cycles":3,)"
      R"("phase_change":null},)"
      R"({"name":"mul","presence":"both","before_phase_cycles":100,"after_phase_cycles":130,)"
      R"("delta_phase_cycles":30,"before_work_cycles":200,"after_work_cycles":190,)"
      R"("delta_work_cycles":-10,"before_sample_count":4,"after_sample_count":5,)"
      R"("delta_sample_count":1,"before_p50_cycles":20,"after_p50_cycles":21,)"
      R"("delta_p50_cycles":1,"before_p95_cycles":40,"after_p95_cycles":38,"delta_p95_cycles":-2,)"
      R"("before_maximum_cycles":50,"after_maximum_cycles":60,"delta_maximum_cycles":10,)"
      R"("phase_change":0.3},)"
      R"({"name":"old, \"slow\"","presence":"before","before_phase_cycles":9,)"
      R"("after_phase_cycles":null,"delta_phase_cycles":-9,"before_work_cycles":9,)"
      R"("after_work_cycles":null,"delta_work_cycles":-9,"before_sample_count":2,)"
      R"("after_sample_count":null,"delta_sample_count":-2,"before_p50_cycles":4,)"
      R"("after_p50_cycles":null,"delta_p50_cycles":-4,"before_p95_cycles":5,)"
      R"("after_p95_cycles":null,"delta_p95_cycles":-5,"before_maximum_cycles":5,)"
      R"("after_maximum_cycles":null,"delta_maximum_cycles":-5,"phase_change":null}],)"
      R"("before_matched_sample_count":6,"after_matched_sample_count":6,)"
      R"("before_profile_span_cycles":1000,"after_profile_span_cycles":900,)"
      R"("delta_profile_span_cycles":-100})");
}

// An empty comparison still writes every member: an empty array, zero counts, empty build ids and
// false flags.
TEST(ComparisonJson, EmptyComparisonsKeepTheirMembers) {
  EXPECT_EQ(mosa_io::to_json(QueryReportComparison{}),
            R"({"groups":[],"before_matched_sample_count":0,"after_matched_sample_count":0,)"
            R"("before_profile_span_cycles":0,"after_profile_span_cycles":0,)"
            R"("delta_profile_span_cycles":0})");
  EXPECT_EQ(mosa_io::to_json(CalibrationComparison{}),
            R"({"measurements":[],"before_build_id":"","after_build_id":"",)"
            R"("target_matches":false,"clock_matches":false})");
}

// dimensions becomes a JSON object of its name-value pairs with string values, and median_change
// is null for the one-sided key.
TEST(ComparisonJson, CalibrationComparisonHasEveryFieldInOrder) {
  EXPECT_EQ(mosa_io::to_json(two_keys()),
            R"({"measurements":[)"
            R"({"kernel":"add","dimensions":{"n":"8"},"presence":"both",)"
            R"("before_median_cycles":10,"after_median_cycles":15,"before_p95_cycles":12,)"
            R"("after_p95_cycles":18,"before_samples":3,"after_samples":4,"median_change":0.5},)"
            R"({"kernel":"mul","dimensions":{"dtype":"f32","n":"16"},"presence":"before",)"
            R"("before_median_cycles":0,"after_median_cycles":null,"before_p95_cycles":0,)"
            R"("after_p95_cycles":null,"before_samples":1,"after_samples":null,)"
            R"("median_change":null}],)"
            R"("before_build_id":"b1","after_build_id":"b2","target_matches":true,)"
            R"("clock_matches":false})");
}

// The byte 0xff never occurs in UTF-8, so the writer refuses the third group's name. Only the
// member path groups[2].name in the message is checked, not its wording, and reaching FAIL means
// to_json returned instead of throwing.
TEST(ComparisonJson, TextThatIsNotUtf8NamesItsMember) {
  QueryReportComparison comparison = three_groups();
  comparison.groups[2].name = "bad \xff";
  try {
    (void)mosa_io::to_json(comparison);
    FAIL() << "no error";
  } catch (const mosa_io::FileError& error) {
    EXPECT_NE(std::string(error.what()).find("groups[2].name"), std::string::npos) << error.what();
  }
}

// The one-sided groups leave the missing side's cells and phase_change empty while their deltas
// are still printed; the removed group's name is the only quoted field.
TEST(ComparisonCsv, OneRowPerGroupWithEmptyCellsOnTheMissingSide) {
  EXPECT_EQ(mosa_io::to_csv(three_groups()),
            "name,presence,before_phase_cycles,after_phase_cycles,delta_phase_cycles,"
            "before_work_cycles,after_work_cycles,delta_work_cycles,before_sample_count,"
            "after_sample_count,delta_sample_count,before_p50_cycles,after_p50_cycles,"
            "delta_p50_cycles,before_p95_cycles,after_p95_cycles,delta_p95_cycles,"
            "before_maximum_cycles,after_maximum_cycles,delta_maximum_cycles,phase_change\r\n"
            "new,after,,18446744073709551615,9223372036854775807,,7,7,,1,1,,4294967295,"
            "4294967295,,3,3,,3,3,\r\n"
            "mul,both,100,130,30,200,190,-10,4,5,1,20,21,1,40,38,-2,50,60,10,0.3\r\n"
            "\"old, \"\"slow\"\"\",before,9,,-9,9,,-9,2,,-2,4,,-4,5,,-5,5,,-5,\r\n");
}

// Dimension columns are named dimensions.<name> and sit between kernel and presence. Here they
// come as dtype then n even though the first key names only n, and a key without a name leaves its
// cell empty. With no measurements there are no dimension columns, only the fixed header.
TEST(ComparisonCsv, CalibrationKeysWithTheUnionOfDimensionColumns) {
  EXPECT_EQ(mosa_io::to_csv(two_keys()),
            "kernel,dimensions.dtype,dimensions.n,presence,before_median_cycles,"
            "after_median_cycles,before_p95_cycles,after_p95_cycles,before_samples,after_samples,"
            "median_change\r\n"
            "add,,8,both,10,15,12,18,3,4,0.5\r\n"
            "mul,f32,16,before,0,,0,,1,,\r\n");
  EXPECT_EQ(mosa_io::to_csv(CalibrationComparison{}),
            "kernel,presence,before_median_cycles,after_median_cycles,before_p95_cycles,"
            "after_p95_cycles,before_samples,after_samples,median_change\r\n");
}

// Two sets of runs: a group in both with every value distinct, one only after with extreme
// values, whose name needs quoting in CSV.
QueryReportSetComparison two_set_groups() {
  // The set values are consistent medians: phase delta 131 − 100 = 31 with change 31 / 100 = 0.31,
  // and work delta 5 − 2 = 3 with change 3 / 2 = 1.5. Minimum, median and maximum differ within
  // each side.
  const GroupSetComparison grown{.name = "mul",
                                 .presence = Presence::Both,
                                 .before_runs = 3,
                                 .after_runs = 2,
                                 .before_minimum_phase_cycles = 90,
                                 .before_median_phase_cycles = 100,
                                 .before_maximum_phase_cycles = 120,
                                 .after_minimum_phase_cycles = 130,
                                 .after_median_phase_cycles = 131,
                                 .after_maximum_phase_cycles = 150,
                                 .delta_median_phase_cycles = 31,
                                 .median_phase_change = 0.31,
                                 .before_minimum_work_cycles = 1,
                                 .before_median_work_cycles = 2,
                                 .before_maximum_work_cycles = 3,
                                 .after_minimum_work_cycles = 4,
                                 .after_median_work_cycles = 5,
                                 .after_maximum_work_cycles = 6,
                                 .delta_median_work_cycles = 3,
                                 .median_work_change = 1.5};
  // An after-only group with a quoted name, every after phase value at the 64-bit maximum and work
  // values of 0, so a zero must still print as 0 and not as empty.
  const GroupSetComparison added{.name = "new, \"big\"",
                                 .presence = Presence::After,
                                 .after_runs = 1,
                                 .after_minimum_phase_cycles = max_u64,
                                 .after_median_phase_cycles = max_u64,
                                 .after_maximum_phase_cycles = max_u64,
                                 .delta_median_phase_cycles = max_i64,
                                 .after_minimum_work_cycles = 0,
                                 .after_median_work_cycles = 0,
                                 .after_maximum_work_cycles = 0};
  // Top-level run counts and median spans, with a negative delta.
  return {.groups = {added, grown},
          .before_runs = 3,
          .after_runs = 2,
          .before_median_profile_span_cycles = 1000,
          .after_median_profile_span_cycles = 900,
          .delta_median_profile_span_cycles = -100};
}

// before_runs prints 0 for the after-only group even though its before cycle members are null;
// delta_median_work_cycles, never set, prints 0 while median_work_change prints null.
TEST(ComparisonJson, QueryReportSetComparisonHasEveryFieldInOrder) {
  EXPECT_EQ(
      mosa_io::to_json(two_set_groups()),
      R"({"groups":[)"
      R"({"name":"new, \"big\"","presence":"after","before_runs":0,"after_runs":1,)"
      R"("before_minimum_phase_cycles":null,"before_median_phase_cycles":null,)"
      R"("before_maximum_phase_cycles":null,"after_minimum_phase_cycles":18446744073709551615,)"
      R"("after_median_phase_cycles":18446744073709551615,)"
      R"("after_maximum_phase_cycles":18446744073709551615,)"
      R"("delta_median_phase_cycles":9223372036854775807,"median_phase_change":null,)"
      R"("before_minimum_work_cycles":null,"before_median_work_cycles":null,)"
      R"("before_maximum_work_cycles":null,"after_minimum_work_cycles":0,)"
      R"("after_median_work_cycles":0,"after_maximum_work_cycles":0,)"
      R"("delta_median_work_cycles":0,"median_work_change":null},)"
      R"({"name":"mul","presence":"both","before_runs":3,"after_runs":2,)"
      R"("before_minimum_phase_cycles":90,"before_median_phase_cycles":100,)"
      R"("before_maximum_phase_cycles":120,"after_minimum_phase_cycles":130,)"
      R"("after_median_phase_cycles":131,"after_maximum_phase_cycles":150,)"
      R"("delta_median_phase_cycles":31,"median_phase_change":0.31,)"
      R"("before_minimum_work_cycles":1,"before_median_work_cycles":2,)"
      R"("before_maximum_work_cycles":3,"after_minimum_work_cycles":4,)"
      R"("after_median_work_cycles":5,"after_maximum_work_cycles":6,)"
      R"("delta_median_work_cycles":3,"median_work_change":1.5}],)"
      R"("before_runs":3,"after_runs":2,"before_median_profile_span_cycles":1000,)"
      R"("after_median_profile_span_cycles":900,"delta_median_profile_span_cycles":-100})");
  // An empty set comparison keeps every top-level member, with an empty groups array.
  EXPECT_EQ(mosa_io::to_json(QueryReportSetComparison{}),
            R"({"groups":[],"before_runs":0,"after_runs":0,)"
            R"("before_median_profile_span_cycles":0,"after_median_profile_span_cycles":0,)"
            R"("delta_median_profile_span_cycles":0})");
}

// The after-only group's before cells are empty and its before run count reads 0; both of its
// change columns are empty, while its delta columns are not.
TEST(ComparisonCsv, OneRowPerGroupOfTwoSetsWithEmptyCellsForASetWithoutIt) {
  EXPECT_EQ(mosa_io::to_csv(two_set_groups()),
            "name,presence,before_runs,after_runs,before_minimum_phase_cycles,"
            "before_median_phase_cycles,before_maximum_phase_cycles,after_minimum_phase_cycles,"
            "after_median_phase_cycles,after_maximum_phase_cycles,delta_median_phase_cycles,"
            "median_phase_change,before_minimum_work_cycles,before_median_work_cycles,"
            "before_maximum_work_cycles,after_minimum_work_cycles,after_median_work_cycles,"
            "after_maximum_work_cycles,delta_median_work_cycles,median_work_change\r\n"
            "\"new, \"\"big\"\"\",after,0,1,,,,18446744073709551615,18446744073709551615,"
            "18446744073709551615,9223372036854775807,,,,,0,0,0,0,\r\n"
            "mul,both,3,2,90,100,120,130,131,150,31,0.31,1,2,3,4,5,6,3,1.5\r\n");
}

}  // namespace
