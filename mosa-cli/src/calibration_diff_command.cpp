/*
 * Implements `calibration-diff`. It loads two calibration databases from JSON, compares them key
 * by key with compare_calibrations, and emits the comparison, as a table unless another format is
 * chosen. The table text opens with one line per side, then a note when the targets or the clocks
 * differ. Each row has medians, p95s and sample counts for both sides. A key found on only one
 * side leaves the other side's figures absent, and those are shown as "-".
 */
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>

#include <mosa_io/calibration_file.hpp>
#include <mosa_profile/run_comparison.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "text_table.hpp"

namespace mosa_cli {
namespace {

struct CalibrationDiffOptions {
  std::string before_file;
  std::string after_file;
  OutputOptions output;
};

// An absent value prints as "-", so a key found on one side only still fills every column of its
// row.
template <typename Number>
std::string optional_grouped(const std::optional<Number>& number) {
  return number ? grouped(*number) : std::string("-");
}

// The change column: the median's change, or whether the key came or went.
std::string change_text(const mosa_profile::CalibrationKeyComparison& measurement) {
  // A key present on one side only has no median change to show, so the change column names which
  // way it went.
  switch (measurement.presence) {
    case mosa_profile::Presence::After:
      return "added";
    case mosa_profile::Presence::Before:
      return "removed";
    case mosa_profile::Presence::Both:
      break;
  }
  // Only keys present on both sides reach this line.
  return signed_percentage(measurement.median_change);
}

std::string side_line(std::string_view side, const std::string& file,
                      const mosa_profile::CalibrationDatabase& database) {
  // Example: a side with 12 keys ends with "12 keys", after the target, build and formatted clock.
  return fmt::format("{} {}: target {}, build {}, clock {}, {} keys\n", side, file, database.target,
                     database.build_id, frequency(database.clock_hz),
                     grouped(database.measurements.size()));
}

std::string calibration_diff_table(const CalibrationDiffOptions& options,
                                   const mosa_profile::CalibrationDatabase& before,
                                   const mosa_profile::CalibrationDatabase& after,
                                   const mosa_profile::CalibrationComparison& comparison) {
  std::string text = side_line("before", options.before_file, before) +
                     side_line("after ", options.after_file, after);
  // The comparison still runs when the targets or clocks differ; these notes only warn the reader.
  if (!comparison.target_matches) text += "the targets differ\n";
  if (!comparison.clock_matches) text += "the clocks differ: equal cycles are not equal times\n";
  TextTable table({{"kernel", Align::Left},
                   {"dimensions", Align::Left},
                   {"median before"},
                   {"median after"},
                   {"change"},
                   {"p95 before"},
                   {"p95 after"},
                   {"samples before"},
                   {"samples after"}});
  // Rows follow comparison.measurements, which the table's subtitle calls key order.
  for (const auto& measurement : comparison.measurements) {
    table.add_row({measurement.kernel, name_value_text(measurement.dimensions),
                   optional_grouped(measurement.before_median_cycles),
                   optional_grouped(measurement.after_median_cycles), change_text(measurement),
                   optional_grouped(measurement.before_p95_cycles),
                   optional_grouped(measurement.after_p95_cycles),
                   optional_grouped(measurement.before_samples),
                   optional_grouped(measurement.after_samples)});
  }
  return text + "\ncycles per invocation, in key order\n" + table.render();
}

void run_calibration_diff(const CalibrationDiffOptions& options) {
  // Both databases are loaded before comparing, so a bad AFTER file fails before anything is
  // written.
  const auto before = mosa_io::load_calibration(options.before_file);
  const auto after = mosa_io::load_calibration(options.after_file);
  const auto comparison = mosa_profile::compare_calibrations(before, after);
  emit_result(options.output, comparison,
              [&] { return calibration_diff_table(options, before, after, comparison); });
}

}  // namespace

void add_calibration_diff_command(CLI::App& app) {
  // The options are shared with the callback, which runs after this function returns and reads the
  // parsed values.
  auto options = std::make_shared<CalibrationDiffOptions>();
  CLI::App* command = app.add_subcommand(
      "calibration-diff", "compare two calibration databases key by key: medians, p95, samples");
  command->add_option("BEFORE", options->before_file, "the earlier database (JSON)")->required();
  command->add_option("AFTER", options->after_file, "the later database (JSON)")->required();
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_calibration_diff(*options); });
}

}  // namespace mosa_cli
