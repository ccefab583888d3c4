#pragma once

// Calibration databases as JSON files, the same JSON that `mosa-profile calibrate` writes
// (result_json.hpp), so that a cost model loads what the command line saved:
//   {"schema_version":1,"target":"t","build_id":"b","clock_hz":1000,"measurements":[
//    {"key":{"kernel":"k","dimensions":{"n":"1"}},"samples":3,"minimum_cycles":10,
//     "median_cycles":12,"p95_cycles":20,"maximum_cycles":20}]}
// Reading is as strict as for profile files (profile_file.hpp), with the same messages.
// `schema_version` is required and must be 1; every other member is optional and takes the
// record's default. What a database promises is checked too: every kernel non-empty, every
// measurement of at least one sample with minimum <= median <= p95 <= maximum, keys strictly
// ascending (so no key twice), no dimension named twice.

#include <filesystem>
#include <string_view>

#include <mosa_profile/calibration.hpp>

namespace mosa_io {

// The database held by the JSON text `json`; `source` names it in error messages.
mosa_profile::CalibrationDatabase parse_calibration_database(std::string_view json,
                                                             std::string_view source);

mosa_profile::CalibrationDatabase load_calibration(const std::filesystem::path& path);
// Writes to_json(database) (result_json.hpp) through write_file.
void save_calibration(const mosa_profile::CalibrationDatabase& database,
                      const std::filesystem::path& path);

}  // namespace mosa_io
