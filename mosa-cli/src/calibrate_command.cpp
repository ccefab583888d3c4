#include <fmt/format.h>
#include <memory>
#include <string>
#include <variant>
#include <vector>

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
  for (const auto& measurement : database.measurements) {
    table.add_row({measurement.key.kernel, name_value_text(measurement.key.dimensions),
                   grouped(measurement.samples), grouped(measurement.minimum_cycles),
                   grouped(measurement.median_cycles), grouped(measurement.p95_cycles),
                   grouped(measurement.maximum_cycles)});
  }
  return fmt::format("target {}, build {}, clock {}; cycles per invocation\n\n", database.target,
                     database.build_id, frequency(database.clock_hz)) +
         table.render();
}

// The library's message, with the first file whose clock differs from the first file's.
std::string calibration_error_message(const std::vector<std::string>& files,
                                      const std::vector<mosa_package::ProfileReport>& reports,
                                      const mosa_profile::CalibrationError& error) {
  for (std::size_t i = 1; i < reports.size(); ++i) {
    if (reports[i].clock_hz != reports[0].clock_hz) {
      return fmt::format("{}: {}: clock_hz {} here, {} in {}", files[i], error.message,
                         reports[i].clock_hz, reports[0].clock_hz, files[0]);
    }
  }
  return fmt::format("mosa-profile calibrate: {}", error.message);
}

void run_calibrate(const CalibrateOptions& options) {
  std::vector<mosa_package::ProfileReport> reports;
  reports.reserve(options.files.size());
  for (const std::string& file : options.files) reports.push_back(load_profile_file(file));
  const auto result = mosa_profile::calibrate_profiles(reports, options.target, options.build_id);
  if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&result)) {
    throw mosa_io::FileError(calibration_error_message(options.files, reports, *error));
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
  command->add_option("FILE", options->files, "profile files of one target and build")->required();
  add_output_options(*command, options->output, Format::Json);
  command->callback([options] { run_calibrate(*options); });
}

}  // namespace mosa_cli
