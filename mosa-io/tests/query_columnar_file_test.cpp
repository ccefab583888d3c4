// The query over a columnar file as written and mapped again answers as the query over the
// records the file was written from.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_profile/query.hpp>

#include "irregular_profile.hpp"
#include "synthetic_profile.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_profile::GroupBy;
using mosa_profile::Query;

// Every grouping and order, selections the steps, tiles and offsets decide, listings and both
// time lines.
const std::vector<Query> queries{
    {},
    {.group_by = GroupBy::Kind, .sort_by = mosa_profile::SortBy::Name, .sample_limit = 4},
    {.group_by = GroupBy::Operation, .shared_clock = true, .limit = 2},
    {.group_by = GroupBy::Phase, .sort_by = mosa_profile::SortBy::WorkCycles, .phases = {0, 2}},
    {.group_by = GroupBy::Tile, .tiles = {1, 3}, .sample_limit = 3},
    {.group_by = GroupBy::Metadata, .metadata_key = "block"},
    {.kernel = "gemm", .metadata = {{.name = "a", .value = std::nullopt}}},
    {.kind = mosa_profile::StepKind::Compute, .operation_contains = "e"},
    {.at_offset = 1000, .sample_limit = 2},
    {.group_by = GroupBy::Phase, .sample_limit = 5, .time_line = mosa_profile::TimeLine::Unwrapped},
};

TEST(QueryColumnarFile, AMappedFileAnswersAsItsRecords) {
  const mosa_io_tests::TemporaryFolder folder;
  std::vector<mosa_package::ProfileReport> reports{
      mosa_synthetic::synthetic_profile({.tiles = 5, .samples_per_tile = 200}),
      mosa_synthetic::synthetic_profile(
          {.tiles = 3, .samples_per_tile = 80, .counter_periods = 3})};
  for (std::uint64_t seed = 0; seed < 120; ++seed) {
    reports.push_back(mosa_synthetic::irregular_profile(seed));
  }
  for (std::size_t i = 0; i < reports.size(); ++i) {
    mosa_io::save_columnar_profile(reports[i], folder / "run.mosa");
    const mosa_io::MappedProfile opened = mosa_io::open_columnar_profile(folder / "run.mosa");
    for (std::size_t q = 0; q < queries.size(); ++q) {
      ASSERT_EQ(mosa_profile::query(opened.columns, queries[q]),
                mosa_profile::query(reports[i], queries[q]))
          << "profile " << i << ", query " << q;
    }
  }
}

}  // namespace
