#pragma once

// The record implementation of calibrate_profiles that the engine over columns replaced, kept
// unchanged as the oracle of the differential tests.

#include <span>
#include <string_view>

#include <mosa_package/profile.hpp>
#include <mosa_profile/calibration.hpp>

namespace mosa_profile::reference {

CalibrationResult calibrate_profiles(std::span<const mosa_package::ProfileReport> reports,
                                     std::string_view target, std::string_view build_id);

}  // namespace mosa_profile::reference
