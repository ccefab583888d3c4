/*
 * Checks the JSON text that mosa_io::to_json writes for each result type by comparing it with one
 * exact expected string, so member names, member order, number formatting, null for empty
 * optionals and string escaping are all pinned down. small_report builds one query report whose
 * numbers fit each other, and the UTF-8 test changes a fresh copy of it to bring in one bad text
 * at a time. Invalid text must come out as a mosa_io::FileError whose message gives the path of
 * the member that holds it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/file_error.hpp>
#include <mosa_io/result_json.hpp>

namespace {

using namespace mosa_profile;

// Builds a report with one group and one sample. to_json echoes the counts without checking them:
// sample_count 3 and matched_sample_count 2 differ from the single listed sample and are still
// written as given.
QueryReport small_report() {
  // The derived values fit a 1 MHz clock: 30 phase cycles are 0.03 ms, average_active_tiles is
  // work_cycles over phase_cycles (50 / 30), and useful_utilization is useful_cycles over
  // estimated_work_cycles (12.5 / 20 = 0.625). The dimensions are given as phase then epoch so the
  // test can show that the output reorders them.
  GroupSummary group{.name = "phase 3/0",
                     .dimensions = {{"phase", "3"}, {"epoch", "0"}},
                     .sample_count = 2,
                     .tile_count = 2,
                     .phase_count = 1,
                     .phase_cycles = 30,
                     .phase_ms = 0.03,
                     .work_cycles = 50,
                     .average_active_tiles = 50.0 / 30.0,
                     .useful_cycles = 12.5,
                     .estimated_work_cycles = 20,
                     .useful_utilization = 0.625,
                     .work_lane_occupancy = std::nullopt,
                     .device_useful_utilization = 0.1,
                     .mean_cycles = 25.0,
                     .p50_cycles = 20,
                     .p95_cycles = 20,
                     .maximum_cycles = 30,
                     .first_offset = 0,
                     .last_offset = 30};
  // The operation holds double quotes and a slash, and the metadata repeats the name block, so the
  // test covers both escaping and kept duplicates.
  SampleRecord sample{.physical_tile = 7,
                      .offset = 0,
                      .duration = 30,
                      .phase = 3,
                      .epoch = 0,
                      .kind = "compute",
                      .operation = "add/\"op\"",
                      .kernel = "",
                      .metadata = {{"block", "0"}, {"block", "1"}}};
  // at_offset is left empty, so the output must show null for it; 40 span cycles at 1,000,000 Hz
  // give 0.04 ms.
  return QueryReport{.clock_hz = 1000000,
                     .tile_count = 2,
                     .sample_count = 3,
                     .matched_sample_count = 2,
                     .profile_span_cycles = 40,
                     .profile_span_ms = 0.04,
                     .at_offset = std::nullopt,
                     .groups = {group},
                     .samples = {sample}};
}

// One literal fixes every QueryReport member by name and position, down to the nested groups and
// samples.
TEST(ResultJson, QueryReportHasEveryFieldInOrder) {
  // Dimensions come out as an object sorted by key (epoch before phase). Metadata stays an array
  // of name/value objects in recorded order, with the duplicate kept. 50.0 / 30.0 prints with 17
  // significant digits as 1.6666666666666667, and the double 25.0 prints with no decimal point as
  // 25. The quote in the operation becomes \" and the slash is left as it is.
  EXPECT_EQ(mosa_io::to_json(small_report()),
            R"({"clock_hz":1000000,"tile_count":2,"sample_count":3,"matched_sample_count":2,)"
            R"("profile_span_cycles":40,"profile_span_ms":0.04,"at_offset":null,"groups":[)"
            R"({"name":"phase 3/0","dimensions":{"epoch":"0","phase":"3"},"sample_count":2,)"
            R"("tile_count":2,"phase_count":1,"phase_cycles":30,"phase_ms":0.03,"work_cycles":50,)"
            R"("average_active_tiles":1.6666666666666667,"useful_cycles":12.5,)"
            R"("estimated_work_cycles":20,"useful_utilization":0.625,"work_lane_occupancy":null,)"
            R"("device_useful_utilization":0.1,"mean_cycles":25,"p50_cycles":20,"p95_cycles":20,)"
            R"("maximum_cycles":30,"first_offset":0,"last_offset":30}],"samples":[)"
            R"({"physical_tile":7,"offset":0,"duration":30,"phase":3,"epoch":0,"kind":"compute",)"
            R"("operation":"add/\"op\"","kernel":"","metadata":[{"name":"block","value":"0"},)"
            R"({"name":"block","value":"1"}]}]})");
}

TEST(ResultJson, EmptyReportAndPresentOffset) {
  // The largest 64-bit unsigned value, 2^64 - 1, must print digit for digit, which a trip through
  // a double would not keep. Every other field keeps its default of zero or empty.
  EXPECT_EQ(mosa_io::to_json(QueryReport{.at_offset = 18446744073709551615U}),
            R"({"clock_hz":0,"tile_count":0,"sample_count":0,"matched_sample_count":0,)"
            R"("profile_span_cycles":0,"profile_span_ms":0,"at_offset":18446744073709551615,)"
            R"("groups":[],"samples":[]})");
}

TEST(ResultJson, CalibrationDatabaseShape) {
  const CalibrationDatabase database{
      .schema_version = 1,
      .target = "t",
      .build_id = "b",
      .clock_hz = 1000,
      .measurements = {{.key = {.kernel = "k", .dimensions = {{"n", "1"}}},
                        .samples = 3,
                        .minimum_cycles = 10,
                        .median_cycles = 12,
                        .p95_cycles = 20,
                        .maximum_cycles = 20}}};
  // The key's dimensions print as an object and the measurements as an array of objects.
  EXPECT_EQ(mosa_io::to_json(database),
            R"({"schema_version":1,"target":"t","build_id":"b","clock_hz":1000,"measurements":[)"
            R"({"key":{"kernel":"k","dimensions":{"n":"1"}},"samples":3,"minimum_cycles":10,)"
            R"("median_cycles":12,"p95_cycles":20,"maximum_cycles":20}]})");
}

// Boundaries are written as a top-level array with one object per boundary.
TEST(ResultJson, BoundariesAreAnArray) {
  // The second boundary sets only three fields, so the rest must print as zeros, and its given
  // scheduled_event_cycles must print as a number instead of null.
  const std::vector<ExchangeBoundary> boundaries{
      {.epoch = 0,
       .phase = 1,
       .first_entry = 0,
       .last_entry = 25,
       .last_exit = 75,
       .last_arriving_tile = 3,
       .arrival_spread_cycles = 25,
       .after_last_arrival_cycles = 50,
       .scheduled_event_cycles = std::nullopt},
      {.epoch = 2, .phase = 0, .scheduled_event_cycles = 40}};
  EXPECT_EQ(mosa_io::to_json(boundaries),
            R"([{"epoch":0,"phase":1,"first_entry":0,"last_entry":25,"last_exit":75,)"
            R"("last_arriving_tile":3,"arrival_spread_cycles":25,"after_last_arrival_cycles":50,)"
            R"("scheduled_event_cycles":null},{"epoch":2,"phase":0,"first_entry":0,)"
            R"("last_entry":0,"last_exit":0,"last_arriving_tile":0,"arrival_spread_cycles":0,)"
            R"("after_last_arrival_cycles":0,"scheduled_event_cycles":40}])");
  // An empty list writes a bare [] with no enclosing object.
  EXPECT_EQ(mosa_io::to_json(std::vector<ExchangeBoundary>{}), "[]");
}

TEST(ResultJson, ExchangeActivitySummaryFields) {
  // Each field carries a different value, 1 to 14, so a swapped or repeated member would change
  // the text.
  EXPECT_EQ(
      mosa_io::to_json(ExchangeActivitySummary{.exchange_samples = 1,
                                               .described_samples = 2,
                                               .send_intervals = 3,
                                               .receive_intervals = 4,
                                               .partner_busy_intervals = 5,
                                               .estimated_send_work_cycles = 6,
                                               .estimated_receive_work_cycles = 7,
                                               .estimated_simultaneous_work_cycles = 8,
                                               .estimated_partner_busy_work_cycles = 9,
                                               .estimated_idle_work_cycles = 10,
                                               .measured_phase_cycles = 11,
                                               .scheduled_event_cycles = 12,
                                               .arrival_wait_cycles = 13,
                                               .phase_boundary_cycles = 14}),
      R"({"exchange_samples":1,"described_samples":2,"send_intervals":3,"receive_intervals":4,)"
      R"("partner_busy_intervals":5,"estimated_send_work_cycles":6,)"
      R"("estimated_receive_work_cycles":7,"estimated_simultaneous_work_cycles":8,)"
      R"("estimated_partner_busy_work_cycles":9,"estimated_idle_work_cycles":10,)"
      R"("measured_phase_cycles":11,"scheduled_event_cycles":12,"arrival_wait_cycles":13,)"
      R"("phase_boundary_cycles":14})");
}

// Every list with its records, a barrier without a late step, a balance with every optional
// present and one with none (the profile's, of a profile without compute).
TEST(ResultJson, WaitStateReportHasEveryRecordAndTotal) {
  // The synchronization barrier's entry readings of 4294967300 are above 2^32, so these fields
  // must hold more than the 32-bit counter readings. Its omitted fields must print as zero, and
  // its late_step as null. The phase balance's load_balance of 0.7525 is mean over maximum, 150.5
  // / 200.
  const WaitStateReport report{
      .barriers = {{.kind = StepKind::Exchange,
                    .epoch = 0,
                    .phase = 1,
                    .arrival_count = 3,
                    .first_entry_cycles = 100,
                    .last_entry_cycles = 130,
                    .arrival_spread_cycles = 30,
                    .last_arriving_tile = 7,
                    .total_wait_cycles = 40,
                    .late_step = "gemm \"fast\""},
                   {.kind = StepKind::Synchronization,
                    .epoch = 1,
                    .phase = 0,
                    .arrival_count = 2,
                    .first_entry_cycles = 4294967300,
                    .last_entry_cycles = 4294967300,
                    .late_step = std::nullopt}},
      .tiles = {{.physical_tile = 7,
                 .arrivals = 2,
                 .wait_cycles = 10,
                 .last_arrivals = 1,
                 .caused_wait_cycles = 40}},
      .late_steps = {{.name = "gemm \"fast\"", .last_arrivals = 1, .caused_wait_cycles = 40}},
      .phase_balance = {{.epoch = 0,
                         .phase = 1,
                         .tile_count = 2,
                         .mean_cycles = 150.5,
                         .maximum_cycles = 200,
                         .busiest_tile = 3,
                         .load_balance = 0.7525}},
      .profile_balance = {},
      .synchronization_barriers = 1,
      .exchange_barriers = 1,
      .synchronization_wait_cycles = 0,
      .exchange_wait_cycles = 40,
      .synchronization_cycles = 20,
      .exchange_cycles = 90};
  // Step kinds print as lower-case names. profile_balance, left at its default, writes
  // busiest_tile and load_balance as null, so both are optional.
  EXPECT_EQ(mosa_io::to_json(report),
            R"({"barriers":[{"kind":"exchange","epoch":0,"phase":1,"arrival_count":3,)"
            R"("first_entry_cycles":100,"last_entry_cycles":130,"arrival_spread_cycles":30,)"
            R"("last_arriving_tile":7,"total_wait_cycles":40,"late_step":"gemm \"fast\""},)"
            R"({"kind":"synchronization","epoch":1,"phase":0,"arrival_count":2,)"
            R"("first_entry_cycles":4294967300,"last_entry_cycles":4294967300,)"
            R"("arrival_spread_cycles":0,"last_arriving_tile":0,"total_wait_cycles":0,)"
            R"("late_step":null}],)"
            R"("tiles":[{"physical_tile":7,"arrivals":2,"wait_cycles":10,"last_arrivals":1,)"
            R"("caused_wait_cycles":40}],)"
            R"("late_steps":[{"name":"gemm \"fast\"","last_arrivals":1,"caused_wait_cycles":40}],)"
            R"("phase_balance":[{"epoch":0,"phase":1,"tile_count":2,"mean_cycles":150.5,)"
            R"("maximum_cycles":200,"busiest_tile":3,"load_balance":0.7525}],)"
            R"("profile_balance":{"epoch":0,"phase":0,"tile_count":0,"mean_cycles":0,)"
            R"("maximum_cycles":0,"busiest_tile":null,"load_balance":null},)"
            R"("synchronization_barriers":1,"exchange_barriers":1,"synchronization_wait_cycles":0,)"
            R"("exchange_wait_cycles":40,"synchronization_cycles":20,"exchange_cycles":90})");
  // A default report writes every list as [] and still writes a whole profile_balance object, not
  // null.
  EXPECT_EQ(mosa_io::to_json(WaitStateReport{}),
            R"({"barriers":[],"tiles":[],"late_steps":[],"phase_balance":[],)"
            R"("profile_balance":{"epoch":0,"phase":0,"tile_count":0,"mean_cycles":0,)"
            R"("maximum_cycles":0,"busiest_tile":null,"load_balance":null},)"
            R"("synchronization_barriers":0,"exchange_barriers":0,"synchronization_wait_cycles":0,)"
            R"("exchange_wait_cycles":0,"synchronization_cycles":0,"exchange_cycles":0})");
}

// A covered cell names its kind; a cell that no sample covers (which the map leaves out, but the
// writer still takes) writes null.
TEST(ResultJson, TileActivityMapHasEveryCell) {
  // The first cell's mostly_share of 0.4 is its idle cycles over the sum of its four counts, 4 /
  // (1 + 2 + 3 + 4). The second cell sets only its tile range and count.
  const TileActivityMap map{.tile_count = 3,
                            .tiles_per_row = 2,
                            .row_count = 2,
                            .end_cycles = 10,
                            .bin_cycles = 5,
                            .bin_count = 2,
                            .cells = {{.first_tile = 4,
                                       .last_tile = 6,
                                       .tile_count = 2,
                                       .start_cycles = 5,
                                       .end_cycles = 10,
                                       .exchange_cycles = 1,
                                       .compute_cycles = 2,
                                       .synchronization_cycles = 3,
                                       .idle_cycles = 4,
                                       .mostly = StepKind::Idle,
                                       .mostly_share = 0.4},
                                      {.first_tile = 8, .last_tile = 8, .tile_count = 1}}};
  // The uncovered cell writes zero for its cycles and share, and null for mostly.
  EXPECT_EQ(mosa_io::to_json(map),
            R"({"tile_count":3,"tiles_per_row":2,"row_count":2,"end_cycles":10,"bin_cycles":5,)"
            R"("bin_count":2,"cells":[{"first_tile":4,"last_tile":6,"tile_count":2,)"
            R"("start_cycles":5,"end_cycles":10,"exchange_cycles":1,"compute_cycles":2,)"
            R"("synchronization_cycles":3,"idle_cycles":4,"mostly":"idle","mostly_share":0.4},)"
            R"({"first_tile":8,"last_tile":8,"tile_count":1,"start_cycles":0,"end_cycles":0,)"
            R"("exchange_cycles":0,"compute_cycles":0,"synchronization_cycles":0,)"
            R"("idle_cycles":0,"mostly":null,"mostly_share":0}]})");
}

TEST(ResultJson, InvalidUtf8NamesTheMember) {
  QueryReport report = small_report();
  // The byte 0xFE never occurs in UTF-8, so the second metadata value of the first sample is
  // invalid.
  report.samples[0].metadata[1].value = "\xfe";
  // If to_json returns, ADD_FAILURE records the miss. An exception of another type ends the test
  // with an error.
  try {
    (void)mosa_io::to_json(report);
    ADD_FAILURE() << "no error";
  } catch (const mosa_io::FileError& error) {
    // The message gives the path down to the member with the bad text, with list positions in
    // brackets.
    EXPECT_STREQ(error.what(), "samples[0].metadata[1].value: text is not valid UTF-8");
  }
  // A fresh report keeps the first fault out of the second case.
  report = small_report();
  // 0xC3 opens a two-byte UTF-8 sequence with nothing after it, so this map key is invalid.
  report.groups[0].dimensions["\xc3"] = "x";
  try {
    (void)mosa_io::to_json(report);
    ADD_FAILURE() << "no error";
  } catch (const mosa_io::FileError& error) {
    // For a bad member name the path stops at the map and does not name the key.
    EXPECT_STREQ(error.what(), "groups[0].dimensions: a member name is not valid UTF-8");
  }
}

}  // namespace
