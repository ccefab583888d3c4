#pragma once

// The subcommands of `mosa-profile`. Each adds itself to the application with its options and
// the callback that runs it; a callback throws mosa_io::FileError for bad input,
// CLI::ValidationError for a usage error that the option parser cannot see, and GateCrossed once
// its result is written when that result crosses a gate the user set.

#include <CLI/CLI.hpp>
#include <stdexcept>

namespace mosa_cli {

// A result crossed a gate the user set (`diff --fail-above`): exit status 3. The message names
// the gate and what crossed it.
class GateCrossed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void add_info_command(CLI::App& app);
void add_query_command(CLI::App& app);
void add_boundaries_command(CLI::App& app);
void add_exchange_summary_command(CLI::App& app);
void add_calibrate_command(CLI::App& app);
void add_timeline_command(CLI::App& app);
void add_synthesize_command(CLI::App& app);
void add_convert_command(CLI::App& app);
void add_diff_command(CLI::App& app);
void add_calibration_diff_command(CLI::App& app);
void add_waits_command(CLI::App& app);
void add_report_command(CLI::App& app);

}  // namespace mosa_cli
