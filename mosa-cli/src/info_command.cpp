#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line_span.hpp>
#include <mosa_profile/time_origin.hpp>

#include "commands.hpp"
#include "info_text.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "text_table.hpp"

namespace mosa_cli {
namespace {

struct InfoOptions {
  std::string file;
  OutputOptions output;
};

// Counter wraps a profile shows. A tile's readings in execution order are start, end of its first
// sample, start, end of the next and so on; each reading smaller than the one before it is one
// wrap of the counter (consecutive readings are taken to lie less than one counter period apart).
// A wrap between a sample's start and end is also counted on its own.
struct CounterWraps {
  std::uint64_t wraps = 0;
  std::uint64_t tiles = 0;                // tiles whose readings show at least one wrap
  std::uint64_t samples_across_wrap = 0;  // end_cycle < start_cycle
};

CounterWraps counter_wraps(const mosa_package::ProfileReport& report) {
  CounterWraps found;
  for (const auto& tile : report.tiles) {
    std::uint64_t wraps = 0;
    std::uint32_t previous = tile.samples.empty() ? 0 : tile.samples.front().start_cycle;
    for (const auto& sample : tile.samples) {
      wraps += sample.start_cycle < previous ? 1U : 0U;
      wraps += sample.end_cycle < sample.start_cycle ? 1U : 0U;
      found.samples_across_wrap += sample.end_cycle < sample.start_cycle ? 1U : 0U;
      previous = sample.end_cycle;
    }
    found.wraps += wraps;
    found.tiles += wraps > 0 ? 1U : 0U;
  }
  return found;
}

// The latest end of any sample on the query's time line. The span covers every sample whatever
// the selection, so an offset that no sample reaches (positions stay below 2^33) spares the
// grouping.
std::uint64_t time_line_span(const mosa_package::ProfileReport& report, bool shared_clock) {
  return mosa_profile::query(report, {.at_offset = std::numeric_limits<std::uint64_t>::max(),
                                      .shared_clock = shared_clock})
      .profile_span_cycles;
}

std::string cycles_text(std::uint64_t cycles, std::uint64_t clock_hz) {
  if (clock_hz == 0) return grouped(cycles) + " cycles";
  return fmt::format("{} cycles = {}", grouped(cycles),
                     readable_time(mosa_profile::cycles_to_ms(cycles, clock_hz)));
}

// The periods of 2^32 cycles the sample starts fall in on the unwrapped time line and how far that
// line reaches.
std::string counter_periods_text(const mosa_profile::UnwrappedSpan& span, std::uint64_t clock_hz) {
  return fmt::format("{} on the unwrapped time line (2^32 cycles each), which ends at {}",
                     grouped(span.counter_periods), cycles_text(span.end_cycles, clock_hz));
}

// "name (count), ..." of the `shown` largest counts, wrapped to lines of about 100 columns.
std::string counted_names(const std::map<std::string, std::uint64_t>& counts, std::size_t shown,
                          const std::string& indent) {
  std::vector<std::pair<std::string, std::uint64_t>> ordered(counts.begin(), counts.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  std::size_t column = indent.size();
  for (std::size_t i = 0; i < ordered.size() && i < shown; ++i) {
    std::string item = fmt::format("{} ({})", ordered[i].first, grouped(ordered[i].second));
    if (i + 1 < ordered.size()) item += ',';
    if (i > 0 && column + 1 + display_width(item) > 100) {
      text += "\n" + indent;
      column = indent.size();
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    column += display_width(item);
    text += item;
  }
  if (ordered.size() > shown) text += fmt::format(" and {} more", ordered.size() - shown);
  return text;
}

}  // namespace

std::string info_text(const std::string& file, const mosa_package::ProfileReport& report) {
  std::uint64_t samples = 0;
  std::uint64_t empty_tiles = 0;
  std::set<std::uint32_t> physical_tiles;
  std::set<std::pair<std::uint32_t, std::uint32_t>> phases;
  std::map<std::string, std::uint64_t> kinds;
  std::map<std::string, std::uint64_t> kernels;
  std::map<std::string, std::uint64_t> metadata_names;
  for (const auto& tile : report.tiles) {
    physical_tiles.insert(tile.physical_tile);
    samples += tile.samples.size();
    empty_tiles += tile.samples.empty() ? 1U : 0U;
    for (const auto& sample : tile.samples) {
      ++kinds[std::string(mosa_profile::kind_name(sample))];
      if (!sample.step.kernel.empty()) ++kernels[sample.step.kernel];
      phases.emplace(sample.step.epoch, sample.step.phase);
      for (const auto& entry : sample.step.metadata) ++metadata_names[entry.name];
    }
  }
  const CounterWraps wraps = counter_wraps(report);
  const std::uint32_t origin = mosa_profile::cycle_origin(report);
  const std::uint64_t entry_span = mosa_profile::initial_sample_entry_span(report, origin);
  const std::string indent(16, ' ');

  std::string text;
  const auto line = [&](const char* label, const std::string& value) {
    text += fmt::format("{:<16}{}\n", label, value);
  };
  line("file", file);
  std::string tiles = grouped(report.tiles.size());
  if (!physical_tiles.empty()) {
    tiles += fmt::format(", physical {} to {}", *physical_tiles.begin(), *physical_tiles.rbegin());
  }
  if (physical_tiles.size() != report.tiles.size()) {
    tiles += fmt::format(", {} distinct", grouped(physical_tiles.size()));
  }
  line("tiles", tiles + fmt::format(", {} without samples", grouped(empty_tiles)));
  line("samples",
       fmt::format("{} in {} (epoch, phase) pairs", grouped(samples), grouped(phases.size())));
  line("clock", frequency(report.clock_hz));
  line("counter wraps",
       fmt::format("{} on {} tiles, {} of them inside a sample (end_cycle < start_cycle)",
                   grouped(wraps.wraps), grouped(wraps.tiles), grouped(wraps.samples_across_wrap)));
  line("time origin", fmt::format("counter reading {} (the earliest tile entry)", origin));
  line("entry span", cycles_text(entry_span, report.clock_hz) + " until the last tile entered");
  line("time line span",
       cycles_text(time_line_span(report, true), report.clock_hz) + " on the shared clock");
  line("", cycles_text(time_line_span(report, false), report.clock_hz) +
               " cropped to start at the last entry (the query's default)");
  const mosa_profile::UnwrappedSpan span = mosa_profile::unwrapped_span(report);
  line("counter periods", counter_periods_text(span, report.clock_hz));
  if (mosa_profile::folds_on_modular_time_line(span)) {
    line("", "the modular time line folds them onto one another: use --unwrap");
  }
  line("kinds", counted_names(kinds, kinds.size(), indent));
  line("kernels",
       fmt::format("{}: {}", grouped(kernels.size()), counted_names(kernels, 40, indent)));
  line("metadata names", counted_names(metadata_names, 40, indent));
  return text;
}

namespace {

void run_info(const InfoOptions& options) {
  const auto report = load_profile_file(options.file);
  emit(options.output, info_text(options.file, report));
}

}  // namespace

void add_info_command(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info",
      "tiles, samples, clock, counter wraps, time line span, counter periods, kinds and kernels");
  command->add_option("FILE", options->file, "profile file (.gz: compressed)")->required();
  add_output_path_option(*command, options->output, false);
  command->callback([options] { run_info(*options); });
}

}  // namespace mosa_cli
