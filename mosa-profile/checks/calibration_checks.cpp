/*
 * Checks how calibrate_profiles turns samples into measurements. Merged invocations are divided
 * down to one call each, and graph metadata stays out of the key. Merged samples without a
 * uniformInvocations value of true are dropped. Each check records its definition site in a
 * constant-initialized CheckLocation that the check table reads.
 */
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/calibration.hpp>

#include "checks.hpp"

namespace mosa_profile::tests {

using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;

// constinit makes the location constant-initialized, so the check table in another file can read
// it during its own dynamic initialization.
constinit const CheckLocation
    calibration_normalizes_merged_invocations_and_excludes_graph_metadata_defined_at{__FILE__,
                                                                                     __LINE__};
void calibration_normalizes_merged_invocations_and_excludes_graph_metadata() {
  auto first = sample(0, ProfileStepKind::Compute, "gemm-f16", 10, 50);
  first.step.metadata.push_back({.name = "kernelSpec", .value = "Gemm"});
  first.step.metadata.push_back({.name = "invocations", .value = "2"});
  first.step.metadata.push_back({.name = "uniformInvocations", .value = "true"});
  first.step.metadata.push_back({.name = "reason", .value = "OperatorKernel"});
  // The copy keeps kernel and metadata, so both samples share one key and differ only in timing.
  auto second = first;
  second.start_cycle = 100;
  second.end_cycle = 160;
  const std::vector<ProfileReport> reports{
      {.clock_hz = 1'500'000'000, .tiles = {{.physical_tile = 0, .samples = {first, second}}}}};

  const CalibrationResult result = calibrate_profiles(reports, "mosa7", "test-build");

  ASSERT_TRUE(std::holds_alternative<CalibrationDatabase>(result));
  const auto& measurements = std::get<CalibrationDatabase>(result).measurements;
  ASSERT_EQ(measurements.size(), 1U);
  ASSERT_EQ(measurements[0].samples, 2U);
  // The samples last 40 and 60 cycles; divided by their 2 invocations they give 20 and 30, the two
  // bounds of the single merged measurement.
  ASSERT_EQ(measurements[0].minimum_cycles, 20U);
  ASSERT_EQ(measurements[0].maximum_cycles, 30U);
  ASSERT_FALSE(measurements[0].key.dimensions.contains("reason"));
  ASSERT_FALSE(measurements[0].key.dimensions.contains("invocations"));
}

constinit const CheckLocation calibration_excludes_merged_calls_without_uniform_geometry_defined_at{
    __FILE__, __LINE__};
void calibration_excludes_merged_calls_without_uniform_geometry() {
  // Two invocations with no uniformInvocations entry, then a copy that states false; the
  // assertions expect both to be excluded.
  auto unproven = sample(0, ProfileStepKind::Compute, "reduction", 0, 1000);
  unproven.step.metadata.push_back({.name = "invocations", .value = "2"});
  auto mixed = unproven;
  mixed.step.metadata.push_back({.name = "uniformInvocations", .value = "false"});
  const auto single = sample(1, ProfileStepKind::Compute, "reduction", 1000, 1600);
  const std::vector<ProfileReport> reports{
      {.clock_hz = 1'500'000'000,
       .tiles = {{.physical_tile = 0, .samples = {unproven, mixed, single}}}}};

  const CalibrationResult result = calibrate_profiles(reports, "mosa7", "test");

  ASSERT_TRUE(std::holds_alternative<CalibrationDatabase>(result));
  const auto& measurements = std::get<CalibrationDatabase>(result).measurements;
  ASSERT_EQ(measurements.size(), 1U);
  // Only the single call is left: 1000 to 1600 is 600 cycles, so neither merged sample
  // contributed.
  ASSERT_EQ(measurements[0].samples, 1U);
  ASSERT_EQ(measurements[0].minimum_cycles, 600U);
}

}  // namespace mosa_profile::tests
