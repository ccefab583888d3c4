/*
 * Unit tests of the CSV writer and of the CSV forms of the library's results. A cell is quoted
 * only when it holds a comma, a quote, a CR or an LF, with inner quotes doubled, and every row
 * ends in CRLF. Each result type gives one header row and then one row per item, or a single row
 * for the summary. Dimension columns are the union of every row's keys, written as dimensions.KEY,
 * and a row without a key gets an empty cell. Unset optional figures are empty cells, while plain
 * counts left at zero print 0.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/csv_writer.hpp>
#include <mosa_io/result_csv.hpp>

namespace {

using namespace mosa_profile;

// The "x" after each cell shows that quoting stays within one cell. The empty text stays an empty,
// unquoted cell.
TEST(CsvWriter, QuotesOnlyCellsThatNeedIt) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh writer for each case. text() is taken from an rvalue, so the writer is not used
    // afterwards.
    mosa_io::CsvWriter csv;
    csv.cell(c.text);
    csv.cell("x");
    csv.end_row();
    EXPECT_EQ(std::move(csv).text(), c.expected + ",x\r\n");
  }
}

TEST(CsvWriter, NumbersAndEmptyCells) {
  mosa_io::CsvWriter csv;
  // The largest uint64_t is printed in full, not through a double.
  csv.cell(18446744073709551615U);
  // 0.1 prints as 0.1 and 1e20 prints as 1e+20. NaN and an empty optional both become empty cells,
  // while a present optional prints its value.
  csv.cell(0.1);
  csv.cell(1e20);
  csv.cell(std::numeric_limits<double>::quiet_NaN());
  csv.cell(std::optional<double>{});
  csv.cell(std::optional<std::uint64_t>{5U});
  csv.end_row();
  EXPECT_EQ(std::move(csv).text(), "18446744073709551615,0.1,1e+20,,,5\r\n");
}

// The first group has only metadataKey and the second has epoch then metadataKey, yet the header
// lists epoch first. The columns therefore follow key order, not first appearance. The quoted name
// and "k,v" show quoting inside a row.
TEST(ResultCsv, QueryGroupsWithTheUnionOfDimensionKeys) {
  QueryReport report;
  report.groups.push_back({.name = "x, \"y\"",
                           .dimensions = {{"metadataKey", "block"}},
                           .sample_count = 2,
                           .phase_ms = 0.5,
                           .useful_utilization = 0.25});
  report.groups.push_back(
      {.name = "z", .dimensions = {{"epoch", "1"}, {"metadataKey", "k,v"}}, .maximum_cycles = 9});
  // Samples are not part of the CSV; only groups make rows.
  report.samples.push_back({.kind = "not in the table"});
  EXPECT_EQ(mosa_io::to_csv(report),
            "name,dimensions.epoch,dimensions.metadataKey,sample_count,tile_count,phase_count,"
            "phase_cycles,phase_ms,work_cycles,average_active_tiles,useful_cycles,"
            "estimated_work_cycles,useful_utilization,work_lane_occupancy,"
            "device_useful_utilization,mean_cycles,p50_cycles,p95_cycles,maximum_cycles,"
            "first_offset,last_offset\r\n"
            "\"x, \"\"y\"\"\",,block,2,0,0,0,0.5,0,0,0,0,0.25,,,0,0,0,0,0,0\r\n"
            "z,1,\"k,v\",0,0,0,0,0,0,0,0,0,,,,0,0,0,9,0,0\r\n");
}

// With no groups there are no dimension columns, only the fixed header.
TEST(ResultCsv, QueryWithoutGroupsIsTheHeaderAlone) {
  EXPECT_EQ(mosa_io::to_csv(QueryReport{}),
            "name,sample_count,tile_count,phase_count,phase_cycles,phase_ms,work_cycles,"
            "average_active_tiles,useful_cycles,estimated_work_cycles,useful_utilization,"
            "work_lane_occupancy,device_useful_utilization,mean_cycles,p50_cycles,p95_cycles,"
            "maximum_cycles,first_offset,last_offset\r\n");
}

// scheduled_event_cycles is empty when unset, whereas the unset positions of the second boundary
// print 0.
TEST(ResultCsv, BoundariesOneRowEach) {
  const std::vector<ExchangeBoundary> boundaries{
      {.epoch = 0,
       .phase = 1,
       .first_entry = 0,
       .last_entry = 25,
       .last_exit = 75,
       .last_arriving_tile = 3,
       .arrival_spread_cycles = 25,
       .after_last_arrival_cycles = 50},
      {.epoch = 2, .phase = 0, .scheduled_event_cycles = 40}};
  EXPECT_EQ(mosa_io::to_csv(boundaries),
            "epoch,phase,first_entry,last_entry,last_exit,last_arriving_tile,"
            "arrival_spread_cycles,after_last_arrival_cycles,scheduled_event_cycles\r\n"
            "0,1,0,25,75,3,25,50,\r\n"
            "2,0,0,0,0,0,0,0,40\r\n");
}

// The kind is written in lower case, a late_step holding a comma is quoted, and a missing
// late_step is an empty cell. tiles and exchange_wait_cycles add no rows.
TEST(ResultCsv, WaitStatesOneRowPerBarrier) {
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
                    .late_step = "gemm, fast"},
                   {.kind = StepKind::Synchronization, .epoch = 1, .arrival_count = 1}},
      .tiles = {{.physical_tile = 7, .arrivals = 1}},
      .exchange_wait_cycles = 40};
  EXPECT_EQ(mosa_io::to_csv(report),
            "kind,epoch,phase,arrival_count,first_entry_cycles,last_entry_cycles,"
            "arrival_spread_cycles,last_arriving_tile,total_wait_cycles,late_step\r\n"
            "exchange,0,1,3,100,130,30,7,40,\"gemm, fast\"\r\n"
            "synchronization,1,0,1,0,0,0,0,0,\r\n");
}

// The single row prints every unset figure as 0.
TEST(ResultCsv, ExchangeActivitySummaryOneRow) {
  EXPECT_EQ(
      mosa_io::to_csv(ExchangeActivitySummary{
          .exchange_samples = 1, .estimated_idle_work_cycles = 10, .phase_boundary_cycles = 14}),
      "exchange_samples,described_samples,send_intervals,receive_intervals,"
      "partner_busy_intervals,estimated_send_work_cycles,estimated_receive_work_cycles,"
      "estimated_simultaneous_work_cycles,estimated_partner_busy_work_cycles,"
      "estimated_idle_work_cycles,measured_phase_cycles,scheduled_event_cycles,"
      "arrival_wait_cycles,phase_boundary_cycles\r\n"
      "1,0,0,0,0,0,0,0,0,10,0,0,0,14\r\n");
}

// The key becomes the kernel column plus the dimension columns: block, then n, as the union of
// both measurements' keys. Each measurement leaves the key it lacks empty.
TEST(ResultCsv, CalibrationFlattensTheKey) {
  CalibrationDatabase database{.target = "t", .build_id = "b", .clock_hz = 1000};
  database.measurements.push_back({.key = {.kernel = "k", .dimensions = {{"n", "1"}}},
                                   .samples = 3,
                                   .minimum_cycles = 10,
                                   .median_cycles = 12,
                                   .p95_cycles = 20,
                                   .maximum_cycles = 20});
  database.measurements.push_back(
      {.key = {.kernel = "m", .dimensions = {{"block", "0"}}}, .samples = 1});
  EXPECT_EQ(mosa_io::to_csv(database),
            "kernel,dimensions.block,dimensions.n,samples,minimum_cycles,median_cycles,"
            "p95_cycles,maximum_cycles\r\n"
            "k,,1,3,10,12,20,20\r\n"
            "m,0,,1,0,0,0,0\r\n");
}

}  // namespace
