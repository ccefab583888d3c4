// `mosa-profile waits`: who makes everyone wait at the barriers. The table shows the totals, then
// --limit rows each of the tiles and late steps that cause the most waiting, the barriers with the
// most waiting and the phases with the lowest compute load balance; JSON and CSV hold everything.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/wait_states.hpp>

#include "commands.hpp"
#include "option_values.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "text_table.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

// Rows per ranking in the table when --limit is not given; capture_default_str shows this value in
// the option's help.
constexpr std::size_t default_rows = 10;

struct WaitsOptions {
  std::string file;
  // Set by --unwrap; time_line_of turns it into the one time line used for both the warning and
  // the analysis.
  bool unwrap = false;
  std::size_t limit = default_rows;
  OutputOptions output;
};

// Columns of cycles, with their time in the unit that suits the largest of them when the profile
// records a clock.
class CycleColumns {
 public:
  // The unit is chosen once, from the largest value the columns will hold, expressed in
  // milliseconds, so every cell of the time column uses the same unit; without a clock, add_titles
  // and add_cells never show it.
  CycleColumns(std::uint64_t clock_hz, std::uint64_t largest_cycles)
      : clock_hz_(clock_hz),
        unit_(time_unit(mosa_profile::cycles_to_ms(largest_cycles, clock_hz))) {}

  // "STEM cycles" and, with a clock, "STEM µs" (or ms).
  void add_titles(std::vector<Column>& columns, const std::string& stem) const {
    columns.push_back({stem + " cycles"});
    // The time column exists only with a clock, so cells must come from add_cells of the same
    // CycleColumns to stay in step with these titles.
    if (clock_hz_ != 0) columns.push_back({stem + " " + unit_.name});
  }
  void add_cells(std::vector<std::string>& cells, std::uint64_t cycles) const {
    cells.push_back(grouped(cycles));
    if (clock_hz_ != 0)
      cells.push_back(time_in(mosa_profile::cycles_to_ms(cycles, clock_hz_), unit_));
  }

 private:
  std::uint64_t clock_hz_;
  TimeUnit unit_;
};

// The fraction part / whole, or nothing when whole is 0, so a barrier kind with no barrier cycles
// divides by nothing.
std::optional<double> share(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

// "(3 of 40)", or "(all 3)" when every row is shown.
std::string shown(std::size_t rows, std::size_t limit) {
  // Example: 3 rows under a limit of 10 give "(all 3)"; 40 rows under a limit of 3 give "(3 of
  // 40)".
  if (rows <= limit) return fmt::format("(all {})", grouped(rows));
  return fmt::format("({} of {})", grouped(limit), grouped(rows));
}

// Three rows: synchronization, exchange and their sum. The time unit is chosen from the summed
// barrier cycles, and the wait columns use the same unit.
std::string totals_table(const mosa_profile::WaitStateReport& report, std::uint64_t clock_hz) {
  const std::uint64_t all_cycles = report.synchronization_cycles + report.exchange_cycles;
  const std::uint64_t all_waits = report.synchronization_wait_cycles + report.exchange_wait_cycles;
  const CycleColumns cycles(clock_hz, all_cycles);
  std::vector<Column> columns{{"barriers", Align::Left}, {"count"}};
  cycles.add_titles(columns, "barrier");
  cycles.add_titles(columns, "wait");
  columns.push_back({"share waiting"});
  TextTable table(std::move(columns));
  const auto row = [&](const char* name, std::size_t count, std::uint64_t barrier_cycles,
                       std::uint64_t wait_cycles) {
    std::vector<std::string> cells{name, grouped(count)};
    cycles.add_cells(cells, barrier_cycles);
    cycles.add_cells(cells, wait_cycles);
    // The "all" row divides the summed waits by the summed barrier cycles rather than averaging
    // the two shares above it.
    cells.push_back(percentage(share(wait_cycles, barrier_cycles)));
    table.add_row(std::move(cells));
  };
  row("synchronization", report.synchronization_barriers, report.synchronization_cycles,
      report.synchronization_wait_cycles);
  row("exchange", report.exchange_barriers, report.exchange_cycles, report.exchange_wait_cycles);
  row("all", report.synchronization_barriers + report.exchange_barriers, all_cycles, all_waits);
  return table.render();
}

std::string tiles_table(const mosa_profile::WaitStateReport& report, std::uint64_t clock_hz,
                        std::size_t limit) {
  // Only the rows shown decide the unit, taken from the report in its own order; on an empty
  // report rows is 0 and the loop never runs.
  const std::size_t rows = std::min(limit, report.tiles.size());
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    // One CycleColumns serves both caused wait and own wait, so its unit must fit the larger of
    // the two over the shown rows.
    largest = std::max({largest, report.tiles[i].caused_wait_cycles, report.tiles[i].wait_cycles});
  }
  const CycleColumns cycles(clock_hz, largest);
  std::vector<Column> columns{{"tile"}, {"last arrivals"}};
  cycles.add_titles(columns, "caused wait");
  columns.push_back({"arrivals"});
  cycles.add_titles(columns, "own wait");
  TextTable table(std::move(columns));
  for (std::size_t i = 0; i < rows; ++i) {
    const mosa_profile::TileWaits& tile = report.tiles[i];
    std::vector<std::string> cells{fmt::format("{}", tile.physical_tile),
                                   grouped(tile.last_arrivals)};
    cycles.add_cells(cells, tile.caused_wait_cycles);
    cells.push_back(grouped(tile.arrivals));
    cycles.add_cells(cells, tile.wait_cycles);
    table.add_row(std::move(cells));
  }
  // The heading counts every tile in the report, not just the rows shown.
  return fmt::format("tiles that cause the most waiting {}\n", shown(report.tiles.size(), limit)) +
         table.render();
}

std::string late_steps_table(const mosa_profile::WaitStateReport& report, std::uint64_t clock_hz,
                             std::size_t limit) {
  const std::size_t rows = std::min(limit, report.late_steps.size());
  // The unit comes from the first late step's caused wait alone; with no rows it is 0, so front()
  // is never called on an empty list.
  const CycleColumns cycles(clock_hz, rows == 0 ? 0 : report.late_steps.front().caused_wait_cycles);
  std::vector<Column> columns{{"late step", Align::Left}, {"last arrivals"}};
  cycles.add_titles(columns, "caused wait");
  TextTable table(std::move(columns));
  for (std::size_t i = 0; i < rows; ++i) {
    const mosa_profile::LateStep& step = report.late_steps[i];
    std::vector<std::string> cells{step.name, grouped(step.last_arrivals)};
    cycles.add_cells(cells, step.caused_wait_cycles);
    table.add_row(std::move(cells));
  }
  return fmt::format("late steps (the step before a last arrival) that cause the most waiting {}\n",
                     shown(report.late_steps.size(), limit)) +
         table.render();
}

// The `limit` barriers with the most waiting, by total_wait_cycles descending; ties keep the
// report's order (by last entry).
std::vector<const mosa_profile::Barrier*> worst_barriers(
    const std::vector<mosa_profile::Barrier>& barriers, std::size_t limit) {
  // Pointers into `barriers`, which must outlive the result; sorting pointers leaves the report's
  // own order untouched.
  std::vector<const mosa_profile::Barrier*> order;
  order.reserve(barriers.size());
  for (const auto& barrier : barriers) order.push_back(&barrier);
  // stable_sort is what keeps tied barriers in the report's order; a plain sort would not promise
  // that.
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    return a->total_wait_cycles > b->total_wait_cycles;
  });
  // Truncating after the sort keeps the top `limit`; a limit of 0 keeps none.
  order.resize(std::min(limit, order.size()));
  return order;
}

std::string barriers_table(const mosa_profile::WaitStateReport& report, std::uint64_t clock_hz,
                           std::size_t limit) {
  const auto worst = worst_barriers(report.barriers, limit);
  // worst is sorted descending, so its front holds the largest total wait and decides the unit; an
  // empty list gives 0.
  const CycleColumns cycles(clock_hz, worst.empty() ? 0 : worst.front()->total_wait_cycles);
  std::vector<Column> columns{{"kind", Align::Left}, {"epoch"},      {"phase"},
                              {"arrivals"},          {"last entry"}, {"spread"}};
  cycles.add_titles(columns, "total wait");
  // These two columns follow the time columns, whose number depends on whether the profile records
  // a clock.
  columns.insert(columns.end(), {{"last tile"}, {"late step", Align::Left}});
  TextTable table(std::move(columns));
  for (const mosa_profile::Barrier* barrier : worst) {
    std::vector<std::string> cells{std::string(mosa_profile::kind_name(barrier->kind)),
                                   fmt::format("{}", barrier->epoch),
                                   fmt::format("{}", barrier->phase),
                                   grouped(barrier->arrival_count),
                                   grouped(barrier->last_entry_cycles),
                                   grouped(barrier->arrival_spread_cycles)};
    cycles.add_cells(cells, barrier->total_wait_cycles);
    cells.push_back(fmt::format("{}", barrier->last_arriving_tile));
    // A barrier without a late step shows "-" in that cell.
    cells.push_back(barrier->late_step.value_or("-"));
    table.add_row(std::move(cells));
  }
  return fmt::format("barriers with the most waiting {}\n", shown(report.barriers.size(), limit)) +
         table.render();
}

// The `limit` phases of lowest load balance, ascending; phases without compute cycles (no balance)
// come last, and ties keep the report's order (by epoch, then phase).
std::vector<const mosa_profile::ComputeBalance*> least_balanced(
    const std::vector<mosa_profile::ComputeBalance>& phases, std::size_t limit) {
  std::vector<const mosa_profile::ComputeBalance*> order;
  order.reserve(phases.size());
  for (const auto& phase : phases) order.push_back(&phase);
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    // Phases with a balance come first: when b has none, a goes before it only if a has one;
    // otherwise a goes before b only with a smaller balance. Example: balances 0.9, none, 0.5 sort
    // as 0.5, 0.9, none.
    if (!b->load_balance) return a->load_balance.has_value();
    return a->load_balance && *a->load_balance < *b->load_balance;
  });
  order.resize(std::min(limit, order.size()));
  return order;
}

// The five figures shared by phase rows and the profile row, in column order from "tiles" to
// "balance"; a missing busiest tile shows "-".
std::vector<std::string> balance_cells(const mosa_profile::ComputeBalance& balance) {
  return {grouped(balance.tile_count), decimal(balance.mean_cycles),
          grouped(balance.maximum_cycles),
          balance.busiest_tile ? fmt::format("{}", *balance.busiest_tile) : std::string("-"),
          percentage(balance.load_balance)};
}

std::string balance_table(const mosa_profile::WaitStateReport& report, std::size_t limit) {
  TextTable table({{"epoch", Align::Left},
                   {"phase"},
                   {"tiles"},
                   {"mean cycles"},
                   {"max cycles"},
                   {"busiest tile"},
                   {"balance"}});
  for (const mosa_profile::ComputeBalance* phase : least_balanced(report.phase_balance, limit)) {
    std::vector<std::string> cells{fmt::format("{}", phase->epoch),
                                   fmt::format("{}", phase->phase)};
    const auto figures = balance_cells(*phase);
    cells.insert(cells.end(), figures.begin(), figures.end());
    table.add_row(std::move(cells));
  }
  // The whole profile's balance is always appended after the ranked phases, with an empty phase
  // cell, and does not count towards the limit.
  std::vector<std::string> whole{"profile", ""};
  const auto figures = balance_cells(report.profile_balance);
  whole.insert(whole.end(), figures.begin(), figures.end());
  table.add_row(std::move(whole));
  return fmt::format(
             "compute load balance (mean / max compute cycles of a tile), lowest phases first {}\n",
             shown(report.phase_balance.size(), limit)) +
         table.render();
}

std::string waits_text(const mosa_profile::WaitStateReport& report, std::uint64_t clock_hz,
                       mosa_profile::TimeLine time_line, std::size_t limit) {
  // The modular time line is called "common" in this heading.
  std::string text = fmt::format(
      "wait states at {} barriers, entries on the {} time line from the time origin\n"
      "waiting: tile-cycles spent at a barrier until its last arrival\n\n",
      grouped(report.synchronization_barriers + report.exchange_barriers),
      time_line == mosa_profile::TimeLine::Unwrapped ? "unwrapped" : "common");
  // The sections follow in a fixed order, each after a blank line.
  text += totals_table(report, clock_hz);
  text += "\n" + tiles_table(report, clock_hz, limit);
  text += "\n" + late_steps_table(report, clock_hz, limit);
  text += "\n" + barriers_table(report, clock_hz, limit);
  text += "\n" + balance_table(report, limit);
  return text;
}

void run_waits(const WaitsOptions& options) {
  // A columnar file is analysed in place.
  const mosa_io::MappedProfile profile = open_profile_file_columns(options.file);
  const mosa_package::ProfileColumns& columns = profile.columns;
  const mosa_profile::TimeLine time_line = time_line_of(options.unwrap);
  // The warning goes to standard error before the analysis, so it stays out of the emitted result.
  warn_when_folded("waits", options.file, columns, time_line);
  const mosa_profile::WaitStateReport waits = mosa_profile::wait_states(columns, time_line);
  // The table text is passed as a lambda, so it is built only if emit_result calls it.
  emit_result(options.output, waits,
              [&] { return waits_text(waits, columns.clock_hz, time_line, options.limit); });
}

}  // namespace

void add_waits_command(CLI::App& app) {
  // The options live in a shared_ptr captured by the callback, so they outlive this function until
  // the parser runs the command.
  auto options = std::make_shared<WaitsOptions>();
  CLI::App* command = app.add_subcommand(
      "waits", "wait states at barriers: who arrived last, what it cost, compute load balance");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_unwrap_option(*command, options->unwrap);
  command
      ->add_option("--limit", options->limit,
                   "rows of each ranking in the table (JSON and CSV hold every row)")
      ->capture_default_str()
      ->check(whole_number(std::numeric_limits<std::size_t>::max()))
      ->type_name("N");
  // The table is the default format.
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_waits(*options); });
}

}  // namespace mosa_cli
