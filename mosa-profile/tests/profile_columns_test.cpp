/*
 * Checks the columnar form of a profile against its record form. columns_from_report builds a
 * store, and its view must have well-formed offset arrays and in-range indices. Its step rows and
 * stored texts are counted against brute-force sets taken from the records, and
 * report_from_columns must rebuild the report exactly. One test builds tile by tile through
 * ProfileColumnBuilder, taking each tile's sample columns as it goes, and compares the pieces and
 * the finished rest with the whole-report build. The last test feeds each report as records and as
 * columns to the time-line helpers and the query, and both must agree.
 */
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/time_line_span.hpp>
#include <mosa_profile/time_origin.hpp>

#include "irregular_profile.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_package::ProfileColumns;
using mosa_package::ProfileReport;
using mosa_package::ProfileStep;
using mosa_profile::columns_from_report;
using mosa_profile::report_from_columns;

// Every distinct step of `report` without its exchange activities, by brute force.
std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::string, int, std::string,
                    std::uint32_t, std::vector<std::pair<std::string, std::string>>>>
distinct_steps(const ProfileReport& report) {
  // The key holds every step field except exchange_activities, with metadata as an ordered list of
  // pairs. Two steps that differ only in activities collapse into one entry, while a different
  // metadata order or a repeated entry stays distinct.
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::string, int, std::string,
                      std::uint32_t, std::vector<std::pair<std::string, std::string>>>>
      steps;
  for (const auto& tile : report.tiles) {
    for (const auto& sample : tile.samples) {
      const ProfileStep& step = sample.step;
      std::vector<std::pair<std::string, std::string>> metadata;
      for (const auto& entry : step.metadata) metadata.emplace_back(entry.name, entry.value);
      // set::emplace ignores a key already present, so the set's size is the number of distinct
      // steps.
      steps.emplace(step.local_index, step.phase, step.epoch, step.operation,
                    static_cast<int>(step.kind), step.kernel, step.exchange_event_cycles, metadata);
    }
  }
  return steps;
}

// Each string a step refers to: operation, kernel, and each metadata name and value. The set drops
// repeats, and an empty string counts once if any of them is empty.
std::set<std::string> distinct_texts(const ProfileReport& report) {
  std::set<std::string> texts;
  for (const auto& tile : report.tiles) {
    for (const auto& sample : tile.samples) {
      texts.insert(sample.step.operation);
      texts.insert(sample.step.kernel);
      for (const auto& entry : sample.step.metadata) {
        texts.insert(entry.name);
        texts.insert(entry.value);
      }
    }
  }
  return texts;
}

// The rules of a well-formed view, checked one by one.
void expect_well_formed(const ProfileColumns& columns) {
  // An offsets array over `rows` rows has rows + 1 entries, starts at 0, ends at the length of the
  // column it divides and never decreases, so row r spans [offsets[r], offsets[r + 1]). ASSERT_EQ
  // inside the lambda returns only from the lambda: front() and back() are skipped on a bad size,
  // and the other checks still run.
  const auto expect_offsets = [](std::span<const std::uint64_t> offsets, std::size_t rows,
                                 std::size_t divided) {
    ASSERT_EQ(offsets.size(), rows + 1);
    EXPECT_EQ(offsets.front(), 0U);
    EXPECT_EQ(offsets.back(), divided);
    for (std::size_t i = 1; i < offsets.size(); ++i) EXPECT_LE(offsets[i - 1], offsets[i]);
  };
  const std::size_t steps = columns.step_local_index.size();
  // The number of texts is one fewer than the entries of text_offsets, and the number of steps is
  // the length of step_local_index.
  const std::size_t texts = columns.text_offsets.size() - 1;
  expect_offsets(columns.tile_sample_offsets, columns.tile_physical.size(),
                 columns.sample_start_cycle.size());
  expect_offsets(columns.sample_activity_offsets, columns.sample_start_cycle.size(),
                 columns.activity_fanout.size());
  expect_offsets(columns.step_metadata_offsets, steps, columns.metadata_name.size());
  expect_offsets(columns.text_offsets, texts, columns.text_bytes.size());
  // Each sample's step index, and each text reference from steps and metadata, must name an
  // existing row.
  for (const std::uint32_t step : columns.sample_step) EXPECT_LT(step, steps);
  for (const auto* references : {&columns.step_operation, &columns.step_kernel,
                                 &columns.metadata_name, &columns.metadata_value}) {
    for (const std::uint32_t text : *references) EXPECT_LT(text, texts);
  }
}

TEST(ProfileColumns, IrregularProfilesRoundTripWithEachStepAndTextOnce) {
  // 500 seeded irregular profiles; SCOPED_TRACE tags any failure with the seed that made it.
  for (std::uint64_t seed = 0; seed < 500; ++seed) {
    SCOPED_TRACE(seed);
    const ProfileReport report = mosa_synthetic::irregular_profile(seed);
    const auto store = columns_from_report(report);
    const ProfileColumns columns = store.view();
    expect_well_formed(columns);
    // One step row per distinct step as distinct_steps counts them, so steps that differ only in
    // exchange activities share a row.
    EXPECT_EQ(columns.step_local_index.size(), distinct_steps(report).size());
    std::set<std::string> texts;
    for (std::uint32_t t = 0; t + 1 < columns.text_offsets.size(); ++t) {
      texts.emplace(column_text(columns, t));
    }
    // Putting every stored text into a set and comparing its size with the text count shows that
    // no text appears twice.
    EXPECT_EQ(texts.size(), columns.text_offsets.size() - 1) << "a text stored twice";
    // Only texts that some step uses are stored.
    EXPECT_EQ(texts, distinct_texts(report));
    // ASSERT stops the loop at the first seed whose rebuilt report differs, after the checks above
    // have already reported for that seed.
    ASSERT_EQ(report_from_columns(columns), report);
  }
}

TEST(ProfileColumns, StepsDifferingOnlyInActivitiesShareOneRow) {
  mosa_package::CycleSample sample{.step = {.kind = mosa_package::ProfileStepKind::Exchange,
                                            .metadata = {{"n", "1"}, {"n", "1"}}},
                                   .start_cycle = 1,
                                   .end_cycle = 2};
  ProfileReport report{.clock_hz = 0, .tiles = {{.physical_tile = 7, .samples = {}}}};
  report.tiles[0].samples.push_back(sample);
  sample.step.exchange_activities = {{.fanout = 2, .paired = true, .start_cycle = 3}};
  report.tiles[0].samples.push_back(sample);
  sample.step.metadata[1].value = "2";
  report.tiles[0].samples.push_back(sample);
  const auto store = columns_from_report(report);
  // Read straight from the store's own columns, not through view().
  EXPECT_EQ(store.samples.step, (std::vector<std::uint32_t>{0, 0, 1}));
  EXPECT_EQ(store.sample_activity_offsets, (std::vector<std::uint64_t>{0, 0, 1, 2}));
  // "" (operation and kernel), "n", "1", "2".
  EXPECT_EQ(store.text_offsets.size(), 5U);
  EXPECT_EQ(report_from_columns(store.view()), report);
}

// Building tile by tile and taking the samples right after each add_tile must give the same sample
// columns, in the same order, as building the whole report at once. finish, on the moved builder
// after every take, must still give the step, text and tile-offset columns of the whole build.
TEST(ProfileColumns, TakenSamplesAddUpToTheWholeProfile) {
  const ProfileReport report =
      mosa_synthetic::synthetic_profile({.tiles = 5, .samples_per_tile = 120});
  mosa_profile::ProfileColumnBuilder builder(report.clock_hz);
  mosa_profile::SampleColumnStore taken;
  for (const auto& tile : report.tiles) {
    builder.add_tile(tile);
    auto samples = builder.take_samples();
    // Each take returns exactly the samples of the tile just added.
    EXPECT_EQ(samples.start_cycle.size(), tile.samples.size());
    taken.step.insert(taken.step.end(), samples.step.begin(), samples.step.end());
    taken.activity_ends.insert(taken.activity_ends.end(), samples.activity_ends.begin(),
                               samples.activity_ends.end());
  }
  const auto whole = columns_from_report(report);
  EXPECT_EQ(taken.step, whole.samples.step);
  EXPECT_EQ(taken.activity_ends, whole.samples.activity_ends);
  // finish is called on an rvalue builder, so it consumes it; only columns other than the sample
  // columns are compared with the whole build.
  const auto rest = std::move(builder).finish();
  EXPECT_EQ(rest.step_local_index, whole.step_local_index);
  EXPECT_EQ(rest.text_bytes, whole.text_bytes);
  EXPECT_EQ(rest.tile_sample_offsets, whole.tile_sample_offsets);
}

// 200 irregular profiles plus two synthetic ones. Each report goes through the origin,
// initial-span, unwrapped-span and time-line-span helpers once as records and once as columns.
TEST(ProfileColumns, TimeLinePrimitivesAgreeOnRecordsAndColumns) {
  std::vector<ProfileReport> reports;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    reports.push_back(mosa_synthetic::irregular_profile(seed));
  }
  reports.push_back(mosa_synthetic::synthetic_profile({.tiles = 6, .samples_per_tile = 200}));
  reports.push_back(mosa_synthetic::synthetic_profile(
      {.tiles = 3, .samples_per_tile = 50, .counter_periods = 4}));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    const ProfileReport& report = reports[i];
    const auto store = columns_from_report(report);
    const ProfileColumns columns = store.view();
    // The origin comes from the records and is reused for the columns' initial span, so both calls
    // get the same input.
    const std::uint32_t origin = mosa_profile::cycle_origin(report);
    EXPECT_EQ(mosa_profile::cycle_origin(columns), origin);
    EXPECT_EQ(mosa_profile::initial_sample_entry_span(columns, origin),
              mosa_profile::initial_sample_entry_span(report, origin));
    EXPECT_EQ(mosa_profile::unwrapped_span(columns), mosa_profile::unwrapped_span(report));
    for (const bool shared_clock : {false, true}) {
      // The query's span, which it reaches whatever it selects.
      const std::uint64_t query_span =
          mosa_profile::query(report, {.at_offset = std::numeric_limits<std::uint64_t>::max(),
                                       .shared_clock = shared_clock})
              .profile_span_cycles;
      // time_line_span_cycles must equal the query's profile_span_cycles in both clock modes, for
      // records and columns alike.
      EXPECT_EQ(mosa_profile::time_line_span_cycles(report, shared_clock), query_span);
      EXPECT_EQ(mosa_profile::time_line_span_cycles(columns, shared_clock), query_span);
    }
  }
}

}  // namespace
