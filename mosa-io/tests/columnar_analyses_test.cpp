// The analyses over the columns of a written and reopened columnar file (mapped, in place) give
// the answers of their record entries, which the analysis library's differential tests hold to
// the record implementations they replaced.

#include <cstdint>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_profile/calibration.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/wait_states.hpp>

#include "irregular_profile.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_io_tests::TemporaryFolder;
using mosa_package::ProfileReport;
using mosa_profile::TimeLine;

TEST(ColumnarAnalyses, AReopenedFileAnswersAsItsRecords) {
  const TemporaryFolder folder;
  // Each of 150 seeds yields a different irregular profile, saved over the same path and reopened,
  // so the columnar side is read from a freshly written file every time.
  for (std::uint64_t seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    const ProfileReport report = mosa_synthetic::irregular_analysis_profile(seed);
    mosa_io::save_columnar_profile(report, folder / "run.mosa");
    const mosa_io::MappedProfile opened = mosa_io::open_columnar_profile(folder / "run.mosa");
    // Each analysis that takes a time line is compared on both; the calibration partial and
    // database below take none.
    for (const TimeLine time_line : {TimeLine::Modular, TimeLine::Unwrapped}) {
      EXPECT_EQ(mosa_profile::exchange_boundaries(opened.columns, time_line),
                mosa_profile::exchange_boundaries(report, time_line));
      EXPECT_EQ(mosa_profile::exchange_activity_summary(opened.columns, time_line),
                mosa_profile::exchange_activity_summary(report, time_line));
      EXPECT_EQ(mosa_profile::wait_states(opened.columns, time_line),
                mosa_profile::wait_states(report, time_line));
    }
    EXPECT_EQ(mosa_profile::calibration_partial(opened.columns),
              mosa_profile::calibration_partial(report));
    // Both sides calibrate the one profile with the same target and build id, one from the
    // reopened columns and the other from the report.
    const auto database = mosa_profile::calibrate_profiles(
        std::vector<mosa_package::ProfileColumns>{opened.columns}, "t", "b");
    const auto expected =
        mosa_profile::calibrate_profiles(std::vector<ProfileReport>{report}, "t", "b");
    ASSERT_TRUE(std::holds_alternative<mosa_profile::CalibrationDatabase>(database));
    EXPECT_EQ(std::get<mosa_profile::CalibrationDatabase>(database),
              std::get<mosa_profile::CalibrationDatabase>(expected));
    // Stops after the first seed with a failure, so a broken analysis reports once instead of up
    // to 150 times.
    if (HasFailure()) return;
  }
}

}  // namespace
