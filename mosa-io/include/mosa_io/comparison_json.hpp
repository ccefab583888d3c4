#pragma once

// The comparisons of two runs (run_comparison.hpp) and of two sets of runs
// (query_set_comparison.hpp) as JSON, written like every other result record
// (result_json.hpp): an object whose members are the record's fields in declared order and with
// the same names, absent optionals null, a presence as its text ("both", "before" or "after"),
// doubles in their shortest round-trip form (null when not finite). Example, one group:
//   {"name":"k","presence":"after","before_phase_cycles":null,"after_phase_cycles":40,
//    "delta_phase_cycles":40,...,"phase_change":null}
// (one line, without the break). A text that is not valid UTF-8 throws FileError naming its
// member path.

#include <string>

#include <mosa_io/json_writer.hpp>
#include <mosa_profile/query_set_comparison.hpp>
#include <mosa_profile/run_comparison.hpp>

namespace mosa_io {

void write_json(JsonWriter& json, const mosa_profile::GroupComparison& group);
void write_json(JsonWriter& json, const mosa_profile::QueryReportComparison& comparison);
void write_json(JsonWriter& json, const mosa_profile::CalibrationKeyComparison& measurement);
void write_json(JsonWriter& json, const mosa_profile::CalibrationComparison& comparison);
void write_json(JsonWriter& json, const mosa_profile::GroupSetComparison& group);
void write_json(JsonWriter& json, const mosa_profile::QueryReportSetComparison& comparison);

// A whole JSON document, without a final line break.
std::string to_json(const mosa_profile::QueryReportComparison& comparison);
std::string to_json(const mosa_profile::CalibrationComparison& comparison);
std::string to_json(const mosa_profile::QueryReportSetComparison& comparison);

}  // namespace mosa_io
