/*
 * Implements the `boundaries` subcommand. It maps a profile file's columns and takes the exchange
 * boundaries per (epoch, phase) on the chosen time line. It then emits them as structured output
 * or as a text table. add_boundaries_command stores the parsed options in a BoundariesOptions
 * shared with the callback, which calls run_boundaries after parsing. The table's time column uses
 * one unit for all rows, chosen from the longest gap after the last arrival.
 */
#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_boundaries.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "text_table.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

struct BoundariesOptions {
  std::string file;
  bool unwrap = false;
  OutputOptions output;
};

std::string boundaries_table(const std::vector<mosa_profile::ExchangeBoundary>& boundaries,
                             std::uint64_t clock_hz, mosa_profile::TimeLine time_line) {
  // A clock of 0 means cycles cannot be turned into milliseconds. The time column is then left out
  // of both the header and every row, so each row has as many cells as there are columns.
  const bool clocked = clock_hz != 0;
  std::uint64_t longest = 0;
  for (const auto& boundary : boundaries) {
    longest = std::max(longest, boundary.after_last_arrival_cycles);
  }
  // The unit is chosen once, from the largest value, so every row is shown in the same unit. With
  // no boundaries, longest stays 0.
  const TimeUnit unit = time_unit(mosa_profile::cycles_to_ms(longest, clock_hz));
  std::vector<Column> columns{{"epoch"},     {"phase"},     {"first entry"}, {"last entry"},
                              {"last exit"}, {"last tile"}, {"spread"},      {"after last"}};
  // The unit's name is part of the header, so the header states the unit of every cell below it.
  if (clocked) columns.push_back({"after last " + unit.name});
  columns.push_back({"scheduled"});
  TextTable table(std::move(columns));
  for (const auto& boundary : boundaries) {
    std::vector<std::string> cells{fmt::format("{}", boundary.epoch),
                                   fmt::format("{}", boundary.phase),
                                   grouped(boundary.first_entry),
                                   grouped(boundary.last_entry),
                                   grouped(boundary.last_exit),
                                   fmt::format("{}", boundary.last_arriving_tile),
                                   grouped(boundary.arrival_spread_cycles),
                                   grouped(boundary.after_last_arrival_cycles)};
    if (clocked) {
      cells.push_back(
          time_in(mosa_profile::cycles_to_ms(boundary.after_last_arrival_cycles, clock_hz), unit));
    }
    // A boundary with no scheduled event shows "-" in that column.
    cells.push_back(boundary.scheduled_event_cycles ? grouped(*boundary.scheduled_event_cycles)
                                                    : std::string("-"));
    table.add_row(std::move(cells));
  }
  return fmt::format(
             "{} exchange boundaries, by last exit; cycles on the {} time line from the time "
             "origin\n\n",
             grouped(boundaries.size()),
             time_line == mosa_profile::TimeLine::Unwrapped ? "unwrapped" : "common") +
         table.render();
}

void run_boundaries(const BoundariesOptions& options) {
  // A columnar file is analysed in place.
  const mosa_io::MappedProfile profile = open_profile_file_columns(options.file);
  const mosa_package::ProfileColumns& columns = profile.columns;
  const mosa_profile::TimeLine time_line = time_line_of(options.unwrap);
  warn_when_folded("boundaries", options.file, columns, time_line);
  // The same time line is passed to the warning, the analysis and the table heading, so all three
  // agree on which line the cycles are counted on.
  const auto boundaries = mosa_profile::exchange_boundaries(columns, time_line);
  // The table is handed over as a lambda, so it is built only inside emit_result.
  emit_result(options.output, boundaries,
              [&] { return boundaries_table(boundaries, columns.clock_hz, time_line); });
}

}  // namespace

void add_boundaries_command(CLI::App& app) {
  // The options are held by shared_ptr because the callback runs after this function returns, and
  // CLI11 writes the parsed values into these fields.
  auto options = std::make_shared<BoundariesOptions>();
  CLI::App* command = app.add_subcommand(
      "boundaries", "per (epoch, phase): when the tiles entered and left each exchange");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_unwrap_option(*command, options->unwrap);
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_boundaries(*options); });
}

}  // namespace mosa_cli
