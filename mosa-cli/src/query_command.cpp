#include <cstddef>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <mosa_io/result_csv.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_profile/query.hpp>

#include "commands.hpp"
#include "option_values.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "selection_options.hpp"
#include "text_table.hpp"

namespace mosa_cli {
namespace {

struct QueryOptions {
  std::string file;
  SelectionOptions selection;
  mosa_profile::GroupBy group_by = mosa_profile::GroupBy::Kernel;
  mosa_profile::SortBy sort_by = mosa_profile::SortBy::PhaseCycles;
  std::optional<std::string> metadata_key;
  std::optional<std::size_t> limit;
  std::size_t sample_limit = 0;
  OutputOptions output;
};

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
  const TimeUnit unit = time_unit(report.profile_span_ms);
  std::vector<Column> columns{
      {"group", Align::Left}, {"samples"}, {"tiles"}, {"phases"}, {"phase cycles"}};
  if (clocked) columns.push_back({"phase " + unit.name});
  for (const char* title : {"work cycles", "active tiles", "useful", "mean", "p50", "p95", "max"}) {
    columns.push_back({title});
  }
  TextTable table(std::move(columns));
  for (const auto& group : report.groups) {
    std::vector<std::string> cells{group.name, grouped(group.sample_count),
                                   grouped(group.tile_count), grouped(group.phase_count),
                                   grouped(group.phase_cycles)};
    if (clocked) cells.push_back(time_in(group.phase_ms, unit));
    cells.insert(cells.end(), {grouped(group.work_cycles), decimal(group.average_active_tiles),
                               percentage(group.useful_utilization), decimal(group.mean_cycles),
                               grouped(group.p50_cycles), grouped(group.p95_cycles),
                               grouped(group.maximum_cycles)});
    table.add_row(std::move(cells));
  }
  return table.render();
}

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
  if (report.groups.empty()) return summary_line(report) + "no sample selected\n";
  std::string text = summary_line(report) + "\n" + groups_table(report);
  if (!report.samples.empty()) text += "\nlongest samples\n" + samples_table(report);
  return text;
}

void run_query(const QueryOptions& options) {
  if (options.group_by == mosa_profile::GroupBy::Metadata && !options.metadata_key) {
    throw CLI::ValidationError("--group-by metadata", "needs --metadata-key NAME");
  }
  const auto report = load_profile_file(options.file);
  mosa_profile::Query query = selection_query(options.selection, report);
  query.group_by = options.group_by;
  query.sort_by = options.sort_by;
  query.metadata_key = options.metadata_key;
  query.limit = options.limit;
  query.sample_limit = options.sample_limit;
  const mosa_profile::QueryReport answer = mosa_profile::query(report, query);
  switch (options.output.format) {
    case Format::Table:
      emit(options.output, query_table(answer));
      break;
    case Format::Csv:
      emit(options.output, mosa_io::to_csv(answer));
      break;
    case Format::Json:
      emit(options.output, mosa_io::to_json(answer) + "\n");
      break;
  }
}

}  // namespace

void add_query_command(CLI::App& app) {
  auto options = std::make_shared<QueryOptions>();
  CLI::App* command =
      app.add_subcommand("query", "select, group and summarise samples; list the longest ones");
  command->add_option("FILE", options->file, "profile file (.gz: compressed)")->required();
  const std::map<std::string, mosa_profile::GroupBy> group_by{
      {"kind", mosa_profile::GroupBy::Kind},
      {"kernel", mosa_profile::GroupBy::Kernel},
      {"operation", mosa_profile::GroupBy::Operation},
      {"phase", mosa_profile::GroupBy::Phase},
      {"tile", mosa_profile::GroupBy::Tile},
      {"metadata", mosa_profile::GroupBy::Metadata}};
  command->add_option("--group-by", options->group_by, "what a group stands for (default kernel)")
      ->transform(one_of(group_by))
      ->type_name("kind|kernel|operation|phase|tile|metadata");
  command
      ->add_option("--metadata-key", options->metadata_key,
                   "the metadata entry that names a group under --group-by metadata")
      ->type_name("NAME");
  const std::map<std::string, mosa_profile::SortBy> sort_by{
      {"phase-cycles", mosa_profile::SortBy::PhaseCycles},
      {"work-cycles", mosa_profile::SortBy::WorkCycles},
      {"maximum-cycles", mosa_profile::SortBy::MaximumCycles},
      {"samples", mosa_profile::SortBy::Samples},
      {"name", mosa_profile::SortBy::Name}};
  command->add_option("--sort-by", options->sort_by, "order of the groups (default phase-cycles)")
      ->transform(one_of(sort_by))
      ->type_name("phase-cycles|work-cycles|maximum-cycles|samples|name");
  add_selection_options(*command, options->selection);
  command->add_option("--limit", options->limit, "keep at most N groups")
      ->check(whole_number(std::numeric_limits<std::size_t>::max()))
      ->type_name("N");
  command->add_option("--samples", options->sample_limit, "list the N longest selected samples")
      ->check(whole_number(std::numeric_limits<std::size_t>::max()))
      ->type_name("N");
  add_output_options(*command, options->output, Format::Table);
  command->callback([options] { run_query(*options); });
}

}  // namespace mosa_cli
