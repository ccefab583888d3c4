#pragma once

// The comparisons of two runs (run_comparison.hpp) and of two sets of runs
// (query_set_comparison.hpp) as CSV tables, flattened like every other
// result (result_csv.hpp): one header row of member names, then one row per listed entry in the
// comparison's order; a presence is its text, an absent optional or a double that is not finite an
// empty cell, and a calibration key's dimensions one column `dimensions.KEY` per key of any row.
// The report-level members (span and matched samples of each side, run counts and median spans
// of each set, build ids, whether targets and clocks match) are in the JSON only.

#include <string>

#include <mosa_profile/query_set_comparison.hpp>
#include <mosa_profile/run_comparison.hpp>

namespace mosa_io {

// One row per group, columns name, presence, before_phase_cycles, ..., phase_change.
std::string to_csv(const mosa_profile::QueryReportComparison& comparison);
// One row per calibration key, columns kernel, dimensions.*, presence, before_median_cycles, ...,
// median_change.
std::string to_csv(const mosa_profile::CalibrationComparison& comparison);
// One row per group, columns name, presence, before_runs, after_runs,
// before_minimum_phase_cycles, ..., median_work_change.
std::string to_csv(const mosa_profile::QueryReportSetComparison& comparison);

}  // namespace mosa_io
