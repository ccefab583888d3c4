// The Chrome trace event format (JSON object form), which Perfetto's viewer and chrome://tracing
// open: one process, one thread per physical tile named "tile N" and sorted by tile, one complete
// event per selected sample and, nested in an exchange sample, one per activity.

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <mosa_io/json_writer.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "commands.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "selection_options.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

using mosa_io::JsonWriter;

constexpr int process_id = 1;

struct TimelineOptions {
  std::string file;
  SelectionOptions selection;
  OutputOptions output;
};

// a - b, or 0 when b > a.
constexpr std::uint64_t floored_difference(std::uint64_t a, std::uint64_t b) noexcept {
  return a > b ? a - b : 0;
}

// The query's time line: a sample lies at its position less the crop, floored at 0. Positions
// start from the shared base; on the unwrapped time line they pass 2^32 on long profiles.
struct QueryTimeLine {
  std::uint32_t base = 0;
  std::uint64_t crop = 0;
  mosa_profile::TimeLine time_line = mosa_profile::TimeLine::Modular;
};

QueryTimeLine query_time_line(const mosa_package::ProfileReport& report,
                              const mosa_profile::Query& query) {
  const std::uint32_t base = mosa_profile::cycle_origin(report);
  return {.base = base,
          .crop = query.shared_clock ? 0 : mosa_profile::initial_sample_entry_span(report, base),
          .time_line = query.time_line};
}

// Positions of one tile list's samples, handed out in list order; every sample of the list must
// pass through next(). The first sample, and every sample on the modular time line, lies at
// offset_from(base, start); on the unwrapped time line a later one at unwrapped_position.
class TilePositions {
 public:
  explicit TilePositions(const QueryTimeLine& line) : line_(line) {}

  std::uint64_t next(std::uint32_t start) {
    position_ = line_.time_line == mosa_profile::TimeLine::Unwrapped && started_
                    ? mosa_profile::unwrapped_position(position_, previous_start_, start)
                    : mosa_profile::offset_from(line_.base, start);
    previous_start_ = start;
    started_ = true;
    return position_;
  }

 private:
  const QueryTimeLine& line_;
  bool started_ = false;
  std::uint32_t previous_start_ = 0;
  std::uint64_t position_ = 0;
};

// The trace's time stamps: microseconds rounded to the nearest nanosecond, so that an event nested
// in another stays inside it in every viewer (the rounding keeps the order of positions); with a
// clock of 0, cycles.
class TraceClock {
 public:
  explicit TraceClock(std::uint64_t clock_hz) : clock_hz_(clock_hz) {}

  // The members "ts" and "dur" of the span [start, end) of the time line.
  void write_span(JsonWriter& json, std::uint64_t start, std::uint64_t end) const {
    if (clock_hz_ == 0) {
      json.member("ts", start);
      json.member("dur", end - start);
      return;
    }
    const Wide start_ns = nanoseconds(start);
    json.member("ts", static_cast<double>(start_ns) / 1000.0);
    json.member("dur", static_cast<double>(nanoseconds(end) - start_ns) / 1000.0);
  }

 private:
  // Positions on the unwrapped time line grow with the periods a profile spans, so the product
  // takes 128 bits. Half a nanosecond rounds up.
  __extension__ using Wide = unsigned __int128;

  Wide nanoseconds(std::uint64_t cycles) const {
    const Wide scaled = Wide{cycles} * 1'000'000'000U;
    const Wide rest = scaled % clock_hz_;
    return scaled / clock_hz_ + (rest >= clock_hz_ - rest ? 1U : 0U);
  }

  std::uint64_t clock_hz_;
};

void metadata_event(JsonWriter& json, std::string_view name, std::uint32_t tile,
                    std::string_view argument, const auto& value) {
  json.begin_object();
  json.member("name", name);
  json.member("ph", "M");
  json.member("pid", process_id);
  json.member("tid", tile);
  json.key("args");
  json.begin_object();
  json.member(argument, value);
  json.end_object();
  json.end_object();
}

void begin_complete_event(JsonWriter& json, const TraceClock& clock, std::string_view name,
                          std::string_view category, std::uint32_t tile, std::uint64_t start,
                          std::uint64_t end) {
  json.begin_object();
  json.member("name", name);
  json.member("cat", category);
  json.member("ph", "X");
  json.member("pid", process_id);
  json.member("tid", tile);
  clock.write_span(json, start, end);
}

std::string_view activity_name(mosa_package::ProfileExchangeActivityKind kind) {
  switch (kind) {
    case mosa_package::ProfileExchangeActivityKind::Send:
      return "Send";
    case mosa_package::ProfileExchangeActivityKind::Receive:
      return "Receive";
    case mosa_package::ProfileExchangeActivityKind::PartnerBusy:
      return "PartnerBusy";
  }
  return "Send";
}

// The activities of an exchange sample that starts at `entry` (before the crop) and lies at
// [start, end) on the time line. An activity [a, b) of its event window lies at entry + a to
// entry + b, clipped to the window (the sample's length when no window was recorded) and to the
// sample as it lies on the time line; what is left empty is not shown.
void activity_events(JsonWriter& json, const TraceClock& clock, const QueryTimeLine& line,
                     std::uint32_t tile, const mosa_package::CycleSample& sample,
                     std::uint64_t entry, std::uint64_t start, std::uint64_t end) {
  const std::uint64_t window = sample.step.exchange_event_cycles != 0
                                   ? sample.step.exchange_event_cycles
                                   : mosa_profile::duration(sample);
  for (const auto& activity : sample.step.exchange_activities) {
    const std::uint64_t from =
        std::max(entry + std::min<std::uint64_t>(activity.start_cycle, window), start + line.crop);
    const std::uint64_t to =
        std::min(entry + std::min<std::uint64_t>(activity.end_cycle, window), end + line.crop);
    if (to <= from) continue;
    begin_complete_event(json, clock, activity_name(activity.kind), "exchange activity", tile,
                         from - line.crop, to - line.crop);
    json.key("args");
    json.begin_object();
    json.member("fanout", activity.fanout);
    json.member("paired", activity.paired);
    json.member("start_cycle", activity.start_cycle);
    json.member("end_cycle", activity.end_cycle);
    json.end_object();
    json.end_object();
  }
}

void sample_event(JsonWriter& json, const TraceClock& clock, std::uint32_t tile,
                  const mosa_package::CycleSample& sample, std::uint64_t start, std::uint64_t end) {
  const std::string_view kind = mosa_profile::kind_name(sample);
  begin_complete_event(json, clock, sample.step.kernel.empty() ? kind : sample.step.kernel, kind,
                       tile, start, end);
  json.key("args");
  json.begin_object();
  json.member("phase", sample.step.phase);
  json.member("epoch", sample.step.epoch);
  json.member("operation", sample.step.operation);
  json.key("metadata");
  json.begin_array();
  for (const auto& entry : sample.step.metadata) {
    json.begin_object();
    json.member("name", entry.name);
    json.member("value", entry.value);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.end_object();
}

std::string trace(const TimelineOptions& options, const mosa_package::ProfileReport& report) {
  const mosa_profile::Query query = selection_query(options.selection, report);
  const QueryTimeLine line = query_time_line(report, query);
  const TraceClock clock(report.clock_hz);

  std::vector<const mosa_package::TileProfile*> tiles;
  for (const auto& tile : report.tiles) tiles.push_back(&tile);
  std::stable_sort(tiles.begin(), tiles.end(), [](const auto* a, const auto* b) {
    return a->physical_tile < b->physical_tile;
  });

  JsonWriter json;
  json.begin_object();
  json.key("traceEvents");
  json.begin_array();
  json.begin_object();
  json.member("name", "process_name");
  json.member("ph", "M");
  json.member("pid", process_id);
  json.key("args");
  json.begin_object();
  json.member("name", options.file);
  json.end_object();
  json.end_object();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const std::uint32_t tile = tiles[i]->physical_tile;
    if (i > 0 && tiles[i - 1]->physical_tile == tile) continue;
    metadata_event(json, "thread_name", tile, "name", fmt::format("tile {}", tile));
    metadata_event(json, "thread_sort_index", tile, "sort_index", tile);
  }
  for (const auto* tile : tiles) {
    TilePositions positions(line);
    for (const auto& sample : tile->samples) {
      const std::uint64_t entry = positions.next(sample.start_cycle);
      const std::uint64_t start = floored_difference(entry, line.crop);
      const std::uint64_t end =
          floored_difference(entry + mosa_profile::duration(sample), line.crop);
      if (end == start) continue;
      const auto length = static_cast<std::uint32_t>(end - start);
      if (!mosa_profile::matches_query(query, tile->physical_tile, sample, start, length)) {
        continue;
      }
      sample_event(json, clock, tile->physical_tile, sample, start, end);
      if (mosa_profile::kind_of(sample) == mosa_profile::StepKind::Exchange) {
        activity_events(json, clock, line, tile->physical_tile, sample, entry, start, end);
      }
    }
  }
  json.end_array();
  json.member("displayTimeUnit", "ns");
  json.key("otherData");
  json.begin_object();
  json.member("source", options.file);
  json.member("clock_hz", report.clock_hz);
  json.member("time_unit", report.clock_hz == 0 ? "cycles" : "microseconds");
  if (report.clock_hz == 0) {
    json.member("note",
                "the profile records no clock frequency: ts and dur count cycles, not "
                "microseconds");
  }
  // Said only of the unwrapped time line, so that traces of the modular one stay as they were.
  if (query.time_line == mosa_profile::TimeLine::Unwrapped) json.member("time_line", "unwrapped");
  json.member("time_origin_counter_reading", line.base);
  json.member("cropped_cycles", line.crop);
  json.end_object();
  json.end_object();
  return std::move(json).text() + "\n";
}

void run_timeline(const TimelineOptions& options) {
  const auto report = load_profile_file(options.file);
  warn_when_folded("timeline", options.file, report, time_line_of(options.selection.unwrap));
  emit(options.output, trace(options, report));
}

}  // namespace

void add_timeline_command(CLI::App& app) {
  auto options = std::make_shared<TimelineOptions>();
  CLI::App* command = app.add_subcommand(
      "timeline", "a timeline of the selected samples for Perfetto or chrome://tracing");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  add_selection_options(*command, options->selection);
  add_output_path_option(*command, options->output, false);
  command->callback([options] { run_timeline(*options); });
}

}  // namespace mosa_cli
