// End-to-end tests: the real `mosa-profile` executable run on real files, its standard output,
// standard error, exit status and output files compared with the library's answers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/calibration_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_io/result_csv.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_profile/calibration.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/query.hpp>

#include "command_line_fixture.hpp"

namespace {

using namespace command_line_testing;

// Two tiles on a 1 MHz clock, so that a cycle is a microsecond. Tile 2 enters 4 cycles after
// tile 5, so the default time line is cropped by 4. Tile 5 runs a compute step, an exchange with
// a window of 15 cycles (one activity inside, one cut by the window's end, one past it) and an
// idle step of length 0.
constexpr const char* small_profile = R"({"format": "mosa-profile", "version": 1,
  "clock_hz": 1000000,
  "tiles": [
    {"physical_tile": 5, "samples": [
      {"start_cycle": 100, "end_cycle": 110,
       "step": {"phase": 0, "operation": "add/op", "kind": "Compute", "kernel": "add",
                "metadata": [{"name": "block", "value": "0"}]}},
      {"start_cycle": 110, "end_cycle": 130,
       "step": {"phase": 1, "operation": "x", "kind": "Exchange", "exchange_event_cycles": 15,
                "exchange_activities": [
                  {"fanout": 1, "paired": false, "kind": "Send", "start_cycle": 2, "end_cycle": 6},
                  {"fanout": 2, "paired": true, "kind": "Receive", "start_cycle": 10, "end_cycle": 40},
                  {"kind": "PartnerBusy", "start_cycle": 20, "end_cycle": 30}]}},
      {"start_cycle": 130, "end_cycle": 130, "step": {"phase": 2, "kind": "Idle"}}]},
    {"physical_tile": 2, "samples": [
      {"start_cycle": 104, "end_cycle": 120,
       "step": {"phase": 0, "operation": "sync", "kind": "Synchronization"}}]}]})";

// Each command's output must equal the library's own result for the same loaded profile,
// serialized by the same mosa_io functions. The JSON forms end with one newline added by the
// command, and the CSV forms have none added.
TEST_F(CommandLine, ResultsInJsonAndCsvAreTheLibrarysAnswers) {
  const fs::path file = synthesized("profile.json");
  const auto report = mosa_io::load_profile(file);
  // These options match the command-line arguments below: --group-by phase, --limit 5, --samples
  // 3.
  const auto query = mosa_profile::query(
      report, {.group_by = mosa_profile::GroupBy::Phase, .limit = 5, .sample_limit = 3});
  const auto boundaries = mosa_profile::exchange_boundaries(report);
  const auto summary = mosa_profile::exchange_activity_summary(report);
  const std::vector<mosa_package::ProfileReport> reports{report};
  // calibrate_profiles returns a variant; std::get throws if it holds anything other than a
  // database, which would fail the test.
  const auto database = std::get<mosa_profile::CalibrationDatabase>(
      mosa_profile::calibrate_profiles(reports, "t", "b"));

  const std::vector<std::string> query_arguments{"query",   file, "--group-by", "phase",
                                                 "--limit", "5",  "--samples",  "3"};
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"boundaries", file, "--format", "json"}, mosa_io::to_json(boundaries) + "\n"},
      {{"boundaries", file, "--format", "csv"}, mosa_io::to_csv(boundaries)},
      {{"exchange-summary", file, "--format", "json"}, mosa_io::to_json(summary) + "\n"},
      {{"exchange-summary", file, "--format", "csv"}, mosa_io::to_csv(summary)},
      {{"calibrate", "--target", "t", "--build-id", "b", file}, mosa_io::to_json(database) + "\n"},
      {{"calibrate", "--target", "t", "--build-id", "b", file, "--format", "csv"},
       mosa_io::to_csv(database)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    // A successful command writes nothing to standard error.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected);
  }
  // A cost model loads what calibrate saved.
  ASSERT_EQ(
      run({"calibrate", "--target", "t", "--build-id", "b", file, "-o", at("db.json.gz")}).status,
      0);
  // The -o name ending in .json.gz makes calibrate compress its output, and load_calibration must
  // read it back to the same database.
  EXPECT_EQ(mosa_io::load_calibration(at("db.json.gz")), database);

  // The query cases reuse one argument list and add only the format, so the JSON and CSV outputs
  // come from the same selection.
  auto json_arguments = query_arguments;
  json_arguments.insert(json_arguments.end(), {"--format", "json"});
  EXPECT_EQ(run(json_arguments).out, mosa_io::to_json(query) + "\n");
  auto csv_arguments = query_arguments;
  csv_arguments.insert(csv_arguments.end(), {"--format", "csv"});
  EXPECT_EQ(run(csv_arguments).out, mosa_io::to_csv(query));
}

// Each option is mapped by hand onto a Query value, and the executable's JSON must equal the
// library's answer to that Query.
TEST_F(CommandLine, QueryOptionsMapOntoTheQuery) {
  const fs::path file = synthesized("profile.json");
  const auto report = mosa_io::load_profile(file);
  // tiles lists only 0, 3, 4, 5 and 11, while the command line also passes 400-4294967295. The
  // 12-tile profile has no tile there, so the extra range must change nothing. A --metadata
  // argument without "=" becomes a name with no value, and "invocations=2=x" splits at its first
  // "=" into name "invocations" and value "2=x".
  mosa_profile::Query query{.group_by = mosa_profile::GroupBy::Metadata,
                            .sort_by = mosa_profile::SortBy::Name,
                            .kind = mosa_profile::StepKind::Compute,
                            .operation_contains = "op",
                            .tiles = {0, 3, 4, 5, 11},
                            .phases = {2, 3, 4, 5, 6, 7},
                            .metadata = {{.name = "kernelSpec", .value = std::nullopt},
                                         {.name = "invocations", .value = "2=x"}},
                            .metadata_key = "block",
                            .at_offset = std::nullopt,
                            .shared_clock = true,
                            .limit = 4,
                            .sample_limit = 2};
  const std::vector<std::string> arguments{"query",
                                           file,
                                           "--group-by",
                                           "metadata",
                                           "--metadata-key",
                                           "block",
                                           "--sort-by",
                                           "name",
                                           "--kind",
                                           "compute",
                                           "--operation-contains",
                                           "op",
                                           "--tiles",
                                           "0,3-5,11,400-4294967295",
                                           "--phases",
                                           "2-7",
                                           "--metadata",
                                           "kernelSpec",
                                           "--metadata",
                                           "invocations=2=x",
                                           "--shared-clock",
                                           "--limit",
                                           "4",
                                           "--samples",
                                           "2",
                                           "--format",
                                           "json"};
  EXPECT_EQ(run(arguments).out, mosa_io::to_json(mosa_profile::query(report, query)) + "\n");

  // The second run drops the "invocations" filter and adds a kernel and a time offset. Its options
  // come in a different order from the first run, so option order must not matter.
  query.metadata.pop_back();
  query.kernel = "kernel3";
  query.at_offset = 20000;
  auto other = std::vector<std::string>{"query",
                                        file,
                                        "--kernel",
                                        "kernel3",
                                        "--at-offset",
                                        "20000",
                                        "--group-by",
                                        "metadata",
                                        "--metadata-key",
                                        "block",
                                        "--sort-by",
                                        "name",
                                        "--kind",
                                        "compute",
                                        "--operation-contains",
                                        "op",
                                        "--tiles",
                                        "0,3-5,11",
                                        "--phases",
                                        "2-7",
                                        "--metadata",
                                        "kernelSpec",
                                        "--shared-clock",
                                        "--limit",
                                        "4",
                                        "--samples",
                                        "2",
                                        "--format",
                                        "json"};
  EXPECT_EQ(run(other).out, mosa_io::to_json(mosa_profile::query(report, query)) + "\n");

  // Tiles the profile lacks select nothing, they do not open the selection.
  const Outcome none = run({"query", file, "--tiles", "500-600", "--format", "json"});
  // A range of tiles the profile lacks makes the selection empty rather than unrestricted.
  EXPECT_NE(none.out.find(R"("matched_sample_count":0,)"), std::string::npos) << none.out;
}

// Table output is checked only for fragments, not whole text.
TEST_F(CommandLine, TablesAreForPeople) {
  const fs::path file = synthesized("profile.json");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  } cases[] = {
      {{"info", file},
       {"tiles           12, physical 0 to 11, 0 without samples", "samples         720 in",
        "clock           1.33 GHz (1,330,000,000 Hz)", "kinds           compute (", "kernels"}},
      {{"query", file, "--samples", "2"}, {"group", "phase cycles", "longest samples"}},
      {{"query", file, "--kernel", "none"}, {"no sample selected"}},
      {{"boundaries", file}, {"exchange boundaries", "first entry", "last tile"}},
      {{"exchange-summary", file}, {"exchange samples", "phase boundary cycles"}},
      {{"calibrate", "--target", "t", "--build-id", "b", file, "--format", "table"},
       {"target t, build b", "median"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    // Each fragment is looked for anywhere in the output, in any order.
    for (const auto& text : c.expected)
      EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
  }
}

// Tile 0 wraps twice: once from 4294967290 to 10 inside its first sample, and once from 30 to 5
// between its second and third samples. Tile 1's single reading never decreases. Tile 9 has no
// samples, so the physical range runs 0 to 9 with one tile empty. The profile has no clock_hz,
// hence "not recorded".
TEST_F(CommandLine, InfoCountsCounterWraps) {
  // Readings of tile 0: 4294967290, 10 (a wrap inside the sample), 20, 30, 5 (a wrap between
  // samples), 8.
  write_text(at("wraps.json"), R"({"format": "mosa-profile", "version": 1, "tiles": [
    {"physical_tile": 0, "samples": [
      {"start_cycle": 4294967290, "end_cycle": 10}, {"start_cycle": 20, "end_cycle": 30},
      {"start_cycle": 5, "end_cycle": 8}]},
    {"physical_tile": 1, "samples": [{"start_cycle": 4294967295, "end_cycle": 4294967295}]},
    {"physical_tile": 9}]})");
  const Outcome result = run({"info", at("wraps.json")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("tiles           3, physical 0 to 9, 1 without samples\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("counter wraps   2 on 1 tiles, 1 of them inside a sample"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("clock           not recorded\n"), std::string::npos) << result.out;
}

TEST_F(CommandLine, TimelinePutsActivitiesOnALaneUnderTheirTile) {
  write_text(at("small.json"), small_profile);
  const Outcome result = run({"timeline", at("small.json"), "-o", at("trace.json")});
  ASSERT_EQ(result.status, 0) << result.err;
  // With -o the trace goes to the file and standard output stays empty.
  EXPECT_EQ(result.out, "");
  // Cropped by 4: tile 2's sync at [0, 16), tile 5's add at [0, 6) (cut by the crop), its exchange
  // at [6, 26) with Send at [8, 12) and Receive at [16, 21) (cut at the window's end 15) on the
  // lane below; PartnerBusy lies past the window and the idle sample has no length. Events in
  // order of time; the process is named by the file's name, not its path.
  const std::string sync = R"("name":"synchronization","cat":"synchronization",)";
  // Each begin ("B") and end ("E") event repeats the same args. The epoch is 0 throughout this
  // profile.
  const std::string sync_args = R"("args":{"phase":0,"epoch":0,"operation":"sync","metadata":[]}})";
  const std::string add = R"("name":"add","cat":"compute",)";
  const std::string add_args =
      R"("args":{"phase":0,"epoch":0,"operation":"add/op","metadata":[{"name":"block","value":"0"}]}})";
  const std::string exchange = R"("name":"exchange","cat":"exchange",)";
  const std::string exchange_args =
      R"("args":{"phase":1,"epoch":0,"operation":"x","metadata":[]}})";
  const std::string send = R"("name":"Send","cat":"exchange activity",)";
  const std::string send_args =
      R"("args":{"phase":1,"epoch":0,"fanout":1,"paired":false,"start_cycle":2,"end_cycle":6}})";
  const std::string receive = R"("name":"Receive","cat":"exchange activity",)";
  const std::string receive_args =
      R"("args":{"phase":1,"epoch":0,"fanout":2,"paired":true,"start_cycle":10,"end_cycle":40}})";
  // Tile 2 comes after tile 5 in the profile yet gets tid 1, so tracks are ordered by physical
  // tile. The exchange activities of tile 5's phase 1 get a lane of their own, tid 3. At equal
  // times, 6 and 16, an end event comes before a begin event. Worked numbers: the exchange starts
  // at cycle 110, and Send's 2 to 6 becomes cycles 112 to 116, less the origin 104, which is ts 8
  // to 12.
  EXPECT_EQ(
      file_text(at("trace.json")),
      std::string(
          R"({"traceEvents":[{"name":"process_name","ph":"M","pid":1,"args":{"name":"small.json"}},)"
          R"({"name":"thread_name","ph":"M","pid":1,"tid":1,"args":{"name":"tile 2"}},)"
          R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":1,"args":{"sort_index":1}},)"
          R"({"name":"thread_name","ph":"M","pid":1,"tid":2,"args":{"name":"tile 5"}},)"
          R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":2,"args":{"sort_index":2}},)"
          R"({"name":"thread_name","ph":"M","pid":1,"tid":3,"args":{"name":"tile 5 · exchange 1"}},)"
          R"({"name":"thread_sort_index","ph":"M","pid":1,"tid":3,"args":{"sort_index":3}},)") +
          "{" + sync + R"("ph":"B","pid":1,"tid":1,"ts":0,)" + sync_args + "," +  //
          "{" + add + R"("ph":"B","pid":1,"tid":2,"ts":0,)" + add_args + "," +    //
          "{" + add + R"("ph":"E","pid":1,"tid":2,"ts":6,)" + add_args + "," +    //
          "{" + exchange + R"("ph":"B","pid":1,"tid":2,"ts":6,)" + exchange_args + "," + "{" +
          send + R"("ph":"B","pid":1,"tid":3,"ts":8,)" + send_args + "," + "{" + send +
          R"("ph":"E","pid":1,"tid":3,"ts":12,)" + send_args + "," + "{" + sync +
          R"("ph":"E","pid":1,"tid":1,"ts":16,)" + sync_args + "," + "{" + receive +
          R"("ph":"B","pid":1,"tid":3,"ts":16,)" + receive_args + "," + "{" + receive +
          R"("ph":"E","pid":1,"tid":3,"ts":21,)" + receive_args + "," + "{" + exchange +
          R"("ph":"E","pid":1,"tid":2,"ts":26,)" + exchange_args +
          R"(],"otherData":{"source":"small.json","clock_hz":1000000,"time_unit":"microseconds",)"
          R"("time_resolution":"nanoseconds, rounded from cycles","time_origin_counter_reading":100,)"
          R"("cropped_cycles":4}})"
          "\n");
}

TEST_F(CommandLine, TimelineSelectsLikeTheQueryAndCountsCyclesWithoutAClock) {
  std::string profile = small_profile;
  // The first "1000000" in the text is clock_hz's value, so this sets the clock to 0 and the trace
  // counts in cycles.
  profile.replace(profile.find("1000000"), 7, "0");
  write_text(at("small.json"), profile);
  const Outcome result =
      run({"timeline", at("small.json"), "--shared-clock", "--kind", "compute", "--tiles", "5"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(R"({"name":"add","cat":"compute","ph":"B","pid":1,"tid":1,"ts":0,)"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(R"({"name":"add","cat":"compute","ph":"E","pid":1,"tid":1,"ts":10,)"),
            std::string::npos)
      << result.out;
  // Only the selected tile has a track.
  EXPECT_EQ(result.out.find(R"("tid":2)"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("tile 2"), std::string::npos) << result.out;
  // --kind compute drops the exchange sample, and with it the exchange lane.
  EXPECT_EQ(result.out.find("exchange"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(R"("clock_hz":0,"time_unit":"cycles","note":)"), std::string::npos)
      << result.out;
}

// Status 1 is for a file that cannot be read or parsed, and its message starts with the path.
// Status 2 is for a usage error, with a message starting "mosa-profile" or "mosa-profile
// <command>". Each case writes nothing to standard output and one line to standard error.
TEST_F(CommandLine, ExitStatusesAndOneLineMessages) {
  write_text(at("small.json"), small_profile);
  write_text(at("bad.json"), R"({"format": "mosa-profile", "version": 2})");
  write_text(at("empty.json"), "");
  write_text(at("fake.json.gz"), "not gzip");
  const std::string small = at("small.json").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message_start;
  } cases[] = {
      {{"query", at("missing.json")}, 1, at("missing.json").string() + ":"},
      {{"info", at("bad.json")}, 1, at("bad.json").string() + ":"},
      {{"boundaries", at("empty.json")}, 1, at("empty.json").string() + ":"},
      {{"exchange-summary", at("fake.json.gz")}, 1, at("fake.json.gz").string() + ":"},
      {{"calibrate", "--target", "t", "--build-id", "b", small, at("bad.json")},
       1,
       at("bad.json").string() + ":"},
      {{}, 2, "mosa-profile: "},
      {{"frobnicate"}, 2, "mosa-profile: 'frobnicate' is not a command"},
      {{"query"}, 2, "mosa-profile query: FILE is required"},
      {{"query", small, "--bogus"}, 2, "mosa-profile query: "},
      {{"query", small, "--limit", "x"}, 2, "mosa-profile query: --limit: 'x' is not a whole"},
      {{"query", small, "--limit", "-1"}, 2, "mosa-profile query: --limit: '-1' is not"},
      {{"query", small, "--at-offset", "1.5"}, 2, "mosa-profile query: --at-offset: '1.5'"},
      {{"query", small, "--samples", "18446744073709551616"}, 2, "mosa-profile query: --samples"},
      {{"query", small, "--tiles", "7-3"}, 2, "mosa-profile query: --tiles: '7-3' is not a list"},
      {{"query", small, "--phases", "1,"}, 2, "mosa-profile query: --phases: '1,' is not a list"},
      {{"query", small, "--kind", "Compute"},
       2,
       "mosa-profile query: --kind: 'Compute' is not one of"},
      {{"query", small, "--group-by", "metadata"}, 2, "mosa-profile query: --group-by metadata"},
      {{"query", small, "--metadata"}, 2, "mosa-profile query: --metadata"},
      {{"query", small, "--format", "xml"}, 2, "mosa-profile query: --format: 'xml' is not one of"},
      {{"calibrate", small}, 2, "mosa-profile calibrate: --target is required"},
      {{"synthesize", "--tiles", "4"}, 2, "mosa-profile synthesize: --output is required"},
      {{"synthesize", "--tiles", "100000", "--samples-per-tile", "100000", "-o", at("x.json")},
       2,
       "mosa-profile synthesize: "},
      {{"timeline", small, "--limit", "3"}, 2, "mosa-profile timeline: "},
      {{"timeline", small, "--format", "csv"},
       2,
       "mosa-profile timeline: --format: 'csv' is not one of json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_start);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    // rfind from position 0 is a starts-with check.
    EXPECT_EQ(result.err.rfind(c.message_start, 0), 0U) << result.err;
    // On an empty err, size() - 1 wraps to npos, which equals find's npos and would pass the next
    // check, so emptiness is ruled out first.
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  // --help exits with 0.
  EXPECT_EQ(run({"query", "--help"}).status, 0);
}

// bad.json is malformed JSON. Each failed run must leave only the three inputs in the folder. This
// covers usage errors, compressed output names and an existing file named as output, which must
// keep its content.
TEST_F(CommandLine, AFailedCommandLeavesNoOutputFile) {
  write_text(at("bad.json"), R"({"format": "mosa-profile", "version": 1, "tiles": [}")");
  write_text(at("kept.json"), "kept");
  const std::string small = at("small.json").string();
  write_text(small, small_profile);
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"query", at("bad.json"), "-o", at("out.json")},
           {"timeline", at("bad.json"), "-o", at("out.json")},
           {"boundaries", at("bad.json"), "-o", at("out.csv.gz"), "--format", "csv"},
           {"query", small, "--limit", "x", "-o", at("out.json")},
           {"query", at("bad.json"), "-o", at("kept.json")},
           {"calibrate", "--target", "t", "--build-id", "b", small, at("bad.json"), "-o",
            at("out.json")},
       }) {
    SCOPED_TRACE(arguments.front());
    EXPECT_NE(run(arguments).status, 0);
    // The fixture's captured stream files are removed after each run, so only the inputs remain.
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.json", "kept.json", "small.json"}));
  }
  EXPECT_EQ(file_text(at("kept.json")), "kept");
}

TEST_F(CommandLine, CompressedInputAndOutput) {
  const fs::path plain = synthesized("profile.json");
  const fs::path packed = synthesized("profile.json.gz");
  // The .json.gz name makes synthesize compress. The loaded reports must be equal while the bytes
  // differ.
  EXPECT_EQ(mosa_io::load_profile(plain), mosa_io::load_profile(packed));
  EXPECT_NE(file_text(packed), file_text(plain));

  const Outcome from_plain = run({"query", plain, "--group-by", "tile", "--format", "csv"});
  const Outcome from_packed = run({"query", packed, "--group-by", "tile", "--format", "csv"});
  EXPECT_EQ(from_plain.status, 0);
  EXPECT_EQ(from_packed.out, from_plain.out);

  ASSERT_EQ(
      run({"query", packed, "--group-by", "tile", "--format", "csv", "-o", at("q.csv.gz")}).status,
      0);
  // read_file of the compressed CSV must give the same text the command printed uncompressed.
  EXPECT_EQ(mosa_io::read_file(at("q.csv.gz")), from_plain.out);
  ASSERT_EQ(run({"timeline", packed, "-o", at("t.json.gz")}).status, 0);
  ASSERT_EQ(run({"timeline", packed, "-o", at("t.json")}).status, 0);
  // A compressed and an uncompressed trace of the same profile must hold the same text.
  EXPECT_TRUE(mosa_io::read_file(at("t.json.gz")) == file_text(at("t.json")));
}

// One seed gives identical bytes and another seed different bytes.
TEST_F(CommandLine, SynthesizeIsSeeded) {
  const fs::path first = synthesized("a.json", "1");
  const fs::path again = synthesized("b.json", "1");
  const fs::path other = synthesized("c.json", "2");
  EXPECT_EQ(file_text(first), file_text(again));
  EXPECT_NE(file_text(first), file_text(other));
  const auto report = mosa_io::load_profile(first);
  // The 12 tiles and 60 samples per tile come from the fixture's synthesize options.
  EXPECT_EQ(report.tiles.size(), 12U);
  EXPECT_EQ(report.tiles[0].samples.size(), 60U);
}

}  // namespace
