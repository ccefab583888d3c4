// mosa-profile: answers the questions of the profile-analysis library from profile files.
// Exit status 0 on success, 1 for a bad or unreadable file, 2 for a usage error, 3 when a result
// crosses a gate the user set (diff --fail-above), each with one line on standard error.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <new>
#include <string>

#include <mosa_io/file_error.hpp>

#include "commands.hpp"

namespace {

constexpr int bad_input = 1;
constexpr int bad_usage = 2;
constexpr int gate_crossed = 3;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Execution profiles of a many-tile processor: summaries, queries, exchanges, "
      "calibration, timelines, comparisons of two runs and HTML reports.",
      "mosa-profile");
  app.require_subcommand(1);
  mosa_cli::add_info_command(app);
  mosa_cli::add_query_command(app);
  mosa_cli::add_boundaries_command(app);
  mosa_cli::add_exchange_summary_command(app);
  mosa_cli::add_waits_command(app);
  mosa_cli::add_calibrate_command(app);
  mosa_cli::add_timeline_command(app);
  mosa_cli::add_synthesize_command(app);
  mosa_cli::add_convert_command(app);
  mosa_cli::add_diff_command(app);
  mosa_cli::add_calibration_diff_command(app);
  mosa_cli::add_report_command(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& help) {  // --help
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    const auto chosen = app.get_subcommands();
    const std::string command =
        chosen.empty() ? "mosa-profile" : "mosa-profile " + chosen.front()->get_name();
    // Without a command chosen, the first word is a misspelt command more often than not.
    const std::string problem = chosen.empty() && argc > 1 && argv[1][0] != '-'
                                    ? fmt::format("'{}' is not a command", argv[1])
                                    : std::string(error.what());
    fmt::print(stderr, "{}: {} (see {} --help)\n", command, problem, command);
    return bad_usage;
  } catch (const mosa_io::FileError& error) {
    fmt::print(stderr, "{}\n", error.what());
    return bad_input;
  } catch (const mosa_cli::GateCrossed& crossed) {
    fmt::print(stderr, "{}\n", crossed.what());
    return gate_crossed;
  } catch (const std::bad_alloc&) {
    fmt::print(stderr, "mosa-profile: out of memory\n");
    return bad_input;
  }
  return 0;
}
