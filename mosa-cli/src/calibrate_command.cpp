/*
 * Implements `calibrate`: per-invocation cycle statistics of each kernel, pooled over several
 * profile files into one database for a given target and build. calibrate_files folds each file's
 * partial calibration into a running merge. It stops with a FileError at the first file whose
 * clock differs from the first file's clock. run_calibrate turns a CalibrationError from the final
 * database into a FileError and otherwise emits the database, as JSON unless another format is
 * chosen.
 */
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_profile/calibration.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "text_table.hpp"

namespace mosa_cli {
namespace {

struct CalibrateOptions {
  std::vector<std::string> files;
  std::string target;
  std::string build_id;
  OutputOptions output;
};

std::string calibration_table(const mosa_profile::CalibrationDatabase& database) {
  TextTable table({{"kernel", Align::Left},
                   {"dimensions", Align::Left},
                   {"samples"},
                   {"minimum"},
                   {"median"},
                   {"p95"},
                   {"maximum"}});
  // Rows follow the order of database.measurements, one row per key of kernel and dimensions.
  for (const auto& measurement : database.measurements) {
    table.add_row({measurement.key.kernel, name_value_text(measurement.key.dimensions),
                   grouped(measurement.samples), grouped(measurement.minimum_cycles),
                   grouped(measurement.median_cycles), grouped(measurement.p95_cycles),
                   grouped(measurement.maximum_cycles)});
  }
  // The heading names the database's target, build and clock, because the cycle figures are only
  // comparable between databases that share them.
  return fmt::format("target {}, build {}, clock {}; cycles per invocation\n\n", database.target,
                     database.build_id, frequency(database.clock_hz)) +
         table.render();
}

// Calibrates one file at a time, each mapped (or loaded) only while its values are taken: what is
// kept between files is the partial calibration, per key its values with their counts.
mosa_profile::CalibrationResult calibrate_files(const CalibrateOptions& options) {
  mosa_profile::CalibrationPartial partial;
  std::uint64_t first_clock_hz = 0;
  for (const std::string& file : options.files) {
    const mosa_io::MappedProfile profile = open_profile_file_columns(file);
    // partial.profiles is 0 only before the first merge, so this records the first file's clock,
    // which the mismatch message quotes.
    if (partial.profiles == 0) first_clock_hz = profile.columns.clock_hz;
    // The profile goes out of scope at the end of each iteration, so at most one file is mapped at
    // any time.
    partial = mosa_profile::merged_calibration(partial,
                                               mosa_profile::calibration_partial(profile.columns));
    if (partial.clocks_differ) {
      // The library's message, with the first file whose clock differs from the first file's.
      const auto error = std::get<mosa_profile::CalibrationError>(
          mosa_profile::calibration_database(partial, options.target, options.build_id));
      throw mosa_io::FileError(fmt::format("{}: {}: clock_hz {} here, {} in {}", file,
                                           error.message, profile.columns.clock_hz, first_clock_hz,
                                           options.files.front()));
    }
  }
  // With matching clocks, any error is still returned, not thrown; run_calibrate decides how to
  // report it.
  return mosa_profile::calibration_database(partial, options.target, options.build_id);
}

void run_calibrate(const CalibrateOptions& options) {
  const auto result = calibrate_files(options);
  // A CalibrationError becomes a FileError, the exception this command uses for bad input.
  if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&result)) {
    throw mosa_io::FileError(fmt::format("mosa-profile calibrate: {}", error->message));
  }
  const auto& database = std::get<mosa_profile::CalibrationDatabase>(result);
  emit_result(options.output, database, [&] { return calibration_table(database); });
}

}  // namespace

void add_calibrate_command(CLI::App& app) {
  auto options = std::make_shared<CalibrateOptions>();
  CLI::App* command = app.add_subcommand(
      "calibrate", "per-invocation cycle statistics of every kernel, pooled over profiles");
  command->add_option("--target", options->target, "the target the profiles ran on")
      ->required()
      ->type_name("T");
  command->add_option("--build-id", options->build_id, "the build the profiles ran")
      ->required()
      ->type_name("B");
  // Files are merged in the order given, and the first one is the reference for the clock check.
  command->add_option("FILE", options->files, "profile files of one target and build")->required();
  add_output_options(*command, options->output, Format::Json);
  command->callback([options] { run_calibrate(*options); });
}

}  // namespace mosa_cli
