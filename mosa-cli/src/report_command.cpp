// `mosa-profile report`: one self-contained HTML page about one profile, which any current browser
// opens offline. The page carries the library's answers as JSON, the charting library (Vega-Lite)
// and a script that draws them; nothing in it is fetched or recomputed when it is viewed.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/json_writer.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/tile_activity.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/wait_states.hpp>

#include "commands.hpp"
#include "info_text.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "report_assets.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

using mosa_io::JsonWriter;

// How much of each long list the page shows: enough to read, few enough that the page stays
// small whatever the profile. The tile activity map bounds its own cells.
constexpr std::size_t shown_kernel_groups = 30;
constexpr std::size_t shown_tiles = 20;
constexpr std::size_t shown_late_steps = 20;
constexpr std::size_t shown_barriers = 5000;

struct ReportOptions {
  std::string file;
  bool unwrap = false;
  OutputOptions output;
};

// How many entries of a list the page holds, of how many in the library's answer.
struct Listed {
  std::size_t shown = 0;
  std::size_t of = 0;
};

template <typename Record>
Listed keep_first(std::vector<Record>& list, std::size_t limit) {
  const Listed listed{.shown = std::min(list.size(), limit), .of = list.size()};
  list.resize(listed.shown);
  return listed;
}

// The `limit` barriers with the most waiting (ties to the earlier), in the answer's order.
Listed keep_most_waiting(std::vector<mosa_profile::Barrier>& barriers, std::size_t limit) {
  if (barriers.size() <= limit) return {.shown = barriers.size(), .of = barriers.size()};
  std::vector<std::size_t> order(barriers.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
    return barriers[left].total_wait_cycles > barriers[right].total_wait_cycles;
  });
  order.resize(limit);
  std::sort(order.begin(), order.end());
  std::vector<mosa_profile::Barrier> kept;
  kept.reserve(limit);
  for (const std::size_t index : order) kept.push_back(std::move(barriers[index]));
  const Listed listed{.shown = limit, .of = barriers.size()};
  barriers = std::move(kept);
  return listed;
}

void write_listed(JsonWriter& json, std::string_view name, Listed listed) {
  json.key(name);
  json.begin_object();
  json.member("shown", listed.shown);
  json.member("of", listed.of);
  json.end_object();
}

// The page's data: the info text and the library's answers, each written by its record's writer.
std::string report_data(const std::string& name, const mosa_io::MappedProfile& source,
                        mosa_profile::TimeLine time_line) {
  const mosa_package::ProfileColumns& columns = source.columns;
  mosa_profile::QueryReport kernels = mosa_profile::query(columns, {.time_line = time_line});
  const mosa_profile::QueryReport kinds = mosa_profile::query(
      columns, {.group_by = mosa_profile::GroupBy::Kind, .time_line = time_line});
  const mosa_profile::TileActivityMap activity =
      mosa_profile::tile_activity(columns, {.time_line = time_line});
  mosa_profile::WaitStateReport waits = mosa_profile::wait_states(columns, time_line);
  const Listed kernel_groups = keep_first(kernels.groups, shown_kernel_groups);
  const Listed tiles = keep_first(waits.tiles, shown_tiles);
  const Listed late_steps = keep_first(waits.late_steps, shown_late_steps);
  const Listed barriers = keep_most_waiting(waits.barriers, shown_barriers);
  // One record per phase would grow with the profile, and no chart shows them (`waits` does).
  const Listed phase_balance = keep_first(waits.phase_balance, 0);

  JsonWriter json;
  json.begin_object();
  json.member("file", name);
  json.member("time_line",
              time_line == mosa_profile::TimeLine::Unwrapped ? "unwrapped" : "modular");
  json.member("clock_hz", columns.clock_hz);
  json.member("info", info_text(name, source));
  json.key("kernels");
  mosa_io::write_json(json, kernels);
  json.key("kinds");
  mosa_io::write_json(json, kinds);
  json.key("activity");
  mosa_io::write_json(json, activity);
  json.key("waits");
  mosa_io::write_json(json, waits);
  json.key("listed");
  json.begin_object();
  write_listed(json, "kernel_groups", kernel_groups);
  write_listed(json, "tiles", tiles);
  write_listed(json, "late_steps", late_steps);
  write_listed(json, "barriers", barriers);
  write_listed(json, "phase_balance", phase_balance);
  json.end_object();
  json.end_object();
  return std::move(json).text();
}

// `text` with every occurrence of `from` replaced by `to`.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, begin)) {
    out.append(text.substr(begin, found - begin)).append(to);
    begin = found + from.size();
  }
  out.append(text.substr(begin));
  return out;
}

// Whether `text` starts with "script" in any letter case.
bool starts_with_script(std::string_view text) {
  constexpr std::string_view word = "script";
  return text.size() >= word.size() &&
         std::equal(word.begin(), word.end(), text.begin(), [](char lower, char c) {
           return lower == std::tolower(static_cast<unsigned char>(c));
         });
}

// A script element's content ends at the first "</script", in any letter case: inside a script
// that text can only be in a string, a regular expression or a comment, where "<\/script" means
// the same.
std::string script_element(std::string_view script) {
  std::string element = "<script>\n";
  element.reserve(script.size() + 32);
  for (std::size_t i = 0; i < script.size(); ++i) {
    element += script[i];
    if (script[i] == '<' && script.substr(i + 1, 1) == "/" &&
        starts_with_script(script.substr(i + 2))) {
      element += '\\';
    }
  }
  return element + "\n</script>";
}

// JSON as the content of a data block: '<' occurs only inside its strings, where \u003c is the
// same character, so no tag can end the block early.
std::string data_element(std::string_view json) {
  return R"(<script type="application/json" id="report-data">)" + replaced(json, "<", "\\u003c") +
         "</script>";
}

// The template with its placeholder comment `<!-- @NAME -->` replaced by `content`.
std::string filled(std::string page, std::string_view name, std::string_view content) {
  const std::string placeholder = "<!-- @" + std::string(name) + " -->";
  const std::size_t at = page.find(placeholder);
  if (at == std::string::npos) {
    throw std::logic_error("report/page/report.html lacks " + placeholder);
  }
  return page.replace(at, placeholder.size(), content);
}

std::string report_page(const std::string& data) {
  std::string page(report_assets::page_html());
  page = filled(std::move(page), "libraries",
                script_element(report_assets::vega_js()) + "\n" +
                    script_element(report_assets::vega_lite_js()) + "\n" +
                    script_element(report_assets::vega_embed_js()));
  page = filled(std::move(page), "data", data_element(data));
  return filled(std::move(page), "page-script", script_element(report_assets::page_js()));
}

void run_report(const ReportOptions& options) {
  const mosa_io::MappedProfile source = open_profile_file_columns(options.file);
  const mosa_profile::TimeLine time_line = time_line_of(options.unwrap);
  warn_when_folded("report", options.file, source.columns, time_line);
  // The file's name only: a shared report does not show where it lay on its author's machine.
  const std::string name = std::filesystem::path(options.file).filename().string();
  emit(options.output, report_page(report_data(name, source, time_line)));
}

}  // namespace

void add_report_command(CLI::App& app) {
  auto options = std::make_shared<ReportOptions>();
  CLI::App* command = app.add_subcommand(
      "report",
      "one self-contained HTML page of charts about a profile, for any browser, offline: info, "
      "where the time went, the tiles over time, arrivals at barriers and who makes others wait");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_unwrap_option(*command, options->unwrap);
  add_output_path_option(*command, options->output, true);
  command->callback([options] { run_report(*options); });
}

}  // namespace mosa_cli
