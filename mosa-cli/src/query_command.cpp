/*
 * Registers the query subcommand and prints its answer. The query options are checked, then the
 * profile's columns are opened, mapped in place for a columnar file. The options are turned into a
 * library Query, and the resulting QueryReport is written as a table, CSV or JSON. The table view
 * is a summary line, then a table of groups with phase and work figures and cycle percentiles.
 * When the report lists any, the longest samples follow, with their metadata as name=value pairs.
 */
#include <cstddef>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>

#include <mosa_profile/query.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "query_options.hpp"
#include "text_table.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

struct QueryCommandOptions {
  std::string file;
  QueryOptions query;
  OutputOptions output;
};

// A time in milliseconds follows the span only when the profile has a clock rate; the cycle offset
// appears only when the report carries one.
std::string summary_line(const mosa_profile::QueryReport& report) {
  std::string line =
      fmt::format("{} tiles, {} samples, {} selected; time line {} cycles",
                  grouped(report.tile_count), grouped(report.sample_count),
                  grouped(report.matched_sample_count), grouped(report.profile_span_cycles));
  if (report.clock_hz != 0) line += " = " + readable_time(report.profile_span_ms);
  if (report.at_offset) line += fmt::format("; at cycle {}", grouped(*report.at_offset));
  return line + "\n";
}

std::string groups_table(const mosa_profile::QueryReport& report) {
  const bool clocked = report.clock_hz != 0;
  // The unit is chosen from the whole profile's span, so every group's phase time is written in
  // that one unit.
  const TimeUnit unit = time_unit(report.profile_span_ms);
  std::vector<Column> columns{
      {"group", Align::Left}, {"samples"}, {"tiles"}, {"phases"}, {"phase cycles"}};
  if (clocked) columns.push_back({"phase " + unit.name});
  // These titles come after the optional time column, matching the order in which each row's cells
  // are inserted below.
  for (const char* title : {"work cycles", "active tiles", "useful", "mean", "p50", "p95", "max"}) {
    columns.push_back({title});
  }
  TextTable table(std::move(columns));
  for (const auto& group : report.groups) {
    std::vector<std::string> cells{group.name, grouped(group.sample_count),
                                   grouped(group.tile_count), grouped(group.phase_count),
                                   grouped(group.phase_cycles)};
    if (clocked) cells.push_back(time_in(group.phase_ms, unit));
    // Inserted after the optional time cell, so with or without a clock each row has exactly as
    // many cells as there are columns.
    cells.insert(cells.end(), {grouped(group.work_cycles), decimal(group.average_active_tiles),
                               percentage(group.useful_utilization), decimal(group.mean_cycles),
                               grouped(group.p50_cycles), grouped(group.p95_cycles),
                               grouped(group.maximum_cycles)});
    table.add_row(std::move(cells));
  }
  return table.render();
}

// Space-separated name=value pairs; a sample without metadata gets an empty cell.
std::string metadata_text(const std::vector<mosa_profile::MetadataEntry>& metadata) {
  std::string text;
  for (const auto& entry : metadata) {
    if (!text.empty()) text += ' ';
    text += entry.name + '=' + entry.value;
  }
  return text;
}

std::string samples_table(const mosa_profile::QueryReport& report) {
  TextTable table({{"tile"},
                   {"offset"},
                   {"duration"},
                   {"phase/epoch"},
                   {"kind", Align::Left},
                   {"kernel", Align::Left},
                   {"operation", Align::Left},
                   {"metadata", Align::Left}});
  for (const auto& sample : report.samples) {
    table.add_row({fmt::format("{}", sample.physical_tile), grouped(sample.offset),
                   grouped(sample.duration), fmt::format("{}/{}", sample.phase, sample.epoch),
                   sample.kind, sample.kernel, sample.operation, metadata_text(sample.metadata)});
  }
  return table.render();
}

std::string query_table(const mosa_profile::QueryReport& report) {
  // With no group selected, only the summary line and a note are printed, and neither table.
  if (report.groups.empty()) return summary_line(report) + "no sample selected\n";
  std::string text = summary_line(report) + "\n" + groups_table(report);
  if (!report.samples.empty()) text += "\nlongest samples\n" + samples_table(report);
  return text;
}

void run_query(const QueryCommandOptions& options) {
  // The options are checked before the file is opened, so a bad combination fails without reading
  // a possibly large profile.
  check_query_options(options.query);
  // A columnar file is analysed in place, mapped: no record is built.
  const mosa_io::MappedProfile profile = open_profile_file_columns(options.file);
  // The Query is built against the opened columns, and its time_line then drives both the fold
  // warning and the query itself.
  const mosa_profile::Query query = to_query(options.query, profile.columns);
  warn_when_folded("query", options.file, profile.columns, query.time_line);
  const mosa_profile::QueryReport answer = mosa_profile::query(profile.columns, query);
  emit_result(options.output, answer, [&] { return query_table(answer); });
}

}  // namespace

void add_query_command(CLI::App& app) {
  auto options = std::make_shared<QueryCommandOptions>();
  // Like the other subcommands, the options are kept in a shared_ptr that the callback captures,
  // because CLI11 fills them while parsing and runs the callback afterwards.
  CLI::App* command =
      app.add_subcommand("query", "select, group and summarise samples; list the longest ones");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_query_options(*command, options->query);
  // Table is the default format for this command.
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_query(*options); });
}

}  // namespace mosa_cli
