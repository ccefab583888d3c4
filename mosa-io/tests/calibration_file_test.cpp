/*
 * Checks calibration database files from three sides: parse_calibration_database turns JSON text
 * into a CalibrationDatabase, save_calibration and load_calibration carry a calibrated database
 * through a file and back, and every rejected document yields a FileError with a one-line message
 * of the form name:line:column: member path: expected ..., found .... The first and third tests go
 * through the text parser directly. The round trip builds its database with calibrate_profiles
 * from two synthetic runs rather than by hand.
 */
#include <string>

#include <gtest/gtest.h>

#include <mosa_io/calibration_file.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_profile/calibration.hpp>

#include "synthetic_profile.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_io::FileError;
using mosa_io::parse_calibration_database;
using mosa_profile::CalibrationDatabase;

// Returns the FileError message, or "no error" when parsing succeeds, so a document that should
// fail but parses shows up as an unequal string instead of escaping the test; "db.json" is only
// the name placed before the position.
std::string parse_error(const std::string& json) {
  try {
    parse_calibration_database(json, "db.json");
  } catch (const FileError& error) {
    return error.what();
  }
  return "no error";
}

TEST(CalibrationFile, ReadsTheDocumentTheCommandLineWrites) {
  // One measurement with every member filled in, so any field the parser drops or misreads makes
  // the comparison with expected fail.
  const std::string json =
      R"({"schema_version":1,"target":"t","build_id":"b","clock_hz":1000,"measurements":[)"
      R"({"key":{"kernel":"k","dimensions":{"n":"1"}},"samples":3,"minimum_cycles":10,)"
      R"("median_cycles":12,"p95_cycles":20,"maximum_cycles":20}]})";
  const CalibrationDatabase expected{
      .target = "t",
      .build_id = "b",
      .clock_hz = 1000,
      .measurements = {{.key = {.kernel = "k", .dimensions = {{"n", "1"}}},
                        .samples = 3,
                        .minimum_cycles = 10,
                        .median_cycles = 12,
                        .p95_cycles = 20,
                        .maximum_cycles = 20}}};
  EXPECT_EQ(parse_calibration_database(json, "db.json"), expected);
}

TEST(CalibrationFile, SavedDatabasesLoadBackEqual) {
  const mosa_io_tests::TemporaryFolder folder;
  const std::vector<mosa_package::ProfileReport> profiles{
      mosa_synthetic::synthetic_profile({.tiles = 8, .samples_per_tile = 400}),
      mosa_synthetic::synthetic_profile({.tiles = 8, .samples_per_tile = 400, .run = 1})};
  // The target and build id carry a quote, a newline and bytes above ASCII, so the round trip
  // holds only if the writer's escaping is undone exactly by the reader.
  auto result = mosa_profile::calibrate_profiles(profiles, "target \"x\"", "build\n\xc3\xa9");
  ASSERT_TRUE(std::holds_alternative<CalibrationDatabase>(result));
  const auto& database = std::get<CalibrationDatabase>(result);
  ASSERT_FALSE(database.measurements.empty());
  // The two names differ only by a .gz suffix, and each must load back to an equal database.
  for (const std::string name : {"db.json", "db.json.gz"}) {
    mosa_io::save_calibration(database, folder / name);
    EXPECT_EQ(mosa_io::load_calibration(folder / name), database) << name;
  }
}

TEST(CalibrationFile, BadDatabasesAreOneLineSayingWhereAndWhat) {
  const std::string head = R"({"schema_version": 1, "measurements": [)";
  const std::string k = R"({"key": {"kernel": "k"}, "samples": 1})";
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {R"({"schema_version": 2})", "db.json:1:20: schema_version: expected 1, found 2"},
      {R"({"target": "t"})",
       "db.json:1:1: expected a member \"schema_version\", found an object without it"},
      {R"({"schema_version": 1, "clock": 1})",
       "db.json:1:23: clock: expected \"schema_version\", \"target\", \"build_id\", \"clock_hz\" "
       "or \"measurements\", found an unknown member"},
      {head + R"({"key": {"kernel": ""}, "samples": 1}]})",
       "db.json:1:48: measurements[0].key.kernel: expected a non-empty kernel name, found none"},
      {head + R"({"key": {"kernel": "k"}}]})",
       "db.json:1:40: measurements[0].samples: expected at least 1 sample, found 0"},
      {head + R"({"key": {"kernel": "k"}, "samples": 1, "minimum_cycles": 5}]})",
       "db.json:1:40: measurements[0].median_cycles: expected at least minimum_cycles (5), found "
       "0"},
      {head + k + ", " + k + "]}",
       "db.json:1:80: measurements[1].key: expected a key after the previous measurement's key, "
       "found the same key"},
      {head + k + R"(, {"key": {"kernel": "b"}, "samples": 1}]})",
       "db.json:1:80: measurements[1].key: expected a key after the previous measurement's key, "
       "found a smaller key"},
      {head + R"({"key": {"kernel": "k", "dimensions": {"n": "1", "n": "2"}}, "samples": 1}]})",
       "db.json:1:89: measurements[0].key.dimensions.n: expected each dimension once, found a "
       "second \"n\""},
      {head + R"({"key": {"kernel": "k", "dimensions": {"n": 1}}, "samples": 1}]})",
       "db.json:1:84: measurements[0].key.dimensions.n: expected a string, found 1"},
      {head + R"({"key": {"kernel": "k"}, "samples": 1, "p95_cycles": 4294967296}]})",
       "db.json:1:93: measurements[0].p95_cycles: expected an integer from 0 to 4294967295, found "
       "4294967296"},
      {head + k,
       "db.json:1:78: measurements[1]: expected the rest of the document, found the end of "
       "the input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parse_error(c.json), c.message);
  }
}

}  // namespace
