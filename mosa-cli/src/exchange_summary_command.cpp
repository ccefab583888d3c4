/*
 * Registers the exchange-summary subcommand and runs it. The parsed options sit in a shared
 * ExchangeSummaryOptions that the callback reads once parsing is done. The profile's columns are
 * opened, mapped in place for a columnar file. A time line is chosen from --unwrap, and the
 * library's exchange activity summary is written as a table, CSV or JSON. The table lists plain
 * counts first, then cycle figures; when the profile has a clock rate, each cycle figure also gets
 * a time in one shared unit.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "text_table.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

struct ExchangeSummaryOptions {
  std::string file;
  // Set by add_unwrap_option; it chooses the time line that both the fold warning and the summary
  // use.
  bool unwrap = false;
  OutputOptions output;
};

// A clock_hz of 0 means the profile gives no clock rate, so the table then has two columns, figure
// and value, and no time column.
std::string summary_table(const mosa_profile::ExchangeActivitySummary& summary,
                          std::uint64_t clock_hz) {
  const bool clocked = clock_hz != 0;
  // The unit is chosen once from the largest of these six figures, so every time cell in the table
  // is written in the same unit.
  const std::uint64_t longest =
      std::max({summary.estimated_send_work_cycles, summary.estimated_receive_work_cycles,
                summary.estimated_partner_busy_work_cycles, summary.estimated_idle_work_cycles,
                summary.measured_phase_cycles, summary.scheduled_event_cycles});
  const TimeUnit unit = time_unit(mosa_profile::cycles_to_ms(longest, clock_hz));
  std::vector<Column> columns{{"figure", Align::Left}, {"value"}};
  // Only with a clock does the table get a third column, headed by the unit's name.
  if (clocked) columns.push_back({unit.name});
  TextTable table(std::move(columns));
  // `count` rows hold plain counts and never get a time cell; `cycles` rows add one in the shared
  // unit when the profile is clocked.
  const auto count = [&](const char* name, std::uint64_t value) {
    table.add_row({name, grouped(value)});
  };
  const auto cycles = [&](const char* name, std::uint64_t value) {
    std::vector<std::string> cells{name, grouped(value)};
    if (clocked) cells.push_back(time_in(mosa_profile::cycles_to_ms(value, clock_hz), unit));
    table.add_row(std::move(cells));
  };
  count("exchange samples", summary.exchange_samples);
  count("described samples", summary.described_samples);
  count("send intervals", summary.send_intervals);
  count("receive intervals", summary.receive_intervals);
  count("partner-busy intervals", summary.partner_busy_intervals);
  cycles("estimated send work cycles", summary.estimated_send_work_cycles);
  cycles("estimated receive work cycles", summary.estimated_receive_work_cycles);
  cycles("estimated simultaneous work cycles", summary.estimated_simultaneous_work_cycles);
  cycles("estimated partner-busy work cycles", summary.estimated_partner_busy_work_cycles);
  cycles("estimated idle work cycles", summary.estimated_idle_work_cycles);
  cycles("measured phase cycles", summary.measured_phase_cycles);
  cycles("scheduled event cycles", summary.scheduled_event_cycles);
  cycles("arrival wait cycles", summary.arrival_wait_cycles);
  cycles("phase boundary cycles", summary.phase_boundary_cycles);
  return table.render();
}

void run_exchange_summary(const ExchangeSummaryOptions& options) {
  // A columnar file is analysed in place.
  const mosa_io::MappedProfile profile = open_profile_file_columns(options.file);
  const mosa_package::ProfileColumns& columns = profile.columns;
  const mosa_profile::TimeLine time_line = time_line_of(options.unwrap);
  warn_when_folded("exchange-summary", options.file, columns, time_line);
  // The summary is computed once; emit_result then renders this same object as CSV or JSON, or
  // calls the lambda for the table only when the format is Table.
  const auto summary = mosa_profile::exchange_activity_summary(columns, time_line);
  emit_result(options.output, summary, [&] { return summary_table(summary, columns.clock_hz); });
}

}  // namespace

// The options live in a shared_ptr because the callback runs during app.parse, after this function
// has returned; CLI11 writes into the fields, and the lambda's copy of the pointer keeps them
// alive.
void add_exchange_summary_command(CLI::App& app) {
  auto options = std::make_shared<ExchangeSummaryOptions>();
  CLI::App* command = app.add_subcommand(
      "exchange-summary", "the profile's exchange roles, arrival waits and overruns");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_unwrap_option(*command, options->unwrap);
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_exchange_summary(*options); });
}

}  // namespace mosa_cli
