// boundaries, exchange-summary, waits, timeline and calibrate on columnar files, analysed in place:
// every output format and every selection of a timeline byte-identical to the same profiles given
// in JSON, on both time lines, and calibrate over several files of either format.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::CommandLine;
using command_line_testing::file_text;
using command_line_testing::Outcome;
using command_line_testing::write_text;

using AnalysesOfColumnarFiles = CommandLine;

// `text` with every occurrence of `name` replaced by "PROFILE".
std::string with_file_named(std::string text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    text.replace(at, name.size(), "PROFILE");
  }
  return text;
}

TEST_F(AnalysesOfColumnarFiles, AnswerAsTheirJsonProfiles) {
  const auto json = synthesized("run.json");
  // A profile over three counter periods: the modular time line warns, --unwrap differs.
  const Outcome long_run = run({"synthesize", "--tiles", "12", "--samples-per-tile", "60",
                                "--counter-periods", "3", "-o", at("long.json")});
  ASSERT_EQ(long_run.status, 0) << long_run.err;
  for (const std::string name : {"run", "long"}) {
    ASSERT_EQ(run({"convert", at(name + ".json"), at(name + ".mosa")}).status, 0);
  }
  // A command and its options after the file; each is run with and without --unwrap.
  std::vector<std::vector<std::string>> invocations;
  for (const std::string command : {"boundaries", "exchange-summary", "waits"}) {
    for (const std::string format : {"json", "csv", "table"}) {
      invocations.push_back({command, "--format", format});
    }
  }
  // The trace to standard output, under each selection option.
  const std::vector<std::vector<std::string>> timelines{
      {"timeline"},
      {"timeline", "--shared-clock"},
      {"timeline", "--tiles", "0,3-7", "--phases", "1-3"},
      {"timeline", "--kind", "exchange"},
      {"timeline", "--kernel", ""},
      {"timeline", "--kernel", "kernel16", "--operation-contains", "op"},
      {"timeline", "--metadata", "block=0", "--metadata", "kernelSpec"},
      {"timeline", "--at-offset", "20000"},
      {"timeline", "--tiles", "1000"}};
  invocations.insert(invocations.end(), timelines.begin(), timelines.end());
  for (const std::string name : {"run", "long"}) {
    for (const auto& invocation : invocations) {
      for (const bool unwrap : {false, true}) {
        std::string shown = name;
        for (const auto& word : invocation) shown += " '" + word + "'";
        SCOPED_TRACE(shown + (unwrap ? " --unwrap" : ""));
        std::vector<std::string> from_json{invocation.front(), at(name + ".json").string()};
        std::vector<std::string> from_columns{invocation.front(), at(name + ".mosa").string()};
        for (auto* arguments : {&from_json, &from_columns}) {
          arguments->insert(arguments->end(), invocation.begin() + 1, invocation.end());
          if (unwrap) arguments->push_back("--unwrap");
        }
        const Outcome a = run(from_json);
        const Outcome b = run(from_columns);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        // A trace names its profile by the file's name; no other output names it.
        EXPECT_TRUE(with_file_named(b.out, name + ".mosa") ==
                    with_file_named(a.out, name + ".json"));
        EXPECT_EQ(with_file_named(b.err, name + ".mosa"), with_file_named(a.err, name + ".json"));
      }
    }
  }
  // The long profile's warning is there to compare.
  EXPECT_NE(run({"waits", at("long.mosa").string()}).err.find("spans"), std::string::npos);
}

TEST_F(AnalysesOfColumnarFiles, CalibrateTakesFilesOfEitherFormatOneAtATime) {
  for (const std::string seed : {"1", "2", "3"}) {
    synthesized("run" + seed + ".json", seed);
    ASSERT_EQ(run({"convert", at("run" + seed + ".json"), at("run" + seed + ".mosa")}).status, 0);
  }
  for (const std::string format : {"json", "csv", "table"}) {
    SCOPED_TRACE(format);
    const auto calibrate = [&](const std::string& first, const std::string& second,
                               const std::string& third) {
      return run({"calibrate", "--target", "t", "--build-id", "b", at(first), at(second), at(third),
                  "--format", format});
    };
    const Outcome json = calibrate("run1.json", "run2.json", "run3.json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(calibrate("run1.mosa", "run2.mosa", "run3.mosa").out, json.out);
    EXPECT_EQ(calibrate("run1.mosa", "run2.json", "run3.mosa").out, json.out);
    // The database does not depend on the order of the files.
    EXPECT_EQ(calibrate("run3.mosa", "run1.json", "run2.mosa").out, json.out);
  }
}

TEST_F(AnalysesOfColumnarFiles, CalibrateNamesTheFirstFileOfAnotherClock) {
  synthesized("fast.json");
  ASSERT_EQ(run({"convert", at("fast.json"), at("fast.mosa")}).status, 0);
  // The synthetic profile's clock is 1.33 GHz; this one records none.
  write_text(at("slow.json"),
             R"({"format": "mosa-profile", "version": 1, "clock_hz": 0, "tiles": []})");
  ASSERT_EQ(run({"convert", at("slow.json"), at("slow.mosa")}).status, 0);
  for (const std::string slow : {"slow.json", "slow.mosa"}) {
    SCOPED_TRACE(slow);
    const Outcome outcome = run({"calibrate", "--target", "t", "--build-id", "b", at("fast.mosa"),
                                 at("fast.json"), at(slow), at("fast.json"), "-o", at("db.json")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              at(slow).string() +
                  ": profile clock frequencies differ: clock_hz 0 here, 1330000000 in " +
                  at("fast.mosa").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(at("db.json")));
  }
}

}  // namespace
