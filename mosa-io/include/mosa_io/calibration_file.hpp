#pragma once

// Calibration databases as JSON files, the same JSON that `mosa-profile calibrate` writes
// (result_json.hpp), so that a cost model loads what the command line saved.

#include <filesystem>
#include <string_view>

#include <mosa_profile/calibration.hpp>

namespace mosa_io {

// The database held by the JSON text `json`; `source` names it in error messages. A
// schema_version other than 1 is an error.
mosa_profile::CalibrationDatabase parse_calibration_database(std::string_view json,
                                                             std::string_view source);

mosa_profile::CalibrationDatabase load_calibration(const std::filesystem::path& path);
void save_calibration(const mosa_profile::CalibrationDatabase& database,
                      const std::filesystem::path& path);

}  // namespace mosa_io
