/*
 * Writes query and analysis results as CSV tables, with one to_csv overload per result kind. Each
 * table is a header row of column names followed by one row per record, built cell by cell on a
 * CsvWriter, with each row ended by end_row. The exchange activity summary has a single data row.
 * Tables whose records carry a map of dimensions get one column per dimension key found in any
 * record, placed right after the first column. Header and rows must therefore use the same key set
 * in the same order.
 */
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <mosa_io/csv_writer.hpp>
#include <mosa_io/result_csv.hpp>
#include <mosa_profile/step_classification.hpp>

// Each writer takes the record apart with a structured binding, as the JSON writers do, so a field
// added to a record breaks the build here until it has its column.

namespace mosa_io {
namespace {

using Dimensions = std::map<std::string, std::string>;

// Writes the names as cells without ending the row, so callers can place dimension columns around
// them and then call end_row themselves.
void header(CsvWriter& csv, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) csv.cell(name);
}

// The keys of every row's map, each once, in key order.
template <typename Row, typename MapOf>
std::set<std::string> dimension_keys(const std::vector<Row>& rows, MapOf map_of) {
  // A std::set gives each key once, in sorted order. With groups {op: matmul} and {op: add, dtype:
  // f16}, the keys are dtype, then op.
  std::set<std::string> keys;
  for (const Row& row : rows) {
    for (const auto& entry : map_of(row)) keys.insert(entry.first);
  }
  return keys;
}

void dimension_header(CsvWriter& csv, const std::set<std::string>& keys) {
  // Prefixes each key with "dimensions.", so the key op becomes the column dimensions.op.
  for (const std::string& key : keys) csv.cell("dimensions." + key);
}

void dimension_cells(CsvWriter& csv, const std::set<std::string>& keys,
                     const Dimensions& dimensions) {
  for (const std::string& key : keys) {
    const auto found = dimensions.find(key);
    // A row without the key gets an empty cell, which keeps later cells under their headers. In
    // the example above, the {op: matmul} group writes an empty dtype cell, then matmul.
    if (found == dimensions.end()) {
      csv.empty_cell();
    } else {
      csv.cell(found->second);
    }
  }
}

}  // namespace

std::string to_csv(const mosa_profile::QueryReport& report) {
  // The keys are collected from every group before any row is written, because the header needs
  // all of them.
  const auto keys = dimension_keys(
      report.groups, [](const mosa_profile::GroupSummary& group) -> const Dimensions& {
        return group.dimensions;
      });
  CsvWriter csv;
  csv.cell("name");
  dimension_header(csv, keys);
  header(csv,
         {"sample_count", "tile_count", "phase_count", "phase_cycles", "phase_ms", "work_cycles",
          "average_active_tiles", "useful_cycles", "estimated_work_cycles", "useful_utilization",
          "work_lane_occupancy", "device_useful_utilization", "mean_cycles", "p50_cycles",
          "p95_cycles", "maximum_cycles", "first_offset", "last_offset"});
  csv.end_row();
  // Cells follow the header order exactly, so a cell that is added or moved here has to be changed
  // in the header list above too.
  for (const mosa_profile::GroupSummary& group : report.groups) {
    const auto& [name, dimensions, sample_count, tile_count, phase_count, phase_cycles, phase_ms,
                 work_cycles, average_active_tiles, useful_cycles, estimated_work_cycles,
                 useful_utilization, work_lane_occupancy, device_useful_utilization, mean_cycles,
                 p50_cycles, p95_cycles, maximum_cycles, first_offset, last_offset] = group;
    csv.cell(name);
    dimension_cells(csv, keys, dimensions);
    csv.cell(sample_count);
    csv.cell(tile_count);
    csv.cell(phase_count);
    csv.cell(phase_cycles);
    csv.cell(phase_ms);
    csv.cell(work_cycles);
    csv.cell(average_active_tiles);
    csv.cell(useful_cycles);
    csv.cell(estimated_work_cycles);
    csv.cell(useful_utilization);
    csv.cell(work_lane_occupancy);
    csv.cell(device_useful_utilization);
    csv.cell(mean_cycles);
    csv.cell(p50_cycles);
    csv.cell(p95_cycles);
    csv.cell(maximum_cycles);
    csv.cell(first_offset);
    csv.cell(last_offset);
    csv.end_row();
  }
  return std::move(csv).text();
}

// Takes any contiguous run of boundaries. The header row is always written, so an empty span
// yields just that row.
std::string to_csv(std::span<const mosa_profile::ExchangeBoundary> boundaries) {
  CsvWriter csv;
  header(csv, {"epoch", "phase", "first_entry", "last_entry", "last_exit", "last_arriving_tile",
               "arrival_spread_cycles", "after_last_arrival_cycles", "scheduled_event_cycles"});
  csv.end_row();
  for (const mosa_profile::ExchangeBoundary& boundary : boundaries) {
    const auto& [epoch, phase, first_entry, last_entry, last_exit, last_arriving_tile,
                 arrival_spread_cycles, after_last_arrival_cycles, scheduled_event_cycles] =
        boundary;
    csv.cell(epoch);
    csv.cell(phase);
    csv.cell(first_entry);
    csv.cell(last_entry);
    csv.cell(last_exit);
    csv.cell(last_arriving_tile);
    csv.cell(arrival_spread_cycles);
    csv.cell(after_last_arrival_cycles);
    csv.cell(scheduled_event_cycles);
    csv.end_row();
  }
  return std::move(csv).text();
}

std::string to_csv(const mosa_profile::ExchangeActivitySummary& summary) {
  // The summary is a single record, so the table is one header row and one data row.
  const auto& [exchange_samples, described_samples, send_intervals, receive_intervals,
               partner_busy_intervals, estimated_send_work_cycles, estimated_receive_work_cycles,
               estimated_simultaneous_work_cycles, estimated_partner_busy_work_cycles,
               estimated_idle_work_cycles, measured_phase_cycles, scheduled_event_cycles,
               arrival_wait_cycles, phase_boundary_cycles] = summary;
  CsvWriter csv;
  header(csv,
         {"exchange_samples", "described_samples", "send_intervals", "receive_intervals",
          "partner_busy_intervals", "estimated_send_work_cycles", "estimated_receive_work_cycles",
          "estimated_simultaneous_work_cycles", "estimated_partner_busy_work_cycles",
          "estimated_idle_work_cycles", "measured_phase_cycles", "scheduled_event_cycles",
          "arrival_wait_cycles", "phase_boundary_cycles"});
  csv.end_row();
  // The braced list must deduce one element type, so every element has to be std::uint64_t
  // already. The first five fields are wrapped in std::uint64_t{...}, and as braced conversions
  // these refuse any narrowing.
  for (const std::uint64_t value :
       {std::uint64_t{exchange_samples}, std::uint64_t{described_samples},
        std::uint64_t{send_intervals}, std::uint64_t{receive_intervals},
        std::uint64_t{partner_busy_intervals}, estimated_send_work_cycles,
        estimated_receive_work_cycles, estimated_simultaneous_work_cycles,
        estimated_partner_busy_work_cycles, estimated_idle_work_cycles, measured_phase_cycles,
        scheduled_event_cycles, arrival_wait_cycles, phase_boundary_cycles}) {
    csv.cell(value);
  }
  csv.end_row();
  return std::move(csv).text();
}

std::string to_csv(const mosa_profile::CalibrationDatabase& database) {
  // Dimension columns come from each measurement's key, so every distinct dimension name across
  // the database becomes a column after kernel.
  const auto keys = dimension_keys(
      database.measurements,
      [](const mosa_profile::CalibrationMeasurement& measurement) -> const Dimensions& {
        return measurement.key.dimensions;
      });
  CsvWriter csv;
  csv.cell("kernel");
  dimension_header(csv, keys);
  header(csv, {"samples", "minimum_cycles", "median_cycles", "p95_cycles", "maximum_cycles"});
  csv.end_row();
  for (const mosa_profile::CalibrationMeasurement& measurement : database.measurements) {
    const auto& [key, samples, minimum_cycles, median_cycles, p95_cycles, maximum_cycles] =
        measurement;
    csv.cell(key.kernel);
    dimension_cells(csv, keys, key.dimensions);
    csv.cell(samples);
    csv.cell(minimum_cycles);
    csv.cell(median_cycles);
    csv.cell(p95_cycles);
    csv.cell(maximum_cycles);
    csv.end_row();
  }
  return std::move(csv).text();
}

std::string to_csv(const mosa_profile::WaitStateReport& report) {
  CsvWriter csv;
  header(csv, {"kind", "epoch", "phase", "arrival_count", "first_entry_cycles", "last_entry_cycles",
               "arrival_spread_cycles", "last_arriving_tile", "total_wait_cycles", "late_step"});
  csv.end_row();
  // Only the report's barriers become rows. The per-tile, late-step and balance parts and the
  // totals of a WaitStateReport are not part of this table.
  for (const mosa_profile::Barrier& barrier : report.barriers) {
    const auto& [kind, epoch, phase, arrival_count, first_entry_cycles, last_entry_cycles,
                 arrival_spread_cycles, last_arriving_tile, total_wait_cycles, late_step] = barrier;
    // kind is written as the name that kind_name gives, the same text the JSON writer uses.
    csv.cell(mosa_profile::kind_name(kind));
    csv.cell(epoch);
    csv.cell(phase);
    csv.cell(arrival_count);
    csv.cell(first_entry_cycles);
    csv.cell(last_entry_cycles);
    csv.cell(arrival_spread_cycles);
    csv.cell(last_arriving_tile);
    csv.cell(total_wait_cycles);
    csv.cell(late_step);
    csv.end_row();
  }
  return std::move(csv).text();
}

}  // namespace mosa_io
