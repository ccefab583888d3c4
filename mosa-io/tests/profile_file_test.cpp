/*
 * Tests the profile JSON reader and writer. parse_profile turns text into a ProfileReport or
 * throws a one-line FileError of the form "name:line:column: member path: expected X, found Y",
 * and format_profile must write reports that read back equal. Table-driven cases pin exact
 * messages and positions. Seeded random reports check the round trip at the ends of each integer
 * range and with awkward texts. The file tests use save_profile and load_profile to cover
 * compression, progress reports, unwritable text and file sizes around 4096 bytes.
 */
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>

#include "synthetic_profile.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_io::FileError;
using mosa_io::format_profile;
using mosa_io::parse_profile;
using mosa_io_tests::TemporaryFolder;
using mosa_package::CycleSample;
using mosa_package::ProfileExchangeActivity;
using mosa_package::ProfileExchangeActivityKind;
using mosa_package::ProfileReport;
using mosa_package::ProfileStep;
using mosa_package::ProfileStepKind;

// Uses the name run.json, which starts every expected message, and returns the error text, or "no
// error" when parsing succeeds.
std::string parse_error(const std::string& json) {
  try {
    parse_profile(json, "run.json");
  } catch (const FileError& error) {
    return error.what();
  }
  return "no error";
}

// The start of a valid document, to which each case adds its members.
const std::string head = R"({"format": "mosa-profile", "version": 1, )";

// head is 41 characters, so a member appended to it starts at column 42; with_step adds 32 more
// characters, which puts the step value at column 74, as the case expecting "step: expected an
// object" at 1:74 shows.
std::string with_step(const std::string& step) {
  return head + R"("tiles": [{"samples": [{"step": )" + step + "}]}]}";
}

// Positions are 1-based, and an early end of input is reported just past the last character: 1:2
// for "{", and 2:2 for two spaces, a newline and one more space.
TEST(ProfileFile, BadInputIsOneLineSayingWhereAndWhat) {
  // Type and range errors point at the value: clock_hz's value sits at column 54, which is 41 + 10
  // for the quoted key + a colon and a space + 1. Unknown and duplicate members point at their
  // key, so the second "kind" is at 91. Bad bytes point at the byte itself, and in the 0xed case
  // the two-byte é before it takes the single column 86, which leaves 0xed at 87.
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      // Not a document, or not a whole one.
      {"", "run.json:1:1: expected a JSON object, found the end of the input"},
      {"  \n ", "run.json:2:2: expected a JSON object, found the end of the input"},
      {"mosa-profile", "run.json:1:1: expected an object, found mosa-profile"},
      {"[1]", "run.json:1:1: expected an object, found an array"},
      {"{", "run.json:1:2: expected the rest of the document, found the end of the input"},
      {R"({"format": "mosa-profile", "version": 1)",
       "run.json:1:40: expected the rest of the document, found the end of the input"},
      {head + R"("tiles": [{"samples": [{"step": {"kind": "Comp)",
       "run.json:1:88: tiles[0].samples[0].step.kind: expected the rest of the text, found the "
       "end of the input"},
      {head + "\n\"tiles\": [{\"samples\": [\n{}, {",
       "run.json:3:6: tiles[0].samples[1]: expected the rest of the document, found the end of "
       "the input"},
      {head + R"("tiles": []} x)", "run.json:1:55: expected the end of the input, found x"},
      {head + R"("tiles": []}})", "run.json:1:54: expected the end of the input, found '}'"},
      {head + R"("tiles": []} {})", "run.json:1:55: expected the end of the input, found '{'"},
      {head + R"("tiles": [{} {}]})", "run.json:1:55: tiles[1]: expected valid JSON, found '{'"},
      {head + R"("tiles": [],})", "run.json:1:54: expected valid JSON, found '}'"},
      // Required members.
      {R"({"version": 1})",
       "run.json:1:1: expected a member \"format\", found an object without it"},
      {R"({"format": "mosa-profile"})",
       "run.json:1:1: expected a member \"version\", found an object without it"},
      {R"({"format": "mosa", "version": 1})",
       "run.json:1:12: format: expected \"mosa-profile\", found \"mosa\""},
      {R"({"format": 1, "version": 1})",
       "run.json:1:12: format: expected \"mosa-profile\", found 1"},
      {R"({"format": "mosa-profile", "version": 2})",
       "run.json:1:39: version: expected 1, found 2"},
      {R"({"format": "mosa-profile", "version": "1"})",
       "run.json:1:39: version: expected 1, found \"1\""},
      // Integers: sign, fraction, exponent, range, type.
      {head + R"("clock_hz": -1})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found -1"},
      {head + R"("clock_hz": 1.5})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found 1.5"},
      {head + R"("clock_hz": 1e3})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found 1e3"},
      {head + R"("clock_hz": 18446744073709551616})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found "
       "18446744073709551616"},
      {head + R"("clock_hz": "1000"})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found "
       "\"1000\""},
      {head + R"("clock_hz": null})",
       "run.json:1:54: clock_hz: expected an integer from 0 to 18446744073709551615, found null"},
      {head + R"("tiles": [{"physical_tile": 4294967296}]})",
       "run.json:1:70: tiles[0].physical_tile: expected an integer from 0 to 4294967295, found "
       "4294967296"},
      {head + R"("tiles": [{"samples": [{"start_cycle": 4294967296}]}])",
       "run.json:1:81: tiles[0].samples[0].start_cycle: expected an integer from 0 to 4294967295, "
       "found 4294967296"},
      {head + R"("tiles": [{"samples": [{"end_cycle": 01}]}])",
       "run.json:1:79: tiles[0].samples[0].end_cycle: expected an integer from 0 to 4294967295, "
       "found 01"},
      {with_step(R"({"local_index": 4294967296})"),
       "run.json:1:90: tiles[0].samples[0].step.local_index: expected an integer from 0 to "
       "4294967295, found 4294967296"},
      {with_step(R"({"phase": -3})"),
       "run.json:1:84: tiles[0].samples[0].step.phase: expected an integer from 0 to 4294967295, "
       "found -3"},
      {with_step(R"({"epoch": 2.0})"),
       "run.json:1:84: tiles[0].samples[0].step.epoch: expected an integer from 0 to 4294967295, "
       "found 2.0"},
      {with_step(R"({"exchange_event_cycles": true})"),
       "run.json:1:100: tiles[0].samples[0].step.exchange_event_cycles: expected an integer from 0 "
       "to 4294967295, found true"},
      {with_step(R"({"exchange_activities": [{"fanout": 65536}]})"),
       "run.json:1:110: tiles[0].samples[0].step.exchange_activities[0].fanout: expected an "
       "integer from 0 to 65535, found 65536"},
      {with_step(R"({"exchange_activities": [{"start_cycle": 4294967296}]})"),
       "run.json:1:115: tiles[0].samples[0].step.exchange_activities[0].start_cycle: expected an "
       "integer from 0 to 4294967295, found 4294967296"},
      {with_step(R"({"exchange_activities": [{}, {"end_cycle": -1}]})"),
       "run.json:1:117: tiles[0].samples[0].step.exchange_activities[1].end_cycle: expected an "
       "integer from 0 to 4294967295, found -1"},
      // Other types.
      {with_step(R"({"exchange_activities": [{"paired": 1}]})"),
       "run.json:1:110: tiles[0].samples[0].step.exchange_activities[0].paired: expected true or "
       "false, found 1"},
      {head + R"("tiles": {}})", "run.json:1:51: tiles: expected an array, found an object"},
      {head + R"("tiles": [[]]})", "run.json:1:52: tiles[0]: expected an object, found an array"},
      {head + R"("tiles": [{"samples": 3}]})",
       "run.json:1:64: tiles[0].samples: expected an array, found 3"},
      {with_step("[]"),
       "run.json:1:74: tiles[0].samples[0].step: expected an object, found an array"},
      {with_step(R"({"operation": 7})"),
       "run.json:1:88: tiles[0].samples[0].step.operation: expected a string, found 7"},
      {with_step(R"({"kernel": null})"),
       "run.json:1:85: tiles[0].samples[0].step.kernel: expected a string, found null"},
      {with_step(R"({"metadata": {}})"),
       "run.json:1:87: tiles[0].samples[0].step.metadata: expected an array, found an object"},
      {with_step(R"({"metadata": [{"name": "a", "value": 1}]})"),
       "run.json:1:111: tiles[0].samples[0].step.metadata[0].value: expected a string, found 1"},
      {with_step(R"({"metadata": [{"name": "a"}]})"),
       "run.json:1:88: tiles[0].samples[0].step.metadata[0]: expected a member \"value\", found "
       "an object without it"},
      {with_step(R"({"metadata": [{"value": "a"}]})"),
       "run.json:1:88: tiles[0].samples[0].step.metadata[0]: expected a member \"name\", found "
       "an object without it"},
      // Kinds.
      {with_step(R"({"kind": "compute"})"),
       "run.json:1:83: tiles[0].samples[0].step.kind: expected \"Exchange\", \"Compute\", "
       "\"Synchronization\" or \"Idle\", found \"compute\""},
      {with_step(R"({"exchange_activities": [{"kind": "Sent"}]})"),
       "run.json:1:108: tiles[0].samples[0].step.exchange_activities[0].kind: expected \"Send\", "
       "\"Receive\" or \"PartnerBusy\", found \"Sent\""},
      // Unknown and duplicate members.
      {head + R"("tiles": [{"sampels": []}]})",
       "run.json:1:53: tiles[0].sampels: expected \"physical_tile\" or \"samples\", found an "
       "unknown member"},
      {head + R"("clock": 1})",
       "run.json:1:42: clock: expected \"format\", \"version\", \"clock_hz\" or \"tiles\", found "
       "an "
       "unknown member"},
      {with_step(R"({"kind": "Idle", "kind": "Idle"})"),
       "run.json:1:91: tiles[0].samples[0].step.kind: expected each member once, found a second "
       "\"kind\""},
      {head + R"("version": 1})",
       "run.json:1:42: version: expected each member once, found a second \"version\""},
      // Texts.
      {with_step("{\"kernel\": \"a\xff b\"}"),
       "run.json:1:87: tiles[0].samples[0].step.kernel: expected UTF-8 text, found byte 0xff"},
      {with_step("{\"kernel\": \"\xc3\xa9\xed\xa0\x80\"}"),
       "run.json:1:87: tiles[0].samples[0].step.kernel: expected UTF-8 text, found byte 0xed"},
      {with_step("{\"metadata\": [{\"name\": \"ok\", \"value\": \"\xc0\xaf\"}]}"),
       "run.json:1:113: tiles[0].samples[0].step.metadata[0].value: expected UTF-8 text, found "
       "byte 0xc0"},
      {with_step("{\"operation\": \"a\nb\"}"),
       "run.json:1:90: tiles[0].samples[0].step.operation: expected a control character escaped, "
       "found byte 0x0a"},
      {with_step(R"({"kernel": "a\qb"})"),
       "run.json:1:85: tiles[0].samples[0].step.kernel: expected a string with valid escapes, "
       "found \"a\\qb\""},
      {with_step(R"({"kernel": "\ud800"})"),
       "run.json:1:85: tiles[0].samples[0].step.kernel: expected a string with valid escapes, "
       "found \"\\ud800\""},
      {head + "\"k\xff\": 1}", "run.json:1:44: expected UTF-8 text, found byte 0xff"},
      {head + "\x01 \"tiles\": []}", "run.json:1:42: expected valid JSON, found \\u0001"},
  };
  // SCOPED_TRACE shows the input of a failing case, since many inputs share head and differ only
  // near their end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parse_error(c.json), c.message);
  }
}

TEST(ProfileFile, ColumnsCountCharactersAndLinesCountNewlines) {
  EXPECT_EQ(
      parse_error(
          head + "\n  \"tiles\": [{\"samples\": [{\"step\": {\"operation\": \"\xc3\xa9\xc3\xa9\",\n"
                 "   \"kind\": \"exchange\"}}]}]}"),
      "run.json:3:12: tiles[0].samples[0].step.kind: expected \"Exchange\", \"Compute\", "
      "\"Synchronization\" or \"Idle\", found \"exchange\"");
}

TEST(ProfileFile, MembersComeInAnyOrderAndTakeTheirDefaultsWhenLeftOut) {
  const std::string json = R"(
    {"tiles": [
       {"samples": [{}, {"step": {"exchange_activities": [{}], "kind": "Exchange"},
                         "end_cycle": 4, "start_cycle": 4294967295}]},
       {"physical_tile": 7}],
     "version": 1, "\u0066ormat": "mosa-profile"}  )";
  ProfileReport expected{
      .clock_hz = 0,
      .tiles = {{.physical_tile = 0,
                 .samples = {CycleSample{},
                             {.step = {.kind = ProfileStepKind::Exchange,
                                       .exchange_activities = {ProfileExchangeActivity{}}},
                              .start_cycle = 4294967295U,
                              .end_cycle = 4}}},
                {.physical_tile = 7}}};
  EXPECT_EQ(parse_profile(json, "run.json"), expected);
  // These two checks run on expected itself and pin the defaults that the comparison above relies
  // on: Compute for a step kind and Send for an activity kind.
  EXPECT_EQ(expected.tiles[0].samples[0].step.kind, ProfileStepKind::Compute);
  EXPECT_EQ(expected.tiles[0].samples[1].step.exchange_activities[0].kind,
            ProfileExchangeActivityKind::Send);
}

// Texts that stress the writer's escaping and the reader's decoding.
const std::vector<std::string> unusual_texts{
    "",
    std::string("nul\0inside", 10),
    std::string(1, '\0'),
    "quote \" backslash \\ slash /",
    "\n\r\t\b\f\x01\x1f\x7f",
    "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
    "add/op",
    "block",
};

// Every draw uses the one generator, so the seed fixes the whole report.
ProfileReport random_profile(std::mt19937_64& rng) {
  const auto draw = [&](std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
  };
  // Integers at both ends of their ranges and in between.
  const auto number32 = [&] {
    // Returns 0 a quarter of the time, 4294967295 another quarter, and a uniform value otherwise,
    // so both ends of the range come up often.
    const std::uint64_t pick = draw(0, 3);
    return static_cast<std::uint32_t>(pick == 0   ? 0
                                      : pick == 1 ? 4294967295U
                                                  : draw(0, 4294967295U));
  };
  const auto text = [&] { return unusual_texts[draw(0, unusual_texts.size() - 1)]; };
  ProfileReport report;
  // One draw in three sets clock_hz to the largest 64-bit value; otherwise it is at most two
  // billion.
  report.clock_hz =
      draw(0, 2) == 0 ? std::numeric_limits<std::uint64_t>::max() : draw(0, 2'000'000'000);
  report.tiles.resize(draw(0, 4));
  for (auto& tile : report.tiles) {
    tile.physical_tile = number32();
    tile.samples.resize(draw(0, 5));  // tiles without samples included
    // Starts within 100 of the 32-bit maximum so that steps of up to 60 wrap: from 4294967250,
    // adding 60 gives 4294967310, which is 14 as a uint32_t.
    std::uint32_t cycle = static_cast<std::uint32_t>(4294967295U - draw(0, 100));
    for (auto& sample : tile.samples) {
      // Counters wrap: later readings may be smaller.
      sample.start_cycle = cycle;
      cycle += static_cast<std::uint32_t>(draw(0, 60));
      sample.end_cycle = cycle;
      ProfileStep& step = sample.step;
      step.local_index = number32();
      step.phase = number32();
      step.epoch = number32();
      step.operation = text();
      // Draws 0 to 3, one value for each of the four step kinds named in the kind error message.
      step.kind = static_cast<ProfileStepKind>(draw(0, 3));
      step.kernel = text();
      step.metadata.resize(draw(0, 3));
      for (auto& entry : step.metadata) {
        entry.name = draw(0, 1) == 0 ? "block" : text();  // repeated names included
        entry.value = text();
      }
      step.exchange_activities.resize(draw(0, 3));
      for (auto& activity : step.exchange_activities) {
        // Fanout is either the 16-bit maximum or a small count from 0 to 4.
        activity.fanout = static_cast<std::uint16_t>(draw(0, 1) == 0 ? 65535 : draw(0, 4));
        activity.paired = draw(0, 1) == 1;
        activity.kind = static_cast<ProfileExchangeActivityKind>(draw(0, 2));
        activity.start_cycle = number32();
        activity.end_cycle = number32();
      }
      step.exchange_event_cycles = number32();
    }
  }
  return report;
}

TEST(ProfileFile, WrittenProfilesReadBackEqual) {
  // The fixed seed makes all 300 rounds repeat exactly, so a failing report can be reproduced.
  std::mt19937_64 rng{0x70726f66};
  for (int round = 0; round < 300; ++round) {
    const ProfileReport report = random_profile(rng);
    const std::string json = format_profile(report);
    // ASSERT stops at the first mismatch and prints the JSON that failed to read back.
    ASSERT_EQ(parse_profile(json, "random.json"), report) << json;
  }
  const ProfileReport synthetic =
      mosa_synthetic::synthetic_profile({.tiles = 8, .samples_per_tile = 300});
  EXPECT_EQ(parse_profile(format_profile(synthetic), "synthetic.json"), synthetic);
}

TEST(ProfileFile, TextsThatAreNotUtf8CannotBeWrittenAndNothingIsWritten) {
  const TemporaryFolder folder;
  // Only the second metadata value of the second sample is bad, so the message must name that
  // exact path.
  ProfileReport report{.tiles = {{.samples = {CycleSample{}, CycleSample{}}}}};
  report.tiles[0].samples[1].step.metadata = {{.name = "ok", .value = "ok"},
                                              {.name = "bad", .value = "ab\xe2\x82"}};
  // The inner try checks the message and then rethrows, so EXPECT_THROW still sees the FileError.
  // Positions in the text count from 0, so 0xe2 after "ab" is at 2, and it is missing the
  // continuation bytes that UTF-8 requires after it.
  EXPECT_THROW(
      {
        try {
          format_profile(report);
        } catch (const FileError& error) {
          EXPECT_STREQ(error.what(),
                       "tiles[0].samples[1].step.metadata[1].value: a text that is not valid "
                       "UTF-8 cannot be written (byte 0xe2 at position 2 of the text)");
          throw;
        }
      },
      FileError);
  const auto path = folder / "out.json";
  // save_profile fails the same way, and the empty folder shows that no file was created or left
  // half written.
  EXPECT_THROW(mosa_io::save_profile(report, path), FileError);
  EXPECT_TRUE(folder.entries().empty());
}

TEST(ProfileFile, SavedProfilesLoadBackEqualPlainOrCompressedWithProgress) {
  const TemporaryFolder folder;
  const ProfileReport report =
      mosa_synthetic::synthetic_profile({.tiles = 40, .samples_per_tile = 500});
  for (const std::string name : {"run.json", "run.json.gz"}) {
    SCOPED_TRACE(name);
    mosa_io::save_profile(report, folder / name);
    std::vector<std::string> steps;
    std::uint64_t parsed = 0;
    // Progress must pass through "reading" and then "parsing", with done never above total and
    // parsing never moving backwards.
    const auto loaded = mosa_io::load_profile(folder / name, [&](const mosa_io::LoadProgress& p) {
      // A step name is recorded only when it changes, so the vector ends as the order of the
      // phases.
      if (steps.empty() || steps.back() != p.step) steps.emplace_back(p.step);
      EXPECT_LE(p.done, p.total);
      if (p.step == "parsing") {
        EXPECT_GE(p.done, parsed);
        parsed = p.done;
      }
    });
    EXPECT_EQ(loaded, report);
    EXPECT_EQ(steps, (std::vector<std::string>{"reading", "parsing"}));
  }
  // A plain stream bypasses save_profile to plant a file with a type error.
  std::ofstream(folder / "bad.json") << head << "\"tiles\": [{\"samples\": 1}]}";
  try {
    mosa_io::load_profile(folder / "bad.json");
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    // Errors from a loaded file carry its full path, followed by the line and column.
    EXPECT_EQ(error.what(), (folder / "bad.json").string() +
                                ":1:64: tiles[0].samples: expected an array, found 1");
  }
}

TEST(ProfileFile, LoadsFilesEndingAnywhereAroundAPageAndReportsFaultsNearTheirEnd) {
  const TemporaryFolder folder;
  // A small valid document, padded with spaces to 4095, 4096 and 4097 bytes, so that it ends just
  // before, at and just after a 4096-byte boundary.
  const std::string document = format_profile(ProfileReport{.tiles = {{.samples = {{}}}}});
  for (const std::size_t size : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
    SCOPED_TRACE(size);
    const auto path = folder / ("run" + std::to_string(size) + ".json");
    std::ofstream(path) << document << std::string(size - document.size(), ' ');
    ASSERT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(mosa_io::load_profile(path), ProfileReport{.tiles = {{.samples = {{}}}}});
    // Appending a newline, a space and x puts the fault after the padding at column 2 of a new
    // line, so the position must stay right past the boundary.
    std::ofstream(path, std::ios::app) << "\n x";
    try {
      mosa_io::load_profile(path);
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.what(), path.string() + ":5:2: expected the end of the input, found x");
    }
  }
  // Creates a zero-byte file, which must give the same message as parsing an empty string.
  std::ofstream(folder / "empty.json").flush();
  try {
    mosa_io::load_profile(folder / "empty.json");
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.what(), (folder / "empty.json").string() +
                                ":1:1: expected a JSON object, found the end of the input");
  }
}

}  // namespace
