// The Chrome trace event format (JSON object form), as the Perfetto UI (ui.perfetto.dev) and
// speedscope open it: one process named by the profile's file name; per selected tile a thread
// "tile N" holding its samples, followed by lanes "tile N · exchange K" holding the send, receive
// and partner-busy activities of its exchanges.
//
// Every slice is a begin event ("B") and an end event ("E"), and every time stamp is computed
// once from its cycle position: microseconds of the profile's clock rounded to the nearest
// nanosecond (cycles when the profile records no clock). A slice that ends where the next one
// begins on the counter thus ends exactly there in every viewer: both events carry the same
// number. A complete event ("X") would leave the end to the viewer's ts + dur, which in doubles
// lands past the next begin (2.212 + 1.58 = 3.7920000000000003). The rounding keeps the order
// of positions, so slices that are disjoint on the counter stay disjoint in the viewer.
//
// The tracks of one tile never hold overlapping slices: samples that overlap (a modular time line
// folding a long profile, or overlapping readings) and activities of one exchange, which overlap
// by nature, take lanes (trace_lanes.hpp). Thread ids count the tracks from 1 in display order,
// the only order speedscope honours; thread_sort_index says the same for the Perfetto UI. Events
// are written in the order of their time stamps, ends before begins at one instant, so that no
// viewer's sort can reorder them.
//
// The file sets no "displayTimeUnit": some versions of Perfetto's importer read "ns" there as
// the unit of ts, which is microseconds by the format's definition.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <span>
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
#include "option_values.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "selection_options.hpp"
#include "time_line_option.hpp"
#include "trace_lanes.hpp"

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

// The viewer's ticks of a position: nanoseconds of the profile's clock, half a nanosecond
// rounding up; with a clock of 0, cycles. Written as microseconds, or as cycles.
class TraceClock {
 public:
  explicit TraceClock(std::uint64_t clock_hz) : clock_hz_(clock_hz) {}

  Ticks ticks(std::uint64_t cycles) const {
    if (clock_hz_ == 0) return cycles;
    const Ticks scaled = Ticks{cycles} * 1'000'000'000U;
    const Ticks rest = scaled % clock_hz_;
    return scaled / clock_hz_ + (rest >= clock_hz_ - rest ? 1U : 0U);
  }

  // The member "ts" at `ticks`. One number per tick count: the same ticks give the same text.
  void write_time(JsonWriter& json, Ticks ticks) const {
    if (clock_hz_ == 0) {
      json.member("ts", static_cast<std::uint64_t>(ticks));
    } else {
      json.member("ts", static_cast<double>(ticks) / 1000.0);
    }
  }

 private:
  std::uint64_t clock_hz_;
};

// One slice of the trace: a selected sample, or one activity of a selected exchange sample.
struct TraceSlice {
  Ticks begin = 0;
  Ticks end = 0;
  std::string_view name;
  std::string_view category;
  const mosa_package::CycleSample* sample = nullptr;
  const mosa_package::ProfileExchangeActivity* activity = nullptr;  // null for a sample
};

// One track: its thread id, name and slices in order of begin.
struct Track {
  std::uint32_t tid = 0;
  std::string name;
  std::vector<TraceSlice> slices;
};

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
void add_activity_slices(std::vector<TraceSlice>& slices, const TraceClock& clock,
                         const QueryTimeLine& line, const mosa_package::CycleSample& sample,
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
    slices.push_back({.begin = clock.ticks(from - line.crop),
                      .end = clock.ticks(to - line.crop),
                      .name = activity_name(activity.kind),
                      .category = "exchange activity",
                      .sample = &sample,
                      .activity = &activity});
  }
}

// The selected samples of the tile lists `tiles` (one physical tile) and their activities.
struct TileSlices {
  std::vector<TraceSlice> samples;
  std::vector<TraceSlice> activities;
};

TileSlices tile_slices(std::span<const mosa_package::TileProfile* const> tiles,
                       const mosa_profile::Query& query, const QueryTimeLine& line,
                       const TraceClock& clock) {
  TileSlices slices;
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
      const std::string_view kind = mosa_profile::kind_name(sample);
      slices.samples.push_back({.begin = clock.ticks(start),
                                .end = clock.ticks(end),
                                .name = sample.step.kernel.empty() ? kind : sample.step.kernel,
                                .category = kind,
                                .sample = &sample});
      if (mosa_profile::kind_of(sample) == mosa_profile::StepKind::Exchange) {
        add_activity_slices(slices.activities, clock, line, sample, entry, start, end);
      }
    }
  }
  return slices;
}

// `slices` spread over lanes, lane by lane, each in order of begin.
std::vector<std::vector<TraceSlice>> laned(std::vector<TraceSlice> slices) {
  std::stable_sort(slices.begin(), slices.end(),
                   [](const TraceSlice& a, const TraceSlice& b) { return a.begin < b.begin; });
  std::vector<LaneSlice> places;
  places.reserve(slices.size());
  for (const auto& slice : slices) places.push_back({slice.begin, slice.end, slice.name});
  const std::vector<std::size_t> lanes = assign_lanes(places);
  std::vector<std::vector<TraceSlice>> result;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    result.resize(std::max(result.size(), lanes[i] + 1));
    result[lanes[i]].push_back(slices[i]);
  }
  return result;
}

// The tracks of the selected tiles, in display order: per tile with anything selected, "tile N"
// with its samples, "tile N · samples K" (K from 2) where samples need more lanes, and
// "tile N · exchange K" (K from 1) with the exchange activities. Thread ids count from 1.
std::vector<Track> trace_tracks(const mosa_package::ProfileReport& report,
                                const mosa_profile::Query& query, const QueryTimeLine& line,
                                const TraceClock& clock) {
  std::vector<const mosa_package::TileProfile*> tiles;
  for (const auto& tile : report.tiles) tiles.push_back(&tile);
  std::stable_sort(tiles.begin(), tiles.end(), [](const auto* a, const auto* b) {
    return a->physical_tile < b->physical_tile;
  });

  std::vector<Track> tracks;
  const auto add_track = [&](std::string name, std::vector<TraceSlice> slices) {
    tracks.push_back({.tid = static_cast<std::uint32_t>(tracks.size() + 1),
                      .name = std::move(name),
                      .slices = std::move(slices)});
  };
  for (std::size_t first = 0; first < tiles.size();) {
    const std::uint32_t tile = tiles[first]->physical_tile;
    std::size_t last = first;
    while (last < tiles.size() && tiles[last]->physical_tile == tile) ++last;
    TileSlices slices =
        tile_slices(std::span(tiles).subspan(first, last - first), query, line, clock);
    first = last;

    auto sample_lanes = laned(std::move(slices.samples));
    for (std::size_t lane = 0; lane < sample_lanes.size(); ++lane) {
      add_track(lane == 0 ? fmt::format("tile {}", tile)
                          : fmt::format("tile {} · samples {}", tile, lane + 1),
                std::move(sample_lanes[lane]));
    }
    auto activity_lanes = laned(std::move(slices.activities));
    for (std::size_t lane = 0; lane < activity_lanes.size(); ++lane) {
      add_track(fmt::format("tile {} · exchange {}", tile, lane + 1),
                std::move(activity_lanes[lane]));
    }
  }
  return tracks;
}

void metadata_event(JsonWriter& json, std::string_view name, std::uint32_t tid,
                    std::string_view argument, const auto& value) {
  json.begin_object();
  json.member("name", name);
  json.member("ph", "M");
  json.member("pid", process_id);
  json.member("tid", tid);
  json.key("args");
  json.begin_object();
  json.member(argument, value);
  json.end_object();
  json.end_object();
}

// The arguments of a slice; its begin and its end event carry the same, which speedscope needs
// to match them.
void slice_arguments(JsonWriter& json, const TraceSlice& slice) {
  const mosa_package::ProfileStep& step = slice.sample->step;
  json.key("args");
  json.begin_object();
  json.member("phase", step.phase);
  json.member("epoch", step.epoch);
  if (slice.activity != nullptr) {
    json.member("fanout", slice.activity->fanout);
    json.member("paired", slice.activity->paired);
    json.member("start_cycle", slice.activity->start_cycle);
    json.member("end_cycle", slice.activity->end_cycle);
  } else {
    json.member("operation", step.operation);
    json.key("metadata");
    json.begin_array();
    for (const auto& entry : step.metadata) {
      json.begin_object();
      json.member("name", entry.name);
      json.member("value", entry.value);
      json.end_object();
    }
    json.end_array();
  }
  json.end_object();
}

// One end of a slice on a track.
struct SliceEvent {
  Ticks time = 0;
  bool begin = false;
  std::uint32_t tid = 0;
  const TraceSlice* slice = nullptr;
};

// The begin and end events of every slice in order of time; at one instant, in each track's own
// order (an end before the next begin, a slice of length 0 begun before it ends).
std::vector<SliceEvent> slice_events(const std::vector<Track>& tracks) {
  std::vector<SliceEvent> events;
  for (const auto& track : tracks) {
    for (const auto& slice : track.slices) {
      events.push_back({slice.begin, true, track.tid, &slice});
      events.push_back({slice.end, false, track.tid, &slice});
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const SliceEvent& a, const SliceEvent& b) { return a.time < b.time; });
  return events;
}

std::string trace(const TimelineOptions& options, const mosa_package::ProfileReport& report) {
  const mosa_profile::Query query = selection_query(options.selection, report);
  const QueryTimeLine line = query_time_line(report, query);
  const TraceClock clock(report.clock_hz);
  const std::vector<Track> tracks = trace_tracks(report, query, line, clock);
  // The file's name alone: a path as typed would leak the user's folders into shared traces.
  const std::string source = std::filesystem::path(options.file).filename().string();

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
  json.member("name", source);
  json.end_object();
  json.end_object();
  for (const auto& track : tracks) {
    metadata_event(json, "thread_name", track.tid, "name", track.name);
    metadata_event(json, "thread_sort_index", track.tid, "sort_index", track.tid);
  }
  for (const auto& event : slice_events(tracks)) {
    json.begin_object();
    json.member("name", event.slice->name);
    json.member("cat", event.slice->category);
    json.member("ph", event.begin ? "B" : "E");
    json.member("pid", process_id);
    json.member("tid", event.tid);
    clock.write_time(json, event.time);
    slice_arguments(json, *event.slice);
    json.end_object();
  }
  json.end_array();
  json.key("otherData");
  json.begin_object();
  json.member("source", source);
  json.member("clock_hz", report.clock_hz);
  json.member("time_unit", report.clock_hz == 0 ? "cycles" : "microseconds");
  if (report.clock_hz == 0) {
    json.member("note",
                "the profile records no clock frequency: ts counts cycles, not microseconds");
  } else {
    json.member("time_resolution", "nanoseconds, rounded from cycles");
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
      "timeline",
      "a trace of the selected samples for the Perfetto UI (ui.perfetto.dev) or speedscope: "
      "a thread per tile, lanes for its exchange activities, times in microseconds to the "
      "nanosecond");
  command->add_option("FILE", options->file, "profile file (.gz: compressed)")->required();
  add_selection_options(*command, options->selection);
  options->output.format = Format::Json;
  command
      ->add_option("--format", options->output.format,
                   "json (the only one: a trace is a JSON file)")
      ->type_name("json")
      ->transform(one_of(std::map<std::string, Format>{{"json", Format::Json}}));
  add_output_path_option(*command, options->output, false);
  command->callback([options] { run_timeline(*options); });
}

}  // namespace mosa_cli
