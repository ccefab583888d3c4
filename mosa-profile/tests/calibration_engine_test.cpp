// calibrate_profiles over columns and its partials against the record implementation it replaced
// (reference/calibration_reference.cpp), on sets of seeded irregular profiles.

#include <algorithm>
#include <cstdint>
#include <random>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/calibration.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "irregular_profile.hpp"
#include "reference/calibration_reference.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_package::ProfileReport;
using mosa_profile::CalibrationResult;

// The alternatives are compared first with ASSERT, so std::get on `actual` runs only when it holds
// the same alternative as `expected`.
void expect_same_result(const CalibrationResult& actual, const CalibrationResult& expected) {
  ASSERT_EQ(actual.index(), expected.index());
  // For an error only the message counts; for a database the whole database is compared with ==.
  if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&expected)) {
    EXPECT_EQ(std::get<mosa_profile::CalibrationError>(actual).message, error->message);
  } else {
    EXPECT_EQ(std::get<mosa_profile::CalibrationDatabase>(actual),
              std::get<mosa_profile::CalibrationDatabase>(expected));
  }
}

// One to four irregular profiles; most often of one clock, sometimes not.
std::vector<ProfileReport> profile_set(std::uint64_t seed) {
  // The generator is seeded by `seed`, so a seed always gives the same count, the same profiles
  // and the same clocks.
  std::mt19937_64 rng{seed};
  std::vector<ProfileReport> reports(std::uniform_int_distribution<std::size_t>{1, 4}(rng));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // Since i < 4, seed * 8 + i gives each profile of a set its own seed, and no two seeds share a
    // profile; seed 2 uses profiles 16 to 19.
    reports[i] = mosa_synthetic::irregular_analysis_profile(seed * 8 + i);
    // Five draws in six give the report the first report's clock; the rest keep the clock their
    // profile was made with.
    if (std::uniform_int_distribution<int>{0, 5}(rng) != 0) {
      reports[i].clock_hz = reports.front().clock_hz;
    }
  }
  return reports;
}

void expect_calibrations_match(const std::vector<ProfileReport>& reports) {
  std::vector<mosa_profile::ProfileColumnStore> stores;
  std::vector<mosa_package::ProfileColumns> columns;
  // All stores exist before any view is taken, so no later push_back can move a store whose view
  // is held.
  for (const auto& report : reports) stores.push_back(mosa_profile::columns_from_report(report));
  for (const auto& store : stores) columns.push_back(store.view());
  // The record implementation over the reports is the expected answer for each of the three routes
  // below.
  const CalibrationResult expected =
      mosa_profile::reference::calibrate_profiles(reports, "target", "build");
  expect_same_result(mosa_profile::calibrate_profiles(columns, "target", "build"), expected);
  expect_same_result(mosa_profile::calibrate_profiles(reports, "target", "build"), expected);
  // A default partial is the start; each report's partial is folded in by list order, and the
  // final database has to equal calibrating all reports at once.
  mosa_profile::CalibrationPartial partial;
  for (const auto& report : reports) {
    partial = mosa_profile::merged_calibration(partial, mosa_profile::calibration_partial(report));
  }
  expect_same_result(mosa_profile::calibration_database(partial, "target", "build"), expected);
}

TEST(CalibrationEngine, IrregularProfileSetsMatchTheRecordImplementation) {
  for (std::uint64_t seed = 0; seed < 1500; ++seed) {
    SCOPED_TRACE(seed);
    expect_calibrations_match(profile_set(seed));
    // The run stops at the first failing seed, which SCOPED_TRACE names.
    if (HasFailure()) return;
  }
}

TEST(CalibrationEngine, SyntheticRunsAndPlainIrregularProfilesMatchTheRecordImplementation) {
  std::vector<ProfileReport> runs;
  // Three runs of one program: same default seed and plan, different skews and jitter from `run`.
  for (std::uint64_t run = 0; run < 3; ++run) {
    runs.push_back(
        mosa_synthetic::synthetic_profile({.tiles = 8, .samples_per_tile = 60, .run = run}));
  }
  expect_calibrations_match(runs);
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    // Each plain irregular profile is calibrated on its own, as a set of one.
    expect_calibrations_match({mosa_synthetic::irregular_profile(seed)});
    if (HasFailure()) return;
  }
}

TEST(CalibrationEngine, NoProfileIsAnError) {
  // With no profiles, both the empty column span and the empty partial must give the reference's
  // result for an empty list.
  const CalibrationResult expected = mosa_profile::reference::calibrate_profiles({}, "t", "b");
  expect_same_result(
      mosa_profile::calibrate_profiles(std::span<const mosa_package::ProfileColumns>{}, "t", "b"),
      expected);
  expect_same_result(mosa_profile::calibration_database({}, "t", "b"), expected);
}

// Merging in any order and any tree shape gives one partial, whose database is that of all the
// profiles at once.
TEST(CalibrationEngine, MergesAreAssociativeAndOrderIndependent) {
  // A fixed seed makes each shuffle and tree the same on every run.
  std::mt19937_64 rng{0x6d65726765};
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    // Offsetting the seed by 5000 keeps these sets apart from those of seeds 0 to 1499 above.
    std::vector<ProfileReport> reports = profile_set(seed + 5000);
    std::vector<mosa_profile::CalibrationPartial> partials;
    for (const auto& report : reports)
      partials.push_back(mosa_profile::calibration_partial(report));
    mosa_profile::CalibrationPartial in_order;
    for (const auto& partial : partials) {
      in_order = mosa_profile::merged_calibration(in_order, partial);
    }
    // A random tree: merge two random members until one is left.
    std::shuffle(partials.begin(), partials.end(), rng);
    while (partials.size() > 1) {
      // right is drawn from the size - 1 other positions and moved past left, so the two always
      // differ; with three partials, left 1 and a draw of 1 give right 2.
      const std::size_t left =
          std::uniform_int_distribution<std::size_t>{0, partials.size() - 1}(rng);
      std::size_t right = std::uniform_int_distribution<std::size_t>{0, partials.size() - 2}(rng);
      if (right >= left) ++right;
      partials[left] = mosa_profile::merged_calibration(partials[left], partials[right]);
      // The left slot holds the merge, and erasing right shrinks the list by one each pass, so the
      // loop ends with one partial.
      partials.erase(partials.begin() + static_cast<std::ptrdiff_t>(right));
    }
    EXPECT_EQ(partials.front(), in_order);
    // The empty partial must leave a merge unchanged from either side.
    EXPECT_EQ(mosa_profile::merged_calibration(in_order, {}), in_order);
    EXPECT_EQ(mosa_profile::merged_calibration({}, in_order), in_order);
    expect_same_result(mosa_profile::calibration_database(in_order, "t", "b"),
                       mosa_profile::reference::calibrate_profiles(reports, "t", "b"));
  }
}

}  // namespace
