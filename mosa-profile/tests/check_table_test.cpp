/*
 * Runs the check runner demo and the real checks executable as child processes and reads what they
 * print and report. `run` starts a shell command through popen with stderr folded into the pipe
 * and keeps the whole output and the exit code, and `run_demo` puts the demo path from
 * MOSA_CHECK_RUNNER_DEMO in front of the arguments. The demo tests look for gtest-style status
 * lines, listings and filters in that text. The location test has the checks executable write a
 * gtest XML report, picks each testcase's name, file and line out of it with `attribute`, and
 * opens the source with `line_of` to see what stands one line lower.
 */
#include "check_table.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Output of one command with stdout and stderr mixed; exit_status stays -1 when popen fails or the
// child did not exit normally.
struct DemoRun {
  std::string output;
  int exit_status = -1;
};

DemoRun run(const std::string& command_line) {
  // Folding stderr into stdout lets the tests find failure messages wherever the runner prints
  // them.
  const std::string command = command_line + " 2>&1";
  DemoRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads in 4096-byte chunks until fread returns 0, at end of output or on a read error.
  for (std::size_t read = 0; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  // A child killed by a signal has no exit code, so it is reported as -1, which the tests never
  // expect.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

DemoRun run_demo(const std::string& arguments) {
  return run(std::string(MOSA_CHECK_RUNNER_DEMO) + " " + arguments);
}

// The value of attribute `name` in one XML start tag, as written (the runner escapes nothing in
// the names, paths and numbers read here); empty when absent.
std::string attribute(const std::string& element, const std::string& name) {
  // The leading space keeps a search for `name` from matching inside a longer attribute name such
  // as `filename`.
  const std::string opening = " " + name + "=\"";
  const std::size_t start = element.find(opening);
  if (start == std::string::npos) return {};
  const std::size_t value = start + opening.size();
  // With no closing quote, find gives npos and substr returns the rest of the element.
  return element.substr(value, element.find('"', value) - value);
}

// The text of line `number` (counted from 1) of `path`; empty when the file is shorter.
std::string line_of(const std::string& path, int number) {
  std::ifstream file(path);
  std::string line;
  // Each getline overwrites `line`, so after `number` successful reads it holds line `number`.
  for (int i = 0; i < number && std::getline(file, line); ++i) {
  }
  return line;
}

TEST(CheckRunner, AFailingCheckDoesNotStopTheOthers) {
  const DemoRun run = run_demo("failing");
  // The demo's middle check fails, so the exit code must be nonzero even though the checks on
  // either side pass.
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.output.find("[       OK ] tests.passes_first"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[  FAILED  ] tests.fails_with_both_values"), std::string::npos)
      << run.output;
  // passes_last comes after the failing check, so its OK line shows the runner went on after the
  // failure.
  EXPECT_NE(run.output.find("[       OK ] tests.passes_last"), std::string::npos) << run.output;
  // ASSERT_EQ(40 + 1, 42) fails, and its message has to print both 41 and 42.
  EXPECT_NE(run.output.find("41"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("42"), std::string::npos) << run.output;
}

TEST(CheckRunner, AllPassingChecksExitWithZero) {
  const DemoRun run = run_demo("passing");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // The passing table has three entries, all of which pass.
  EXPECT_NE(run.output.find("[  PASSED  ] 3 tests"), std::string::npos) << run.output;
}

TEST(CheckRunner, ListsAndSelectsChecksByName) {
  const DemoRun listing = run_demo("failing --gtest_list_tests");
  EXPECT_EQ(listing.exit_status, 0);
  // The listing names the suite "tests." and then each check indented by two spaces, in table
  // order, and listing exits with 0 even for the failing table.
  EXPECT_EQ(listing.output, "tests.\n  passes_first\n  fails_with_both_values\n  passes_last\n");

  const DemoRun selected = run_demo("failing --gtest_filter=tests.passes_last");
  EXPECT_EQ(selected.exit_status, 0) << selected.output;
  // Only passes_last runs, so the summary counts one test and the failing check's name does not
  // appear anywhere in the output.
  EXPECT_NE(selected.output.find("[  PASSED  ] 1 test"), std::string::npos) << selected.output;
  EXPECT_EQ(selected.output.find("fails_with_both_values"), std::string::npos) << selected.output;
}

TEST(CheckTable, IsOrderedByNameWithoutDuplicates) {
  const auto table = mosa_profile::tests::check_table();
  ASSERT_FALSE(table.empty());
  // Sorted together with no equal neighbours means names strictly rise, so no name is in the table
  // twice.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  EXPECT_EQ(std::adjacent_find(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.name == b.name; }),
            table.end());
}

// Each check is reported at its own definition: the file of its function and the line just above
// the function, where that file records the location.
TEST(CheckTable, ReportsEachCheckAtItsOwnDefinition) {
  // Every check the checks executable must report, with the file name its function is defined in.
  const std::map<std::string, std::string> file_of{
      {"boundaries_separate_arrival_skew_and_preserve_epochs_across_clock_wrap",
       "exchange_boundary_checks.cpp"},
      {"calibration_excludes_merged_calls_without_uniform_geometry", "calibration_checks.cpp"},
      {"calibration_normalizes_merged_invocations_and_excludes_graph_metadata",
       "calibration_checks.cpp"},
      {"common_origin_does_not_turn_first_exchange_skew_into_later_skew", "query_checks.cpp"},
      {"filters_by_normalized_time_and_metadata_across_counter_wrap", "query_checks.cpp"},
      {"groups_by_semantic_metadata_value", "query_checks.cpp"},
      {"groups_parallel_samples_by_kernel", "query_checks.cpp"},
      {"phase_cycles_include_sequential_repeated_operations", "query_checks.cpp"},
      {"randomized_exchange_role_accounting_tracks_simultaneous_intervals",
       "exchange_role_checks.cpp"},
      {"randomized_queries_crop_one_common_initial_entry_span", "query_checks.cpp"},
  };
  // The process id in the file name keeps parallel runs of this test from writing the same
  // temporary report.
  const std::filesystem::path xml = std::filesystem::temp_directory_path() /
                                    ("mosa_check_locations_" + std::to_string(::getpid()) + ".xml");
  const DemoRun checks =
      run(std::string(MOSA_PROFILE_CHECKS) + " --gtest_output=xml:" + xml.string());
  EXPECT_EQ(checks.exit_status, 0) << checks.output;
  std::ifstream file(xml);
  const std::string report((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  // The report is fully read into memory before the file is removed.
  std::filesystem::remove(xml);

  std::map<std::string, std::string> seen;
  // Each pass takes one `<testcase ` start tag, up to its closing `>`, and the next search starts
  // just after it.
  for (std::size_t at = report.find("<testcase "); at != std::string::npos;
       at = report.find("<testcase ", at + 1)) {
    const std::string element = report.substr(at, report.find('>', at) - at);
    const std::string name = attribute(element, "name");
    const std::string path = attribute(element, "file");
    const int line = std::stoi(attribute(element, "line"));
    SCOPED_TRACE(name);
    // ASSERT stops at an unknown name, so file_of.at below never throws.
    ASSERT_TRUE(file_of.contains(name));
    EXPECT_EQ(std::filesystem::path(path).filename(), file_of.at(name));
    EXPECT_EQ(line_of(path, line + 1), "void " + name + "() {");
    seen[name] = path;
  }
  // Names are keys in seen, so equal sizes plus the contains check above mean each listed check
  // was reported.
  EXPECT_EQ(seen.size(), file_of.size()) << report;
}

}  // namespace
