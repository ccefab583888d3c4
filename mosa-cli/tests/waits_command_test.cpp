// End-to-end tests of `mosa-profile waits`: its JSON and CSV are the library's wait states, its
// table shows the totals and the --limit rows of each ranking.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/file_bytes.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_io/result_csv.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_profile/wait_states.hpp>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::Outcome;
namespace fs = std::filesystem;

// Groups these tests under their own fixture name; it adds no members to the shared command-line
// fixture, whose run, at and synthesized the tests use.
class WaitsCommand : public command_line_testing::CommandLine {};

// Formats part/whole as a percentage with one decimal, e.g. 1 of 3 gives "33.3%", so the table's
// printed percentages can be found as exact text; callers pass a nonzero whole.
std::string one_decimal_percentage(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// Each output must equal the library's serialization byte for byte; JSON gets one trailing
// newline, CSV none. The --limit case shows that the limit leaves the JSON whole.
TEST_F(WaitsCommand, JsonAndCsvAreTheLibrarysWaitStates) {
  const fs::path file = synthesized("profile.json");
  ASSERT_EQ(run({"synthesize", "--tiles", "6", "--samples-per-tile", "40", "--counter-periods", "3",
                 "-o", at("long.json")})
                .status,
            0);
  const auto report = mosa_io::load_profile(file);
  const auto long_report = mosa_io::load_profile(at("long.json"));
  const auto waits = mosa_profile::wait_states(report);
  // A profile with no barriers would make every comparison below trivially equal, so at least one
  // barrier is required.
  ASSERT_FALSE(waits.barriers.empty());
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"waits", file, "--format", "json"}, mosa_io::to_json(waits) + "\n"},
      {{"waits", file, "--format", "json", "--limit", "1"}, mosa_io::to_json(waits) + "\n"},
      {{"waits", file, "--format", "csv"}, mosa_io::to_csv(waits)},
      {{"waits", file, "--format", "json", "--unwrap"},
       mosa_io::to_json(mosa_profile::wait_states(report, mosa_profile::TimeLine::Unwrapped)) +
           "\n"},
      {{"waits", at("long.json"), "--format", "json", "--unwrap"},
       mosa_io::to_json(mosa_profile::wait_states(long_report, mosa_profile::TimeLine::Unwrapped)) +
           "\n"},
  };
  for (const auto& c : cases) {
    // Labels a failure by the case's last argument; both unwrapped cases share the label
    // "--unwrap".
    SCOPED_TRACE(c.arguments.back());
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected);
  }
  // Standard output stays empty with -o; the written file must read back through read_file as the
  // same JSON text.
  ASSERT_EQ(run({"waits", file, "--format", "json", "-o", at("waits.json.gz")}).status, 0);
  EXPECT_EQ(mosa_io::read_file(at("waits.json.gz")), mosa_io::to_json(waits) + "\n");
}

TEST_F(WaitsCommand, TableShowsTotalsAndLimitedRankings) {
  const fs::path file = synthesized("profile.json");
  const auto waits = mosa_profile::wait_states(mosa_io::load_profile(file));
  // More than two tiles makes --limit 2 actually cut the tile ranking, so "2 of N" appears.
  // Nonzero synchronization cycles keep the first percentage from dividing by zero.
  ASSERT_GT(waits.tiles.size(), 2U);
  ASSERT_GT(waits.synchronization_cycles, 0U);
  const Outcome result = run({"waits", file, "--limit", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string& table = result.out;
  const std::uint64_t all_waits = waits.synchronization_wait_cycles + waits.exchange_wait_cycles;
  const std::uint64_t all_cycles = waits.synchronization_cycles + waits.exchange_cycles;
  // Each fragment must appear somewhere in the table; the order and counts of rows are checked
  // below.
  for (const std::string& text :
       {std::string("wait states at ") +
            std::to_string(waits.synchronization_barriers + waits.exchange_barriers) + " barriers",
        one_decimal_percentage(waits.synchronization_wait_cycles, waits.synchronization_cycles),
        one_decimal_percentage(all_waits, all_cycles),
        "tiles that cause the most waiting (2 of " + std::to_string(waits.tiles.size()) + ")",
        std::string("late steps (the step before a last arrival) that cause the most waiting"),
        waits.late_steps.front().name,
        "barriers with the most waiting (2 of " + std::to_string(waits.barriers.size()) + ")",
        std::string("compute load balance"), std::string("\nprofile ")}) {
    EXPECT_NE(table.find(text), std::string::npos) << text << "\n" << table;
  }
  // The rows under each table's rule: the totals, then at most --limit rows of each ranking (the
  // balance adds the whole profile's row).
  std::vector<std::size_t> rows;
  // For each rule line, count the lines from the one after it up to the next blank line. For
  // example, "--\na\nb\n\nx" gives first at 'a' and blank at the newline after 'b', which counts 2
  // newlines and so 2 rows. A table with no blank line counts to its last character.
  for (std::size_t rule = table.find("\n--"); rule != std::string::npos;
       rule = table.find("\n--", rule + 1)) {
    const std::size_t first = table.find('\n', rule + 1) + 1;
    const std::size_t blank = std::min(table.find("\n\n", first), table.size() - 1);
    rows.push_back(first > blank
                       ? 0
                       : static_cast<std::size_t>(std::count(
                             table.begin() + static_cast<std::ptrdiff_t>(first),
                             table.begin() + static_cast<std::ptrdiff_t>(blank) + 1, '\n')));
  }
  const auto limited = [](std::size_t count) { return std::min<std::size_t>(count, 2); };
  // There are five rules in table order: totals (3 rows), tiles (2, by the assertion above), late
  // steps, barriers (2, which needs at least two barriers), and compute balance plus its
  // whole-profile row.
  EXPECT_EQ(rows, (std::vector<std::size_t>{3, 2, limited(waits.late_steps.size()), 2,
                                            limited(waits.phase_balance.size()) + 1}))
      << table;
}

TEST_F(WaitsCommand, ProfileWithoutBarriersAndBadUsage) {
  // Has a single tile with a single sample and no steps, so there are no barriers and every wait
  // ranking is empty.
  command_line_testing::write_text(at("plain.json"), R"({"format": "mosa-profile", "version": 1,
    "tiles": [{"physical_tile": 0, "samples": [{"start_cycle": 0, "end_cycle": 5}]}]})");
  const Outcome plain = run({"waits", at("plain.json")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("wait states at 0 barriers"), std::string::npos) << plain.out;
  EXPECT_EQ(
      run({"waits", at("plain.json"), "--format", "json"}).out,
      mosa_io::to_json(mosa_profile::wait_states(mosa_io::load_profile(at("plain.json")))) + "\n");

  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message_start;
  } cases[] = {
      {{"waits", at("missing.json")}, 1, at("missing.json").string() + ":"},
      {{"waits"}, 2, "mosa-profile waits: FILE is required"},
      {{"waits", at("plain.json"), "--limit", "-2"}, 2, "mosa-profile waits: --limit: '-2' is not"},
      {{"waits", at("plain.json"), "--format", "xml"}, 2, "mosa-profile waits: --format: 'xml'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_start);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can only match at the start, so this checks a prefix and nothing
    // further into the message.
    EXPECT_EQ(result.err.rfind(c.message_start, 0), 0U) << result.err;
  }
}

}  // namespace
