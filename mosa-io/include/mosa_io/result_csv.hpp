#pragma once

// Result records as CSV tables (csv_writer.hpp): one header row of member names, then one row
// per listed record. Columns follow the JSON members (result_json.hpp) in order, flattened:
// - a map becomes one column per key, named `dimensions.KEY`, in key order over the union of the
//   rows' keys, at the map's place; a row without the key leaves its cell empty;
// - a nested record's fields take the record's place under their own names (a calibration
//   measurement's key.kernel is the column `kernel`, key.dimensions the `dimensions.*` columns);
// - an absent optional or a double that is not finite leaves its cell empty.
// Fields outside the rows (a query report's totals and sample listing, a database's target,
// build id and clock, a wait state report's totals, tiles, late steps and balances) are in the
// JSON only.

#include <span>
#include <string>

#include <mosa_profile/calibration.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/query_model.hpp>
#include <mosa_profile/wait_states.hpp>

namespace mosa_io {

// One row per group, columns name, dimensions.*, sample_count, ..., last_offset.
std::string to_csv(const mosa_profile::QueryReport& report);
// One row per boundary.
std::string to_csv(std::span<const mosa_profile::ExchangeBoundary> boundaries);
// One row: the summary.
std::string to_csv(const mosa_profile::ExchangeActivitySummary& summary);
// One row per measurement, columns kernel, dimensions.*, samples, ..., maximum_cycles.
std::string to_csv(const mosa_profile::CalibrationDatabase& database);
// One row per barrier, in the report's order, columns kind (display text), epoch, ...,
// late_step.
std::string to_csv(const mosa_profile::WaitStateReport& report);

}  // namespace mosa_io
