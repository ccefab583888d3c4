/*
 * Writes query and analysis results as JSON, with one write_json overload per record type and one
 * to_json entry per result kind. Each overload writes its record as an object whose members come
 * in a fixed order. Maps, vectors and nested records go through record_json::write_member, whose
 * unqualified write_json call finds these overloads through the JsonWriter argument. A nested
 * record type with no overload here therefore fails to compile at the point where it is nested.
 * Each to_json starts its own JsonWriter and returns that writer's finished text.
 */
#include <map>
#include <string_view>
#include <vector>

#include <mosa_io/result_json.hpp>
#include <mosa_profile/step_classification.hpp>

#include "record_json.hpp"

// Each writer first takes the record apart with a structured binding: a field added to a record
// then breaks the build here instead of going missing from the files.

namespace mosa_io {

using record_json::document;
using record_json::write_member;

// An entry is an object with its name and value as two separate members, rather than a single
// name-to-value member.
void write_json(JsonWriter& json, const mosa_profile::MetadataEntry& entry) {
  const auto& [name, value] = entry;
  json.begin_object();
  json.member("name", name);
  json.member("value", value);
  json.end_object();
}

// metadata goes through write_member, which picks the writer from the type of metadata. All the
// other members are written directly as scalars or texts.
void write_json(JsonWriter& json, const mosa_profile::SampleRecord& sample) {
  const auto& [physical_tile, offset, duration, phase, epoch, kind, operation, kernel, metadata] =
      sample;
  json.begin_object();
  json.member("physical_tile", physical_tile);
  json.member("offset", offset);
  json.member("duration", duration);
  json.member("phase", phase);
  json.member("epoch", epoch);
  json.member("kind", kind);
  json.member("operation", operation);
  json.member("kernel", kernel);
  write_member(json, "metadata", metadata);
  json.end_object();
}

// The members come in the same order as the CSV columns. Here dimensions is written by record_json
// as one nested object, with a member per entry in the map's key order, instead of as separate
// columns.
void write_json(JsonWriter& json, const mosa_profile::GroupSummary& group) {
  const auto& [name, dimensions, sample_count, tile_count, phase_count, phase_cycles, phase_ms,
               work_cycles, average_active_tiles, useful_cycles, estimated_work_cycles,
               useful_utilization, work_lane_occupancy, device_useful_utilization, mean_cycles,
               p50_cycles, p95_cycles, maximum_cycles, first_offset, last_offset] = group;
  json.begin_object();
  json.member("name", name);
  write_member(json, "dimensions", dimensions);
  json.member("sample_count", sample_count);
  json.member("tile_count", tile_count);
  json.member("phase_count", phase_count);
  json.member("phase_cycles", phase_cycles);
  json.member("phase_ms", phase_ms);
  json.member("work_cycles", work_cycles);
  json.member("average_active_tiles", average_active_tiles);
  json.member("useful_cycles", useful_cycles);
  json.member("estimated_work_cycles", estimated_work_cycles);
  json.member("useful_utilization", useful_utilization);
  json.member("work_lane_occupancy", work_lane_occupancy);
  json.member("device_useful_utilization", device_useful_utilization);
  json.member("mean_cycles", mean_cycles);
  json.member("p50_cycles", p50_cycles);
  json.member("p95_cycles", p95_cycles);
  json.member("maximum_cycles", maximum_cycles);
  json.member("first_offset", first_offset);
  json.member("last_offset", last_offset);
  json.end_object();
}

// groups and samples go through write_member after all the scalar members, so each one is written
// by the overload for its own type.
void write_json(JsonWriter& json, const mosa_profile::QueryReport& report) {
  const auto& [clock_hz, tile_count, sample_count, matched_sample_count, profile_span_cycles,
               profile_span_ms, at_offset, groups, samples] = report;
  json.begin_object();
  json.member("clock_hz", clock_hz);
  json.member("tile_count", tile_count);
  json.member("sample_count", sample_count);
  json.member("matched_sample_count", matched_sample_count);
  json.member("profile_span_cycles", profile_span_cycles);
  json.member("profile_span_ms", profile_span_ms);
  json.member("at_offset", at_offset);
  write_member(json, "groups", groups);
  write_member(json, "samples", samples);
  json.end_object();
}

// Same members, in the same order, as the CSV boundary table.
void write_json(JsonWriter& json, const mosa_profile::ExchangeBoundary& boundary) {
  const auto& [epoch, phase, first_entry, last_entry, last_exit, last_arriving_tile,
               arrival_spread_cycles, after_last_arrival_cycles, scheduled_event_cycles] = boundary;
  json.begin_object();
  json.member("epoch", epoch);
  json.member("phase", phase);
  json.member("first_entry", first_entry);
  json.member("last_entry", last_entry);
  json.member("last_exit", last_exit);
  json.member("last_arriving_tile", last_arriving_tile);
  json.member("arrival_spread_cycles", arrival_spread_cycles);
  json.member("after_last_arrival_cycles", after_last_arrival_cycles);
  json.member("scheduled_event_cycles", scheduled_event_cycles);
  json.end_object();
}

// Same members, in the same order, as the single CSV summary row.
void write_json(JsonWriter& json, const mosa_profile::ExchangeActivitySummary& summary) {
  const auto& [exchange_samples, described_samples, send_intervals, receive_intervals,
               partner_busy_intervals, estimated_send_work_cycles, estimated_receive_work_cycles,
               estimated_simultaneous_work_cycles, estimated_partner_busy_work_cycles,
               estimated_idle_work_cycles, measured_phase_cycles, scheduled_event_cycles,
               arrival_wait_cycles, phase_boundary_cycles] = summary;
  json.begin_object();
  json.member("exchange_samples", exchange_samples);
  json.member("described_samples", described_samples);
  json.member("send_intervals", send_intervals);
  json.member("receive_intervals", receive_intervals);
  json.member("partner_busy_intervals", partner_busy_intervals);
  json.member("estimated_send_work_cycles", estimated_send_work_cycles);
  json.member("estimated_receive_work_cycles", estimated_receive_work_cycles);
  json.member("estimated_simultaneous_work_cycles", estimated_simultaneous_work_cycles);
  json.member("estimated_partner_busy_work_cycles", estimated_partner_busy_work_cycles);
  json.member("estimated_idle_work_cycles", estimated_idle_work_cycles);
  json.member("measured_phase_cycles", measured_phase_cycles);
  json.member("scheduled_event_cycles", scheduled_event_cycles);
  json.member("arrival_wait_cycles", arrival_wait_cycles);
  json.member("phase_boundary_cycles", phase_boundary_cycles);
  json.end_object();
}

// The key is nested under each measurement as its own object: the kernel, plus the dimensions map
// as an object.
void write_json(JsonWriter& json, const mosa_profile::CalibrationKey& key) {
  const auto& [kernel, dimensions] = key;
  json.begin_object();
  json.member("kernel", kernel);
  write_member(json, "dimensions", dimensions);
  json.end_object();
}

// key goes through write_member, which reaches the CalibrationKey overload above. The counts and
// cycle figures follow as plain members.
void write_json(JsonWriter& json, const mosa_profile::CalibrationMeasurement& measurement) {
  const auto& [key, samples, minimum_cycles, median_cycles, p95_cycles, maximum_cycles] =
      measurement;
  json.begin_object();
  write_member(json, "key", key);
  json.member("samples", samples);
  json.member("minimum_cycles", minimum_cycles);
  json.member("median_cycles", median_cycles);
  json.member("p95_cycles", p95_cycles);
  json.member("maximum_cycles", maximum_cycles);
  json.end_object();
}

// measurements are written last, through write_member, after the database's identifying members.
void write_json(JsonWriter& json, const mosa_profile::CalibrationDatabase& database) {
  const auto& [schema_version, target, build_id, clock_hz, measurements] = database;
  json.begin_object();
  json.member("schema_version", schema_version);
  json.member("target", target);
  json.member("build_id", build_id);
  json.member("clock_hz", clock_hz);
  write_member(json, "measurements", measurements);
  json.end_object();
}

void write_json(JsonWriter& json, const mosa_profile::Barrier& barrier) {
  const auto& [kind, epoch, phase, arrival_count, first_entry_cycles, last_entry_cycles,
               arrival_spread_cycles, last_arriving_tile, total_wait_cycles, late_step] = barrier;
  json.begin_object();
  // kind goes out as the name that kind_name gives, the same text the CSV table uses, rather than
  // as the raw enumerator.
  json.member("kind", mosa_profile::kind_name(kind));
  json.member("epoch", epoch);
  json.member("phase", phase);
  json.member("arrival_count", arrival_count);
  json.member("first_entry_cycles", first_entry_cycles);
  json.member("last_entry_cycles", last_entry_cycles);
  json.member("arrival_spread_cycles", arrival_spread_cycles);
  json.member("last_arriving_tile", last_arriving_tile);
  json.member("total_wait_cycles", total_wait_cycles);
  json.member("late_step", late_step);
  json.end_object();
}

// One object per tile, holding the five counts in binding order.
void write_json(JsonWriter& json, const mosa_profile::TileWaits& tile) {
  const auto& [physical_tile, arrivals, wait_cycles, last_arrivals, caused_wait_cycles] = tile;
  json.begin_object();
  json.member("physical_tile", physical_tile);
  json.member("arrivals", arrivals);
  json.member("wait_cycles", wait_cycles);
  json.member("last_arrivals", last_arrivals);
  json.member("caused_wait_cycles", caused_wait_cycles);
  json.end_object();
}

void write_json(JsonWriter& json, const mosa_profile::LateStep& step) {
  const auto& [name, last_arrivals, caused_wait_cycles] = step;
  json.begin_object();
  json.member("name", name);
  json.member("last_arrivals", last_arrivals);
  json.member("caused_wait_cycles", caused_wait_cycles);
  json.end_object();
}

void write_json(JsonWriter& json, const mosa_profile::ComputeBalance& balance) {
  const auto& [epoch, phase, tile_count, mean_cycles, maximum_cycles, busiest_tile, load_balance] =
      balance;
  json.begin_object();
  json.member("epoch", epoch);
  json.member("phase", phase);
  json.member("tile_count", tile_count);
  json.member("mean_cycles", mean_cycles);
  json.member("maximum_cycles", maximum_cycles);
  json.member("busiest_tile", busiest_tile);
  json.member("load_balance", load_balance);
  json.end_object();
}

// The nested parts come first, each through write_member: barriers, tiles, late steps and the two
// balance members. The scalar totals follow them.
void write_json(JsonWriter& json, const mosa_profile::WaitStateReport& report) {
  const auto& [barriers, tiles, late_steps, phase_balance, profile_balance,
               synchronization_barriers, exchange_barriers, synchronization_wait_cycles,
               exchange_wait_cycles, synchronization_cycles, exchange_cycles] = report;
  json.begin_object();
  write_member(json, "barriers", barriers);
  write_member(json, "tiles", tiles);
  write_member(json, "late_steps", late_steps);
  write_member(json, "phase_balance", phase_balance);
  write_member(json, "profile_balance", profile_balance);
  json.member("synchronization_barriers", synchronization_barriers);
  json.member("exchange_barriers", exchange_barriers);
  json.member("synchronization_wait_cycles", synchronization_wait_cycles);
  json.member("exchange_wait_cycles", exchange_wait_cycles);
  json.member("synchronization_cycles", synchronization_cycles);
  json.member("exchange_cycles", exchange_cycles);
  json.end_object();
}

void write_json(JsonWriter& json, const mosa_profile::TileActivityCell& cell) {
  const auto& [first_tile, last_tile, tile_count, start_cycles, end_cycles, exchange_cycles,
               compute_cycles, synchronization_cycles, idle_cycles, mostly, mostly_share] = cell;
  json.begin_object();
  json.member("first_tile", first_tile);
  json.member("last_tile", last_tile);
  json.member("tile_count", tile_count);
  json.member("start_cycles", start_cycles);
  json.member("end_cycles", end_cycles);
  json.member("exchange_cycles", exchange_cycles);
  json.member("compute_cycles", compute_cycles);
  json.member("synchronization_cycles", synchronization_cycles);
  json.member("idle_cycles", idle_cycles);
  // mostly is optional. When it is set, its kind name is written. Otherwise the member is still
  // written, with std::nullopt as its value, so the key is present in both cases.
  if (mostly) {
    json.member("mostly", mosa_profile::kind_name(*mostly));
  } else {
    json.member("mostly", std::nullopt);
  }
  json.member("mostly_share", mostly_share);
  json.end_object();
}

// The layout numbers come first, then cells through write_member.
void write_json(JsonWriter& json, const mosa_profile::TileActivityMap& map) {
  const auto& [tile_count, tiles_per_row, row_count, end_cycles, bin_cycles, bin_count, cells] =
      map;
  json.begin_object();
  json.member("tile_count", tile_count);
  json.member("tiles_per_row", tiles_per_row);
  json.member("row_count", row_count);
  json.member("end_cycles", end_cycles);
  json.member("bin_cycles", bin_cycles);
  json.member("bin_count", bin_count);
  write_member(json, "cells", cells);
  json.end_object();
}

// document writes the record on a fresh JsonWriter and returns its text.
std::string to_json(const mosa_profile::QueryReport& report) {
  return document(report);
}

// A span is not handled by record_json's vector writer, so the array is opened and closed here. An
// empty span gives an array with no elements.
std::string to_json(std::span<const mosa_profile::ExchangeBoundary> boundaries) {
  JsonWriter json;
  json.begin_array();
  for (const auto& boundary : boundaries) write_json(json, boundary);
  json.end_array();
  return std::move(json).text();
}

std::string to_json(const mosa_profile::ExchangeActivitySummary& summary) {
  return document(summary);
}

std::string to_json(const mosa_profile::CalibrationDatabase& database) {
  return document(database);
}

std::string to_json(const mosa_profile::WaitStateReport& report) {
  return document(report);
}

std::string to_json(const mosa_profile::TileActivityMap& map) {
  return document(map);
}

}  // namespace mosa_io
