#pragma once

// The subcommands of `mosa-profile`. Each adds itself to the application with its options and
// the callback that runs it; a callback throws mosa_io::FileError for bad input and
// CLI::ValidationError for a usage error that the option parser cannot see.

#include <CLI/CLI.hpp>

namespace mosa_cli {

void add_info_command(CLI::App& app);
void add_query_command(CLI::App& app);
void add_boundaries_command(CLI::App& app);
void add_exchange_summary_command(CLI::App& app);
void add_calibrate_command(CLI::App& app);
void add_timeline_command(CLI::App& app);
void add_synthesize_command(CLI::App& app);

}  // namespace mosa_cli
