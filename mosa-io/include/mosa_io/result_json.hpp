#pragma once

// Every result record as JSON: an object whose members are the record's fields, in declared
// order and with the same names; lists are arrays, maps objects with their keys in order, absent
// optionals null, doubles in their shortest round-trip form (null when not finite). Example, a
// calibration database:
//   {"schema_version":1,"target":"t","build_id":"b","clock_hz":1000,"measurements":[
//    {"key":{"kernel":"k","dimensions":{"n":"1"}},"samples":3,"minimum_cycles":10,
//     "median_cycles":12,"p95_cycles":20,"maximum_cycles":20}]}
// (one line, without the breaks). A text that is not valid UTF-8 throws FileError naming its
// member path.
//
// One writer per record: write_json appends the record as one value to an open JsonWriter, so a
// record that holds another writes it with the other's writer; to_json gives a whole document.

#include <span>
#include <string>

#include <mosa_io/json_writer.hpp>
#include <mosa_profile/calibration.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/query_model.hpp>
#include <mosa_profile/tile_activity.hpp>
#include <mosa_profile/wait_states.hpp>

namespace mosa_io {

void write_json(JsonWriter& json, const mosa_profile::MetadataEntry& entry);
void write_json(JsonWriter& json, const mosa_profile::SampleRecord& sample);
void write_json(JsonWriter& json, const mosa_profile::GroupSummary& group);
void write_json(JsonWriter& json, const mosa_profile::QueryReport& report);
void write_json(JsonWriter& json, const mosa_profile::ExchangeBoundary& boundary);
void write_json(JsonWriter& json, const mosa_profile::ExchangeActivitySummary& summary);
void write_json(JsonWriter& json, const mosa_profile::CalibrationKey& key);
void write_json(JsonWriter& json, const mosa_profile::CalibrationMeasurement& measurement);
void write_json(JsonWriter& json, const mosa_profile::CalibrationDatabase& database);
// A barrier's kind is its display text ("synchronization" or "exchange").
void write_json(JsonWriter& json, const mosa_profile::Barrier& barrier);
void write_json(JsonWriter& json, const mosa_profile::TileWaits& tile);
void write_json(JsonWriter& json, const mosa_profile::LateStep& step);
void write_json(JsonWriter& json, const mosa_profile::ComputeBalance& balance);
void write_json(JsonWriter& json, const mosa_profile::WaitStateReport& report);
// A cell's kind is its display text ("compute", ...), or null when the cell holds none.
void write_json(JsonWriter& json, const mosa_profile::TileActivityCell& cell);
void write_json(JsonWriter& json, const mosa_profile::TileActivityMap& map);

// A whole JSON document, without a final line break.
std::string to_json(const mosa_profile::QueryReport& report);
std::string to_json(std::span<const mosa_profile::ExchangeBoundary> boundaries);
std::string to_json(const mosa_profile::ExchangeActivitySummary& summary);
std::string to_json(const mosa_profile::CalibrationDatabase& database);
std::string to_json(const mosa_profile::WaitStateReport& report);
std::string to_json(const mosa_profile::TileActivityMap& map);

}  // namespace mosa_io
