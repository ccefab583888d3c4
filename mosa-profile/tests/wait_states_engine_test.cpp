// wait_states over columns against the record implementation it replaced
// (reference/wait_states_reference.cpp), on seeded irregular profiles and a few synthetic ones.

#include <cstdint>

#include <gtest/gtest.h>

#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/wait_states.hpp>

#include "irregular_profile.hpp"
#include "reference/wait_states_reference.hpp"
#include "synthetic_profile.hpp"

namespace {

using mosa_package::ProfileReport;
using mosa_profile::TimeLine;

// Checks every wait_states entry point against the reference on both time lines: the overload over
// a column store built from the report, and the one that takes the report directly. The overload
// with no time line must equal the modular reference.
void expect_wait_states_match(const ProfileReport& report) {
  const mosa_profile::ProfileColumnStore store = mosa_profile::columns_from_report(report);
  for (const TimeLine time_line : {TimeLine::Modular, TimeLine::Unwrapped}) {
    SCOPED_TRACE(time_line == TimeLine::Modular ? "modular" : "unwrapped");
    // The reference result is computed once per time line and compared with both overloads.
    const auto expected = mosa_profile::reference::wait_states(report, time_line);
    EXPECT_EQ(mosa_profile::wait_states(store.view(), time_line), expected);
    EXPECT_EQ(mosa_profile::wait_states(report, time_line), expected);
  }
  EXPECT_EQ(mosa_profile::wait_states(report),
            mosa_profile::reference::wait_states(report, TimeLine::Modular));
}

// Runs 2000 seeds of the analysis irregular generator; each seed fixes its profile.
TEST(WaitStatesEngine, IrregularProfilesMatchTheRecordImplementation) {
  for (std::uint64_t seed = 0; seed < 2000; ++seed) {
    SCOPED_TRACE(seed);
    expect_wait_states_match(mosa_synthetic::irregular_analysis_profile(seed));
    // Stops at the first failing seed, so one mismatch does not bury the output under thousands of
    // traces.
    if (HasFailure()) return;
  }
}

TEST(WaitStatesEngine, PlainIrregularAndSyntheticProfilesMatchTheRecordImplementation) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    expect_wait_states_match(mosa_synthetic::irregular_profile(seed));
    if (HasFailure()) return;
  }
  // Synthetic profiles with counter_periods 0 and 3, matched on both time lines.
  for (const std::uint32_t periods : {0U, 3U}) {
    SCOPED_TRACE(periods);
    expect_wait_states_match(mosa_synthetic::synthetic_profile(
        {.tiles = 12, .samples_per_tile = 40, .run = periods, .counter_periods = periods}));
  }
}

}  // namespace
