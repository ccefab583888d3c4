/*
 * Turns three kinds of comparison result into CSV text, one header row followed by one row per
 * group or measurement. Each to_csv fills a CsvWriter in the same order: header cells, end of row,
 * then for every record its fields in header order and an end of row, and finally it takes the
 * finished text out of the writer. The calibration writer first gathers the union of all
 * measurements' dimension names, so that every row shares one sorted set of "dimensions.<name>"
 * columns between the kernel and the fixed columns. Only position ties each header name to its
 * cell call, so the two lists must be changed together.
 */
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>

#include <mosa_io/comparison_csv.hpp>
#include <mosa_io/csv_writer.hpp>

// Each writer takes the record apart with a structured binding, as the other result writers do,
// so a field added to a record breaks the build here until it has its column.

namespace mosa_io {
namespace {

// Writes each name as one cell of the current row and leaves the row open, so the calibration
// header can put its dimension columns between fixed names before ending it.
void header(CsvWriter& csv, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) csv.cell(name);
}

// The dimension names of every measurement, each once, in key order.
std::set<std::string> dimension_keys(const mosa_profile::CalibrationComparison& comparison) {
  // A std::set drops repeated names and sorts them, so the column order does not depend on which
  // measurement came first: measurements with dimensions {n, m} and {m, k} give columns k, m, n.
  std::set<std::string> keys;
  for (const auto& measurement : comparison.measurements) {
    for (const auto& entry : measurement.dimensions) keys.insert(entry.first);
  }
  return keys;
}

// Writes one cell per key in the header's sorted order, so each dimension lands under its own
// column; a key this measurement lacks gets an empty cell, because skipping it would shift every
// later column one place left.
void dimension_cells(CsvWriter& csv, const std::set<std::string>& keys,
                     const std::map<std::string, std::string>& dimensions) {
  for (const std::string& key : keys) {
    const auto found = dimensions.find(key);
    if (found == dimensions.end()) {
      csv.empty_cell();
    } else {
      csv.cell(found->second);
    }
  }
}

}  // namespace

// One row of 21 cells per group. The presence goes in as the text presence_name gives it, and
// every other field goes to whichever cell overload its type selects in the writer.
std::string to_csv(const mosa_profile::QueryReportComparison& comparison) {
  CsvWriter csv;
  header(csv, {"name",
               "presence",
               "before_phase_cycles",
               "after_phase_cycles",
               "delta_phase_cycles",
               "before_work_cycles",
               "after_work_cycles",
               "delta_work_cycles",
               "before_sample_count",
               "after_sample_count",
               "delta_sample_count",
               "before_p50_cycles",
               "after_p50_cycles",
               "delta_p50_cycles",
               "before_p95_cycles",
               "after_p95_cycles",
               "delta_p95_cycles",
               "before_maximum_cycles",
               "after_maximum_cycles",
               "delta_maximum_cycles",
               "phase_change"});
  // Ends the header row, so the first group row starts without a leading comma.
  csv.end_row();
  for (const mosa_profile::GroupComparison& group : comparison.groups) {
    // The binding takes members by position, not by name: reordering the record's members silently
    // reorders these names without breaking the build, so the header above would no longer match.
    const auto& [name, presence, before_phase_cycles, after_phase_cycles, delta_phase_cycles,
                 before_work_cycles, after_work_cycles, delta_work_cycles, before_sample_count,
                 after_sample_count, delta_sample_count, before_p50_cycles, after_p50_cycles,
                 delta_p50_cycles, before_p95_cycles, after_p95_cycles, delta_p95_cycles,
                 before_maximum_cycles, after_maximum_cycles, delta_maximum_cycles, phase_change] =
        group;
    csv.cell(name);
    csv.cell(mosa_profile::presence_name(presence));
    csv.cell(before_phase_cycles);
    csv.cell(after_phase_cycles);
    csv.cell(delta_phase_cycles);
    csv.cell(before_work_cycles);
    csv.cell(after_work_cycles);
    csv.cell(delta_work_cycles);
    csv.cell(before_sample_count);
    csv.cell(after_sample_count);
    csv.cell(delta_sample_count);
    csv.cell(before_p50_cycles);
    csv.cell(after_p50_cycles);
    csv.cell(delta_p50_cycles);
    csv.cell(before_p95_cycles);
    csv.cell(after_p95_cycles);
    csv.cell(delta_p95_cycles);
    csv.cell(before_maximum_cycles);
    csv.cell(after_maximum_cycles);
    csv.cell(delta_maximum_cycles);
    csv.cell(phase_change);
    csv.end_row();
  }
  // text() is called on the moved-from writer, so csv must not be used after this line.
  return std::move(csv).text();
}

std::string to_csv(const mosa_profile::CalibrationComparison& comparison) {
  // Computed once and used for both the header and every row, so the columns of each row agree
  // with the header.
  const auto keys = dimension_keys(comparison);
  CsvWriter csv;
  csv.cell("kernel");
  // The "dimensions." prefix keeps a dimension from clashing with a fixed column; a key "size"
  // becomes the column "dimensions.size".
  for (const std::string& key : keys) csv.cell("dimensions." + key);
  header(csv, {"presence", "before_median_cycles", "after_median_cycles", "before_p95_cycles",
               "after_p95_cycles", "before_samples", "after_samples", "median_change"});
  csv.end_row();
  for (const mosa_profile::CalibrationKeyComparison& measurement : comparison.measurements) {
    const auto& [kernel, dimensions, presence, before_median_cycles, after_median_cycles,
                 before_p95_cycles, after_p95_cycles, before_samples, after_samples,
                 median_change] = measurement;
    csv.cell(kernel);
    // Fills the dimension columns right after the kernel, matching where the header put them.
    dimension_cells(csv, keys, dimensions);
    csv.cell(mosa_profile::presence_name(presence));
    csv.cell(before_median_cycles);
    csv.cell(after_median_cycles);
    csv.cell(before_p95_cycles);
    csv.cell(after_p95_cycles);
    csv.cell(before_samples);
    csv.cell(after_samples);
    csv.cell(median_change);
    csv.end_row();
  }
  return std::move(csv).text();
}

// One row of 20 cells per group: run counts, then minimum, median and maximum of phase cycles
// before and after with the median delta and change, then the same for work cycles.
std::string to_csv(const mosa_profile::QueryReportSetComparison& comparison) {
  CsvWriter csv;
  header(csv, {"name",
               "presence",
               "before_runs",
               "after_runs",
               "before_minimum_phase_cycles",
               "before_median_phase_cycles",
               "before_maximum_phase_cycles",
               "after_minimum_phase_cycles",
               "after_median_phase_cycles",
               "after_maximum_phase_cycles",
               "delta_median_phase_cycles",
               "median_phase_change",
               "before_minimum_work_cycles",
               "before_median_work_cycles",
               "before_maximum_work_cycles",
               "after_minimum_work_cycles",
               "after_median_work_cycles",
               "after_maximum_work_cycles",
               "delta_median_work_cycles",
               "median_work_change"});
  csv.end_row();
  for (const mosa_profile::GroupSetComparison& group : comparison.groups) {
    const auto& [name, presence, before_runs, after_runs, before_minimum_phase_cycles,
                 before_median_phase_cycles, before_maximum_phase_cycles,
                 after_minimum_phase_cycles, after_median_phase_cycles, after_maximum_phase_cycles,
                 delta_median_phase_cycles, median_phase_change, before_minimum_work_cycles,
                 before_median_work_cycles, before_maximum_work_cycles, after_minimum_work_cycles,
                 after_median_work_cycles, after_maximum_work_cycles, delta_median_work_cycles,
                 median_work_change] = group;
    csv.cell(name);
    csv.cell(mosa_profile::presence_name(presence));
    csv.cell(before_runs);
    csv.cell(after_runs);
    csv.cell(before_minimum_phase_cycles);
    csv.cell(before_median_phase_cycles);
    csv.cell(before_maximum_phase_cycles);
    csv.cell(after_minimum_phase_cycles);
    csv.cell(after_median_phase_cycles);
    csv.cell(after_maximum_phase_cycles);
    csv.cell(delta_median_phase_cycles);
    csv.cell(median_phase_change);
    csv.cell(before_minimum_work_cycles);
    csv.cell(before_median_work_cycles);
    csv.cell(before_maximum_work_cycles);
    csv.cell(after_minimum_work_cycles);
    csv.cell(after_median_work_cycles);
    csv.cell(after_maximum_work_cycles);
    csv.cell(delta_median_work_cycles);
    csv.cell(median_work_change);
    csv.end_row();
  }
  return std::move(csv).text();
}

}  // namespace mosa_io
