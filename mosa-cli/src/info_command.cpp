/*
 * Builds the text of the info subcommand, one labelled line per fact about a profile, and
 * registers the subcommand that prints it or writes it to -o. info_text reads the columns
 * directly. It counts empty tiles and tallies kinds, kernels and metadata names per distinct step,
 * weighted by that step's samples. It scans each tile's counter readings for wraps and asks the
 * profile library for the time origin, spans and unwrapped counter periods. Labels are padded to
 * 16 columns and wrapped lists continue on a 16-space indent, so values line up.
 */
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

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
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

// A tile's samples are the slice from tile_sample_offsets[tile] to tile_sample_offsets[tile + 1],
// so the offsets hold one more entry than there are tiles. For example, readings 100, 200, then
// 50, 80 give one wrap (50 < 200). A single sample from 4,000,000,000 to 10 gives one wrap, and
// that wrap is also counted in samples_across_wrap.
CounterWraps counter_wraps(const mosa_package::ProfileColumns& columns) {
  CounterWraps found;
  for (std::size_t tile = 0; tile < mosa_package::tile_count(columns); ++tile) {
    const auto first = static_cast<std::size_t>(columns.tile_sample_offsets[tile]);
    const auto last = static_cast<std::size_t>(columns.tile_sample_offsets[tile + 1]);
    std::uint64_t wraps = 0;
    // Seeding with the first start makes the first comparison in the loop count nothing; an empty
    // tile never enters the loop.
    std::uint32_t previous = first == last ? 0 : columns.sample_start_cycle[first];
    for (std::size_t sample = first; sample < last; ++sample) {
      const std::uint32_t start = columns.sample_start_cycle[sample];
      const std::uint32_t end = columns.sample_end_cycle[sample];
      wraps += start < previous ? 1U : 0U;
      wraps += end < start ? 1U : 0U;
      found.samples_across_wrap += end < start ? 1U : 0U;
      // The next sample's start is compared with this sample's end, since the end is the later
      // reading.
      previous = end;
    }
    found.wraps += wraps;
    // A tile counts once, however many wraps it shows.
    found.tiles += wraps > 0 ? 1U : 0U;
  }
  return found;
}

std::string cycles_text(std::uint64_t cycles, std::uint64_t clock_hz) {
  // With no clock rate only the count is given, such as "1,234 cycles".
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
  // std::map yields the names in order and stable_sort keeps that order among ties, so equal
  // counts stay alphabetical after the descending sort.
  std::vector<std::pair<std::string, std::uint64_t>> ordered(counts.begin(), counts.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  std::size_t column = indent.size();
  // Only the first `shown` items are written. A comma follows any item that has another after it
  // in `ordered`, so a cut list reads like "a (5), and 1 more".
  for (std::size_t i = 0; i < ordered.size() && i < shown; ++i) {
    std::string item = fmt::format("{} ({})", ordered[i].first, grouped(ordered[i].second));
    if (i + 1 < ordered.size()) item += ',';
    // A break goes before an item when a space and the item would pass column 100. For example, at
    // column 95 an item 6 wide gives 95 + 1 + 6 = 102, so it starts a new indented line. The first
    // item never breaks, and widths come from display_width, not from byte counts.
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

// Samples of each distinct step.
std::vector<std::uint64_t> samples_per_step(const mosa_package::ProfileColumns& columns) {
  // One count per distinct step, indexed by the step number each sample holds; every sample_step
  // value has to be below step_local_index.size().
  std::vector<std::uint64_t> counts(columns.step_local_index.size());
  for (const std::uint32_t step : columns.sample_step) ++counts[step];
  return counts;
}

}  // namespace

std::string info_text(const std::string& file, const mosa_io::MappedProfile& source) {
  const mosa_package::ProfileColumns& columns = source.columns;
  const std::uint64_t samples = mosa_package::sample_count(columns);
  std::uint64_t empty_tiles = 0;
  // A sorted set, so begin and rbegin give the lowest and highest physical tile number.
  const std::set<std::uint32_t> physical_tiles(columns.tile_physical.begin(),
                                               columns.tile_physical.end());
  for (std::size_t tile = 0; tile < mosa_package::tile_count(columns); ++tile) {
    // Equal neighbouring offsets mean the tile holds no samples.
    empty_tiles +=
        columns.tile_sample_offsets[tile] == columns.tile_sample_offsets[tile + 1] ? 1U : 0U;
  }
  // Counted once per distinct step, weighted by its samples.
  std::set<std::pair<std::uint32_t, std::uint32_t>> phases;
  std::map<std::string, std::uint64_t> kinds;
  std::map<std::string, std::uint64_t> kernels;
  std::map<std::string, std::uint64_t> metadata_names;
  const std::vector<std::uint64_t> step_samples = samples_per_step(columns);
  for (std::size_t step = 0; step < step_samples.size(); ++step) {
    const std::uint64_t count = step_samples[step];
    // Steps that no sample uses add no kind, kernel, (epoch, phase) pair or metadata name.
    if (count == 0) continue;
    kinds[std::string(mosa_profile::kind_name(mosa_profile::kind_of(columns.step_kind[step])))] +=
        count;
    const std::string_view kernel = mosa_package::column_text(columns, columns.step_kernel[step]);
    // Steps whose kernel text is empty are left out of the kernels list.
    if (!kernel.empty()) kernels[std::string(kernel)] += count;
    phases.emplace(columns.step_epoch[step], columns.step_phase[step]);
    // The step's metadata entries are the slice between its offset and the next step's offset.
    for (auto entry = static_cast<std::size_t>(columns.step_metadata_offsets[step]);
         entry < columns.step_metadata_offsets[step + 1]; ++entry) {
      metadata_names[std::string(
          mosa_package::column_text(columns, columns.metadata_name[entry]))] += count;
    }
  }
  const CounterWraps wraps = counter_wraps(columns);
  const std::uint32_t origin = mosa_profile::cycle_origin(columns);
  const std::uint64_t entry_span = mosa_profile::initial_sample_entry_span(columns, origin);
  const std::uint64_t clock_hz = columns.clock_hz;
  const std::string indent(16, ' ');

  std::string text;
  const auto line = [&](const char* label, const std::string& value) {
    text += fmt::format("{:<16}{}\n", label, value);
  };
  line("file", file);
  if (source.columnar) {
    const std::uint64_t bytes = source.file_bytes;
    // With zero samples the per-sample size is shown as "-" so nothing is divided by zero.
    line("file size",
         fmt::format("{} bytes (columnar), {} bytes per sample", grouped(bytes),
                     samples == 0 ? std::string("-")
                                  : fmt::format("{:.1f}", static_cast<double>(bytes) /
                                                              static_cast<double>(samples))));
    line("file holds", fmt::format("{} distinct steps, {} distinct texts",
                                   grouped(columns.step_local_index.size()),
                                   grouped(columns.text_offsets.size() - 1)));
  }
  std::string tiles = grouped(mosa_package::tile_count(columns));
  if (!physical_tiles.empty()) {
    tiles += fmt::format(", physical {} to {}", *physical_tiles.begin(), *physical_tiles.rbegin());
  }
  // The distinct count is added only when it differs from the tile count, such as when two tiles
  // share a physical number.
  if (physical_tiles.size() != mosa_package::tile_count(columns)) {
    tiles += fmt::format(", {} distinct", grouped(physical_tiles.size()));
  }
  line("tiles", tiles + fmt::format(", {} without samples", grouped(empty_tiles)));
  line("samples",
       fmt::format("{} in {} (epoch, phase) pairs", grouped(samples), grouped(phases.size())));
  line("clock", frequency(clock_hz));
  line("counter wraps",
       fmt::format("{} on {} tiles, {} of them inside a sample (end_cycle < start_cycle)",
                   grouped(wraps.wraps), grouped(wraps.tiles), grouped(wraps.samples_across_wrap)));
  line("time origin", fmt::format("counter reading {} (the earliest tile entry)", origin));
  line("entry span", cycles_text(entry_span, clock_hz) + " until the last tile entered");
  line("time line span", cycles_text(mosa_profile::time_line_span_cycles(columns, true), clock_hz) +
                             " on the shared clock");
  // The empty label makes this a continuation line under "time line span", showing the cropped
  // span beside the full one.
  line("", cycles_text(mosa_profile::time_line_span_cycles(columns, false), clock_hz) +
               " cropped to start at the last entry (the query's default)");
  const mosa_profile::UnwrappedSpan span = mosa_profile::unwrapped_span(columns);
  line("counter periods", counter_periods_text(span, clock_hz));
  if (mosa_profile::folds_on_modular_time_line(span)) {
    line("", "the modular time line folds them onto one another: use --unwrap");
  }
  // Every kind is listed, while kernels and metadata names stop at the 40 largest.
  line("kinds", counted_names(kinds, kinds.size(), indent));
  line("kernels",
       fmt::format("{}: {}", grouped(kernels.size()), counted_names(kernels, 40, indent)));
  line("metadata names", counted_names(metadata_names, 40, indent));
  return text;
}

namespace {

void run_info(const InfoOptions& options) {
  // This opens the file through mosa_io directly rather than open_profile_file_columns, so no
  // progress line is shown on standard error.
  const mosa_io::MappedProfile source = mosa_io::open_profile_columns(options.file);
  emit(options.output, info_text(options.file, source));
}

}  // namespace

void add_info_command(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info",
      "tiles, samples, clock, counter wraps, time line span, counter periods, kinds and kernels");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  // info has no --format: its output is always this text, to standard output or to the -o file.
  add_output_path_option(*command, options->output, false);
  command->callback([options] { run_info(*options); });
}

}  // namespace mosa_cli
