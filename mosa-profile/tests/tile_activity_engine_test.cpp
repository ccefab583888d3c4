// tile_activity over columns against the record implementation it replaced
// (reference/tile_activity_reference.cpp), on seeded irregular profiles and a few synthetic ones.

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/tile_activity.hpp>

#include "irregular_profile.hpp"
#include "reference/tile_activity_reference.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_package::ProfileReport;
using mosa_profile::TileActivityOptions;
using mosa_profile::TimeLine;

// Grids from one cell to more rows and bins than the profile has tiles and cycles.
constexpr std::size_t grid_sizes[][2] = {{1, 1}, {3, 7}, {100, 100}, {0, 0}};

// Builds a column store without activity columns and requires that both the column overload and
// the report overload of tile_activity give exactly the reference result, for each time line and
// each grid size.
void expect_tile_activity_matches(const ProfileReport& report) {
  const mosa_profile::ProfileColumnStore store =
      mosa_profile::columns_from_report(report, mosa_profile::ActivityColumns::Omitted);
  for (const TimeLine time_line : {TimeLine::Modular, TimeLine::Unwrapped}) {
    SCOPED_TRACE(time_line == TimeLine::Modular ? "modular" : "unwrapped");
    // The {0, 0} grid checks that zero limits give the same result on all three paths.
    for (const auto& [rows, bins] : grid_sizes) {
      SCOPED_TRACE(testing::Message() << rows << " rows, " << bins << " bins");
      const TileActivityOptions options{.max_rows = rows, .max_bins = bins, .time_line = time_line};
      const auto expected = mosa_profile::reference::tile_activity(report, options);
      EXPECT_EQ(mosa_profile::tile_activity(store.view(), options), expected);
      EXPECT_EQ(mosa_profile::tile_activity(report, options), expected);
    }
  }
}

TEST(TileActivityEngine, IrregularProfilesMatchTheRecordImplementation) {
  // Irregular analysis profiles for seeds 0 to 399.
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    expect_tile_activity_matches(mosa_synthetic::irregular_analysis_profile(seed));
    // Stops at the first failing seed so one fault does not repeat its failures hundreds of times.
    if (HasFailure()) return;
  }
}

TEST(TileActivityEngine, PlainIrregularAndSyntheticProfilesMatchTheRecordImplementation) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    expect_tile_activity_matches(mosa_synthetic::irregular_profile(seed));
    if (HasFailure()) return;
  }
  // The same value sets both run and counter_periods, so the stretched profile also comes from a
  // different run.
  for (const std::uint32_t periods : {0U, 3U}) {
    SCOPED_TRACE(periods);
    expect_tile_activity_matches(mosa_synthetic::synthetic_profile(
        {.tiles = 12, .samples_per_tile = 40, .run = periods, .counter_periods = periods}));
  }
}

}  // namespace
