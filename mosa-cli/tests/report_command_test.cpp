// End-to-end tests of `mosa-profile report`: the page carries the library's answers as their JSON
// writers write them, inlines everything it needs, cannot be cut short by a name in the profile,
// and a failed run leaves no file behind. That the page draws in a browser is the browser tests'
// part (report/tests).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/profile_file.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/tile_activity.hpp>
#include <mosa_profile/wait_states.hpp>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::file_text;
using command_line_testing::Outcome;
namespace fs = std::filesystem;

class ReportCommand : public command_line_testing::CommandLine {};

bool holds(const std::string& page, const std::string& text) {
  return page.find(text) != std::string::npos;
}

TEST_F(ReportCommand, PageCarriesTheLibrarysAnswers) {
  const fs::path file = synthesized("profile.json");
  const auto report = mosa_io::load_profile(file);
  for (const bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap ? "unwrapped" : "modular");
    const auto time_line =
        unwrap ? mosa_profile::TimeLine::Unwrapped : mosa_profile::TimeLine::Modular;
    std::vector<std::string> arguments{"report", file.string(), "-o", at("report.html")};
    if (unwrap) arguments.push_back("--unwrap");
    const Outcome result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::string page = file_text(at("report.html"));

    auto waits = mosa_profile::wait_states(report, time_line);
    // The profile is small enough that the page holds every list whole,
    ASSERT_LE(waits.tiles.size(), 20U);
    ASSERT_LE(waits.late_steps.size(), 20U);
    // but for the compute balance of each phase, which no chart shows.
    const std::string listed_balances =
        R"("phase_balance":{"shown":0,"of":)" + std::to_string(waits.phase_balance.size()) + "}";
    waits.phase_balance.clear();
    const std::string expected[] = {
        R"("file":"profile.json")",
        unwrap ? R"("time_line":"unwrapped")" : R"("time_line":"modular")",
        R"("kernels":)" + mosa_io::to_json(mosa_profile::query(report, {.time_line = time_line})),
        R"("kinds":)" +
            mosa_io::to_json(mosa_profile::query(
                report, {.group_by = mosa_profile::GroupBy::Kind, .time_line = time_line})),
        R"("activity":)" +
            mosa_io::to_json(mosa_profile::tile_activity(report, {.time_line = time_line})),
        R"("waits":)" + mosa_io::to_json(waits),
        listed_balances,
        R"("info":"file            profile.json\ntiles           12, physical 0 to 11)",
    };
    for (const auto& text : expected) EXPECT_TRUE(holds(page, text)) << text;
  }
}

TEST_F(ReportCommand, PageIsWholeAndSelfContained) {
  const fs::path file = synthesized("profile.json");
  ASSERT_EQ(run({"report", file, "-o", at("report.html")}).status, 0);
  const std::string page = file_text(at("report.html"));
  EXPECT_EQ(page.rfind("<!doctype html>", 0), 0U);
  EXPECT_TRUE(holds(page, "</html>"));
  EXPECT_FALSE(holds(page, "<!-- @")) << "a placeholder is left";
  // The three libraries and the page script are inline; nothing is loaded from elsewhere.
  EXPECT_FALSE(holds(page, "<script src"));
  EXPECT_FALSE(holds(page, "<link"));
  for (const char* library : {"self).vega={}", "self).vegaLite={}", ".vegaEmbed=", "drawCharts"}) {
    EXPECT_TRUE(holds(page, library)) << library;
  }
  // Where the file lay does not reach a page that may be shared.
  EXPECT_FALSE(holds(page, at("").string()));
}

// `text` with every occurrence of `name` replaced by "PROFILE".
std::string with_file_named(std::string text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    text.replace(at, name.size(), "PROFILE");
  }
  return text;
}

// `page` without the info lines that only a columnar file has (its size and what it holds once),
// which describe the file rather than the profile.
std::string without_columnar_file_lines(std::string page) {
  for (const std::string label : {R"(\nfile size )", R"(\nfile holds )"}) {
    const std::size_t begin = page.find(label);
    if (begin == std::string::npos) continue;
    page.erase(begin, page.find(R"(\n)", begin + 2) - begin);
  }
  return page;
}

// A columnar file is reported in place, as the same profile given in JSON: the pages are equal
// byte for byte but for the file's name and the info lines about the columnar file, and so are
// the warnings.
TEST_F(ReportCommand, ColumnarFileReportsAsItsJsonProfile) {
  synthesized("run.json");
  // A profile over three counter periods: the modular time line warns, --unwrap differs.
  const Outcome long_run = run({"synthesize", "--tiles", "12", "--samples-per-tile", "60",
                                "--counter-periods", "3", "-o", at("long.json")});
  ASSERT_EQ(long_run.status, 0) << long_run.err;
  for (const std::string name : {"run", "long"}) {
    const Outcome converted = run({"convert", at(name + ".json"), at(name + ".mosa")});
    ASSERT_EQ(converted.status, 0) << converted.err;
    for (const bool unwrap : {false, true}) {
      SCOPED_TRACE(name + (unwrap ? " --unwrap" : ""));
      const auto page_of = [&](const std::string& extension) {
        std::vector<std::string> arguments{"report", at(name + extension).string(), "-o",
                                           at(name + extension + ".html").string()};
        if (unwrap) arguments.push_back("--unwrap");
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        return std::pair{
            with_file_named(file_text(at(name + extension + ".html")), name + extension),
            with_file_named(result.err, at(name + extension).string())};
      };
      const auto [json_page, json_err] = page_of(".json");
      const auto [columnar_page, columnar_err] = page_of(".mosa");
      ASSERT_NE(columnar_page.find(R"(\nfile size )"), std::string::npos);
      EXPECT_TRUE(without_columnar_file_lines(columnar_page) == json_page) << "the pages differ";
      EXPECT_EQ(columnar_err, json_err);
      EXPECT_EQ(json_err.empty(), name == "run" || unwrap) << json_err;
    }
  }
}

// A name in the profile cannot end the data block early: '<' is written \u003c.
TEST_F(ReportCommand, NamesCannotCloseTheDataBlock) {
  command_line_testing::write_text(at("tags.json"), R"({"format": "mosa-profile", "version": 1,
    "tiles": [{"physical_tile": 0, "samples": [
      {"start_cycle": 0, "end_cycle": 5,
       "step": {"kind": "Compute", "kernel": "</script><b>bold</b>"}}]}]})");
  ASSERT_EQ(run({"report", at("tags.json"), "-o", at("report.html")}).status, 0);
  const std::string page = file_text(at("report.html"));
  EXPECT_TRUE(holds(page, R"("name":"\u003c/script>\u003cb>bold\u003c/b>")"));
  EXPECT_FALSE(holds(page, "<b>bold"));
}

TEST_F(ReportCommand, FailuresLeaveNoFile) {
  command_line_testing::write_text(at("broken.json"), R"({"format": "mosa-profile", "tiles": [)");
  const fs::path profile = synthesized("profile.json");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message_start;
  } cases[] = {
      {{"report", at("missing.json"), "-o", at("report.html")}, 1, at("missing.json").string()},
      {{"report", at("broken.json"), "-o", at("report.html")}, 1, at("broken.json").string()},
      {{"report", profile, "-o", at("no-folder/report.html")}, 1, at("no-folder").string()},
      {{"report", profile}, 2, "mosa-profile report: --output is required"},
      {{"report", "-o", at("report.html")}, 2, "mosa-profile report: FILE is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_start);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(c.message_start, 0), 0U) << result.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"broken.json", "profile.json"}));
  }
}

}  // namespace
