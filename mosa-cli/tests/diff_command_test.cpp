// End-to-end tests of `mosa-profile diff` and `mosa-profile calibration-diff`: the real executable
// on profiles it synthesized and databases it calibrated, against the library's comparisons.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <simdjson.h>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/calibration_file.hpp>
#include <mosa_io/comparison_csv.hpp>
#include <mosa_io/comparison_json.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/query_set_comparison.hpp>
#include <mosa_profile/run_comparison.hpp>

#include "command_line_fixture.hpp"

namespace {

using namespace command_line_testing;
using mosa_profile::Presence;

// One tile on a 1 MHz clock. From before to after, kernel a grows from 100 to 110 cycles (10%),
// c stays at 100, d (30 cycles) goes and b (40 of the after time line's 250 cycles, 16%) comes.
constexpr const char* before_profile = R"({"format": "mosa-profile", "version": 1,
  "clock_hz": 1000000, "tiles": [{"physical_tile": 0, "samples": [
    {"start_cycle": 0, "end_cycle": 100, "step": {"phase": 0, "kernel": "a"}},
    {"start_cycle": 100, "end_cycle": 200, "step": {"phase": 1, "kernel": "c"}},
    {"start_cycle": 200, "end_cycle": 230, "step": {"phase": 2, "kernel": "d"}}]}]})";
constexpr const char* after_profile = R"({"format": "mosa-profile", "version": 1,
  "clock_hz": 1000000, "tiles": [{"physical_tile": 0, "samples": [
    {"start_cycle": 0, "end_cycle": 110, "step": {"phase": 0, "kernel": "a"}},
    {"start_cycle": 110, "end_cycle": 210, "step": {"phase": 1, "kernel": "c"}},
    {"start_cycle": 210, "end_cycle": 250, "step": {"phase": 2, "kernel": "b"}}]}]})";

// Splits on '\n' with getline, so a final newline adds no empty element. For example, "h\nr\n"
// gives two lines, which is why a CSV counts as its groups plus one header line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first cells of the table rows under the section titled `title`: from two lines below
// the title (past the header and the rule) to the next empty line.
std::vector<std::string> section_names(const std::string& table, const std::string& title) {
  const auto lines = lines_of(table);
  std::vector<std::string> names;
  // The scan goes on after a match, so a title that appeared twice would append the names of both
  // sections.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != title) continue;
    // Starting at i + 3 skips the title, the header and the rule. The loop stops at the first
    // empty line or at the end of the text.
    for (std::size_t row = i + 3; row < lines.size() && !lines[row].empty(); ++row) {
      // A cell ends at the first double space, so a name with single spaces inside stays whole. A
      // line without a double space gives npos, and substr then keeps the whole line.
      names.push_back(lines[row].substr(0, lines[row].find("  ")));
    }
  }
  return names;
}

// Keeps the comparison's order of groups, which the table sections and the gate messages are
// checked against.
std::vector<std::string> names_of(const mosa_profile::QueryReportComparison& comparison,
                                  Presence presence) {
  std::vector<std::string> names;
  for (const auto& group : comparison.groups) {
    if (group.presence == presence) names.push_back(group.name);
  }
  return names;
}

// Adds to the CommandLine fixture the library's answer that each command's output must equal.
class Diff : public CommandLine {
 protected:
  // The library's comparison of the two profiles under `query`.
  static mosa_profile::QueryReportComparison expected(const fs::path& before, const fs::path& after,
                                                      const mosa_profile::Query& query) {
    // Both profiles pass through the same query before they are compared, so the command's options
    // must turn into exactly this Query for the output to match byte for byte.
    return mosa_profile::compare_query_reports(
        mosa_profile::query(mosa_io::load_profile(before), query),
        mosa_profile::query(mosa_io::load_profile(after), query));
  }
};

TEST_F(Diff, JsonAndCsvAreTheLibrarysComparisonOfTwoSeeds) {
  // Seeds 1 and 2 give different profiles. The after file ends in .gz, so the command must read
  // gzip-compressed JSON as well.
  const fs::path before = synthesized("before.json", "1");
  const fs::path after = synthesized("after.json.gz", "2");
  const auto by_kernel = expected(before, after, {});
  // The same query the phase options below spell out; "0-5" on the command line must expand to
  // tiles 0 through 5.
  const auto by_phase = expected(before, after,
                                 {.group_by = mosa_profile::GroupBy::Phase,
                                  .kind = mosa_profile::StepKind::Compute,
                                  .tiles = {0, 1, 2, 3, 4, 5},
                                  .limit = 6});
  // Groups of all three presences must exist; otherwise the byte comparisons below could pass
  // without the added and removed paths ever being exercised.
  ASSERT_FALSE(names_of(by_kernel, Presence::Both).empty());
  ASSERT_FALSE(names_of(by_kernel, Presence::Before).empty());
  ASSERT_FALSE(names_of(by_kernel, Presence::After).empty());

  const std::vector<std::string> phase_options{"--group-by", "phase", "--kind",  "compute",
                                               "--tiles",    "0-5",   "--limit", "6"};
  // The command prints the JSON followed by a newline, while the CSV text is printed as the
  // library returns it.
  const struct {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--format", "json"}, mosa_io::to_json(by_kernel) + "\n"},
      {{"--format", "csv"}, mosa_io::to_csv(by_kernel)},
      {{"--group-by", "phase", "--kind", "compute", "--tiles", "0-5", "--limit", "6", "--format",
        "json"},
       mosa_io::to_json(by_phase) + "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"diff", before, after};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The trace labels failures by the last argument, which here is the format.
    SCOPED_TRACE(arguments.back());
    const Outcome result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected);
  }

  // The JSON reads back as the comparison's groups, in its order.
  simdjson::ondemand::parser parser;
  // The on-demand parser needs padded input, hence the copy into a padded_string.
  const simdjson::padded_string json(mosa_io::to_json(by_kernel));
  auto document = parser.iterate(json);
  // g counts the parsed groups, so the check after the loop catches a JSON array with missing or
  // extra groups.
  std::size_t g = 0;
  for (auto group : document["groups"].get_array()) {
    ASSERT_LT(g, by_kernel.groups.size());
    EXPECT_EQ(std::string_view(group["name"]), by_kernel.groups[g].name);
    EXPECT_EQ(std::string_view(group["presence"]),
              mosa_profile::presence_name(by_kernel.groups[g].presence));
    ++g;
  }
  EXPECT_EQ(g, by_kernel.groups.size());
  // The CSV has a header and one row per group, each of 21 cells.
  const auto rows = lines_of(mosa_io::to_csv(by_kernel));
  // The extra line is the header.
  ASSERT_EQ(rows.size(), by_kernel.groups.size() + 1);
  for (const auto& row : rows) {
    // Twenty commas means 21 cells. This count holds only while no cell contains a comma of its
    // own.
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 20) << row;
  }

  // With -o the same CSV goes to the file instead of standard output.
  ASSERT_EQ(run({"diff", before, after, "--format", "csv", "-o", at("diff.csv")}).status, 0);
  EXPECT_EQ(file_text(at("diff.csv")), mosa_io::to_csv(by_kernel));
}

TEST_F(Diff, TableShowsTheLargestChangesFirstThenAddedAndRemovedGroups) {
  const fs::path before = synthesized("before.json", "1");
  const fs::path after = synthesized("after.json", "2");
  const auto comparison = expected(before, after, {});
  const Outcome result = run({"diff", before, after});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& table = result.out;
  // The lists are compared in order, so each table section must list its groups in the
  // comparison's order.
  EXPECT_EQ(section_names(table, "groups on both sides, phase cycles, largest change first"),
            names_of(comparison, Presence::Both));
  EXPECT_EQ(section_names(table, "added groups (after only)"),
            names_of(comparison, Presence::After));
  EXPECT_EQ(section_names(table, "removed groups (before only)"),
            names_of(comparison, Presence::Before));
  const auto lines = lines_of(table);
  const auto title = std::find(lines.begin(), lines.end(),
                               "groups on both sides, phase cycles, largest change first");
  // This guards that the title was found and that a header line follows it.
  ASSERT_LT(title + 1, lines.end());
  // The header is split on white space, so column widths do not matter. "before", "after" and
  // "samples" repeat because some headings are two words.
  std::istringstream header(title[1]);
  const std::vector<std::string> words{std::istream_iterator<std::string>(header),
                                       std::istream_iterator<std::string>()};
  EXPECT_EQ(words, (std::vector<std::string>{"group", "before", "after", "delta", "change",
                                             "samples", "before", "samples", "after"}));
  // Without --fail-above the table has no gate column.
  EXPECT_EQ(table.find("fail-above"), std::string::npos) << table;
}

TEST_F(Diff, FailAboveExitsWithThreeWhenAGroupCrossesAndMarksIt) {
  write_text(at("before.json"), before_profile);
  write_text(at("after.json"), after_profile);
  const struct {
    std::string percent;
    int status;
    std::vector<std::string> marked;  // in table order: both sides first, then added
    std::string crossed_by;           // in the comparison's order: largest change first
  } cases[] = {
      {"16", 0, {}, ""},                // b is 16% of the after time line, not more
      {"15.9", 3, {"b"}, "b"},          // ... and now more
      {"10", 3, {"b"}, "b"},            // a grew by 10%, not more
      {"9.99", 3, {"a", "b"}, "b, a"},  // ... and now more
      {"0", 3, {"a", "b"}, "b, a"},     // c did not grow; d, removed, never crosses
      {"1e6", 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    const Outcome result =
        run({"diff", at("before.json"), at("after.json"), "--fail-above", c.percent});
    EXPECT_EQ(result.status, c.status) << result.err;
    std::vector<std::string> marked;
    for (const auto& line : lines_of(result.out)) {
      // A crossing row ends in two spaces and FAIL. Its name is the text up to the first space.
      if (line.ends_with("  FAIL")) marked.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(marked, c.marked) << result.out;
    // A passing gate writes a closing line to standard output and nothing to standard error. A
    // crossed gate writes one error line that keeps the percent as typed, such as "15.9", and
    // names the crossing groups separated by commas.
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_NE(result.out.find("no group crosses it"), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.err, "mosa-profile diff: --fail-above " + c.percent + "% crossed by " +
                                c.crossed_by + "\n");
    }
  }

  // The gate does not change the JSON, and a crossed gate keeps the written result.
  const Outcome json = run({"diff", at("before.json"), at("after.json"), "--format", "json",
                            "--fail-above", "5", "-o", at("diff.json")});
  EXPECT_EQ(json.status, 3);
  EXPECT_EQ(file_text(at("diff.json")),
            mosa_io::to_json(expected(at("before.json"), at("after.json"), {})) + "\n");
}

TEST_F(Diff, CalibrationDiffComparesDatabasesWrittenByCalibrate) {
  const fs::path first = synthesized("first.json", "1");
  const fs::path second = synthesized("second.json", "2");
  // Both databases share target t and differ only in build id, so the comparison sees no target
  // mismatch.
  ASSERT_EQ(
      run({"calibrate", "--target", "t", "--build-id", "b1", first, "-o", at("b1.json")}).status,
      0);
  ASSERT_EQ(
      run({"calibrate", "--target", "t", "--build-id", "b2", second, "-o", at("b2.json")}).status,
      0);
  const auto comparison = mosa_profile::compare_calibrations(
      mosa_io::load_calibration(at("b1.json")), mosa_io::load_calibration(at("b2.json")));
  // The first path given must become the "before" side.
  ASSERT_EQ(comparison.before_build_id, "b1");
  const struct {
    std::string format;
    std::string expected;
  } cases[] = {{"json", mosa_io::to_json(comparison) + "\n"}, {"csv", mosa_io::to_csv(comparison)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const Outcome result =
        run({"calibration-diff", at("b1.json"), at("b2.json"), "--format", c.format});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
  }

  const Outcome table = run({"calibration-diff", at("b1.json"), at("b2.json")});
  EXPECT_EQ(table.status, 0) << table.err;
  // Only substrings are checked here; the JSON and CSV cases above pin the full content.
  for (const char* expected :
       {"target t, build b1", "target t, build b2", "median before", "added", "removed"}) {
    EXPECT_NE(table.out.find(expected), std::string::npos) << expected << "\n" << table.out;
  }
  // A database against itself: every key on both sides, no change.
  const Outcome same = run({"calibration-diff", at("b1.json"), at("b1.json")});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out.find("added"), std::string::npos);
  EXPECT_EQ(same.out.find("removed"), std::string::npos);
  EXPECT_NE(same.out.find("+0.0%"), std::string::npos);
  EXPECT_EQ(same.out.find("differ"), std::string::npos);

  // Another target is named in the table and the JSON.
  ASSERT_EQ(
      run({"calibrate", "--target", "u", "--build-id", "b3", first, "-o", at("b3.json")}).status,
      0);
  const Outcome other = run({"calibration-diff", at("b1.json"), at("b3.json")});
  EXPECT_NE(other.out.find("the targets differ\n"), std::string::npos) << other.out;
  const Outcome other_json =
      run({"calibration-diff", at("b1.json"), at("b3.json"), "--format", "json"});
  // The compact JSON has no spaces, and the closing brace shows these are the object's last two
  // members.
  EXPECT_NE(other_json.out.find(R"("target_matches":false,"clock_matches":true})"),
            std::string::npos)
      << other_json.out;
}

TEST_F(Diff, ExitStatusesAndOneLineMessages) {
  write_text(at("before.json"), before_profile);
  // The tiles member is a number and clock_hz is missing, so loading fails.
  write_text(at("bad.json"), R"({"format": "mosa-profile", "version": 1, "tiles": 3})");
  const std::string good = at("before.json").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message_start;
  } cases[] = {
      {{"diff", good, at("missing.json")}, 1, at("missing.json").string() + ":"},
      {{"diff", at("bad.json"), good}, 1, at("bad.json").string() + ":"},
      {{"calibration-diff", good, good}, 1, good + ":"},  // a profile is not a database
      {{"calibration-diff", at("missing.json"), good}, 1, at("missing.json").string() + ":"},
      {{"diff", good}, 2, "mosa-profile diff: AFTER is required"},
      {{"diff", good, good, "--fail-above", "x"}, 2, "mosa-profile diff: --fail-above: 'x'"},
      {{"diff", good, good, "--fail-above", "-5"}, 2, "mosa-profile diff: --fail-above: '-5'"},
      {{"diff", good, good, "--fail-above", "nan"}, 2, "mosa-profile diff: --fail-above: 'nan'"},
      {{"diff", good, good, "--fail-above", "inf"}, 2, "mosa-profile diff: --fail-above: 'inf'"},
      {{"diff", good, good, "--group-by", "metadata"}, 2, "mosa-profile diff: --group-by metadata"},
      {{"diff", good, good, "--tiles", "3-1"}, 2, "mosa-profile diff: --tiles: '3-1'"},
      {{"diff", good, good, "--format", "xml"}, 2, "mosa-profile diff: --format: 'xml'"},
      {{"calibration-diff", good}, 2, "mosa-profile calibration-diff: AFTER is required"},
      {{"calibration-diff", good, good, "--fail-above", "5"}, 2, "mosa-profile calibration-diff: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_start);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    // A failed run writes nothing to standard output.
    EXPECT_EQ(result.out, "");
    // rfind at position 0 returning 0 is a prefix test.
    EXPECT_EQ(result.err.rfind(c.message_start, 0), 0U) << result.err;
    ASSERT_FALSE(result.err.empty());
    // The single newline must be the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }

  // A failed comparison leaves no output file behind.
  EXPECT_EQ(run({"diff", good, at("bad.json"), "-o", at("out.json")}).status, 1);
  // Only the two inputs remain in the directory; out.json was never created.
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.json", "before.json"}));
  // Asking either command for help exits with 0.
  EXPECT_EQ(run({"diff", "--help"}).status, 0);
  EXPECT_EQ(run({"calibration-diff", "--help"}).status, 0);
}

// --- two sets of runs ---------------------------------------------------------------------------

// A profile of one tile on a 1 MHz clock running the kernels one after the other, each for its
// cycles.
std::string sequential_profile(const std::vector<std::pair<std::string, int>>& kernels) {
  // Each sample starts at the cycle where the previous one ended, all in phase 0. For example,
  // {{"a", 100}, {"b", 10}} gives a at 0-100 and b at 100-110, a time line of 110 cycles.
  std::string samples;
  int cycle = 0;
  for (const auto& [kernel, cycles] : kernels) {
    // The comma goes only between samples, so the samples array stays valid JSON.
    samples += (samples.empty() ? "" : ", ") + std::string(R"({"start_cycle": )") +
               std::to_string(cycle) + R"(, "end_cycle": )" + std::to_string(cycle + cycles) +
               R"(, "step": {"phase": 0, "kernel": ")" + kernel + R"("}})";
    cycle += cycles;
  }
  return R"({"format": "mosa-profile", "version": 1, "clock_hz": 1000000, "tiles": [)"
         R"({"physical_tile": 0, "samples": [)" +
         samples + "]}]}";
}

class DiffSets : public CommandLine {
 protected:
  // Files named runN... synthesized with seed N, in the format their names ask for (JSON,
  // gzip-compressed JSON, columnar), and the query's answer over the records of a JSON twin of
  // each, appended to `reports`.
  std::vector<std::string> runs(const std::vector<std::string>& names,
                                std::vector<mosa_profile::QueryReport>& reports,
                                const mosa_profile::Query& query) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      // The seed is the fourth character, so each name must be "run" followed by a single digit;
      // "run12" would use seed 1.
      const std::string seed(1, name[3]);  // runN...
      paths.push_back(synthesized(name, seed).string());
      // The expected report comes from a JSON file with the same seed. The command therefore has
      // to read .mosa and .gz files into the same records as JSON for its output to match.
      reports.push_back(mosa_profile::query(
          mosa_io::load_profile(synthesized("twin" + seed + ".json", seed)), query));
    }
    return paths;
  }
};

TEST_F(DiffSets, JsonAndCsvAreTheLibrarysComparisonOfTheSetsInMixedFormats) {
  const mosa_profile::Query by_phase{.group_by = mosa_profile::GroupBy::Phase,
                                     .kind = mosa_profile::StepKind::Compute};
  const struct {
    std::vector<std::string> options;
    mosa_profile::Query query;
    bool json;
  } cases[] = {
      {{"--format", "json"}, {}, true},
      {{"--format", "csv"}, {}, false},
      {{"--group-by", "phase", "--kind", "compute", "--format", "json"}, by_phase, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    std::vector<mosa_profile::QueryReport> before_reports;
    std::vector<mosa_profile::QueryReport> after_reports;
    // Three before runs in three formats and two after runs in two.
    const auto before = runs({"run1.json", "run2.mosa", "run3.json.gz"}, before_reports, c.query);
    const auto after = runs({"run4.mosa", "run5.json"}, after_reports, c.query);
    const auto expected = mosa_profile::compare_query_report_sets(before_reports, after_reports);
    ASSERT_EQ(expected.before_runs, 3U);
    ASSERT_FALSE(expected.groups.empty());

    // --before and --after each take every path that follows them, up to the next option.
    std::vector<std::string> arguments{"diff", "--before"};
    arguments.insert(arguments.end(), before.begin(), before.end());
    arguments.push_back("--after");
    arguments.insert(arguments.end(), after.begin(), after.end());
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.json ? mosa_io::to_json(expected) + "\n" : mosa_io::to_csv(expected));
  }

  // The CSV has a header and one row per group, each of 20 cells.
  std::vector<mosa_profile::QueryReport> reports;
  const auto paths = runs({"run1.json", "run2.mosa"}, reports, {});
  // One run against one, taken from the two ends of the same reports.
  const auto rows = lines_of(mosa_io::to_csv(mosa_profile::compare_query_report_sets(
      std::span(reports).first(1), std::span(reports).last(1))));
  ASSERT_GT(rows.size(), 1U);
  // Nineteen commas means 20 cells, one fewer than the CSV of two single profiles.
  for (const auto& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 19) << row;
  EXPECT_EQ(rows.front().rfind("name,presence,before_runs,after_runs,", 0), 0U);
}

TEST_F(DiffSets, TableShowsMediansAndRangesAcrossRunsAndTheGate) {
  // Kernel a runs 100, 120 and 90 cycles before and 150 and 130 after; b runs only before (10
  // and 30), c only after (20 of a median time line of 150 cycles).
  const struct {
    std::string name;
    std::vector<std::pair<std::string, int>> kernels;
  } files[] = {
      {"b1.json", {{"a", 100}, {"b", 10}}}, {"b2.json", {{"a", 120}}},
      {"b3.json", {{"a", 90}, {"b", 30}}},  {"a1.json", {{"a", 150}}},
      {"a2.json", {{"a", 130}, {"c", 20}}},
  };
  for (const auto& file : files) write_text(at(file.name), sequential_profile(file.kernels));
  // Before time lines are 110, 120 and 120 (median 120) and after are 150 and 150 (median 150),
  // giving +30 cycles, +25.0%. With two runs the median shown is the lower middle value: 130 from
  // 130 and 150, and 10 from 10 and 30. a changes by +30 on 100, which is 30%, and c is 20 of 150,
  // which is 13.3%. Both exceed 10%, so the status is 3.
  const Outcome result = run({"diff", "--before", at("b1.json"), at("b2.json"), at("b3.json"),
                              "--after", at("a1.json"), at("a2.json"), "--fail-above", "10"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "mosa-profile diff: --fail-above 10% crossed by a, c\n");
  EXPECT_EQ(result.out, R"(before 3 runs, median time line 120 cycles
after  2 runs, median time line 150 cycles
median time line +30 cycles (+25.0%)

groups in both sets, median phase cycles across runs, largest change first
group  runs before  runs after  median before  median after  delta  change  range before  range after  fail-above 10%
-----  -----------  ----------  -------------  ------------  -----  ------  ------------  -----------  --------------
a                3           2            100           130    +30  +30.0%        90-120      130-150  FAIL

added groups (after set only), phase cycles
group  runs  median  of time line  range  fail-above 10%
-----  ----  ------  ------------  -----  --------------
c         1      20         13.3%  20-20  FAIL

removed groups (before set only), phase cycles
group  runs  median  range
-----  ----  ------  -----
b         2      10  10-30

--fail-above 10%: 2 groups cross it
)");

  // A looser gate passes: a grew by 30%, c is 13.3% of the median time line.
  const Outcome loose =
      run({"diff", "--before", at("b1.json"), at("b2.json"), at("b3.json"), "--after",
           at("a1.json"), at("a2.json"), "--fail-above", "30", "-o", at("diff.txt")});
  EXPECT_EQ(loose.status, 0) << loose.err;
  EXPECT_NE(file_text(at("diff.txt")).find("no group crosses it"), std::string::npos);
}

TEST_F(DiffSets, UsageErrorsAndBadFiles) {
  write_text(at("good.json"), sequential_profile({{"a", 10}}));
  write_text(at("bad.json"), R"({"format": "mosa-profile", "version": 1, "tiles": 3})");
  const std::string good = at("good.json").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message_start;
  } cases[] = {
      {{"diff"}, 2, "mosa-profile diff: BEFORE is required"},
      {{"diff", "--before", good}, 2, "mosa-profile diff: --before requires --after"},
      {{"diff", "--after", good}, 2, "mosa-profile diff: --after requires --before"},
      {{"diff", good, "--before", good, "--after", good},
       2,
       "mosa-profile diff: BEFORE excludes --before"},
      {{"diff", "--before", "--after", good}, 2, "mosa-profile diff: "},
      {{"diff", "--before", good, "--after", good, "--fail-above", "x"},
       2,
       "mosa-profile diff: --fail-above: 'x'"},
      {{"diff", "--before", good, "--after", good, "--group-by", "metadata"},
       2,
       "mosa-profile diff: --group-by metadata"},
      {{"diff", "--before", good, at("bad.json"), "--after", good},
       1,
       at("bad.json").string() + ":"},
      {{"diff", "--before", good, "--after", good, at("missing.mosa")},
       1,
       at("missing.mosa").string() + ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_start);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(c.message_start, 0), 0U) << result.err;
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }

  // A failed comparison leaves no output file behind.
  EXPECT_EQ(
      run({"diff", "--before", good, "--after", good, at("bad.json"), "-o", at("out.json")}).status,
      1);
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.json", "good.json"}));
}

}  // namespace
