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
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <mosa_io/json_writer.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line.hpp>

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

using mosa_package::ProfileColumns;

constexpr std::size_t no_activity = ~std::size_t{0};

// One slice of the trace: a selected sample, or one activity of a selected exchange sample, by
// their rows in the profile's columns.
struct TraceSlice {
  Ticks begin = 0;
  Ticks end = 0;
  std::string_view name;
  std::string_view category;
  std::size_t sample = 0;
  std::size_t activity = no_activity;  // no_activity for a sample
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

// The activities of an exchange sample, selected at `placed` on a time line cropped by `crop`.
// An activity [a, b) of its event window lies at position + a to position + b, clipped to the
// window (the sample's length when no window was recorded) and to the sample as it lies on the
// time line; what is left empty is not shown.
void add_activity_slices(std::vector<TraceSlice>& slices, const ProfileColumns& columns,
                         const TraceClock& clock, std::uint64_t crop,
                         const mosa_profile::SelectedSample& placed) {
  const std::size_t sample = placed.sample;
  const std::uint32_t event_cycles =
      columns.step_exchange_event_cycles[columns.sample_step[sample]];
  const std::uint64_t window = event_cycles != 0
                                   ? event_cycles
                                   : mosa_profile::duration(columns.sample_start_cycle[sample],
                                                            columns.sample_end_cycle[sample]);
  const auto first = static_cast<std::size_t>(columns.sample_activity_offsets[sample]);
  const auto last = static_cast<std::size_t>(columns.sample_activity_offsets[sample + 1]);
  for (std::size_t activity = first; activity < last; ++activity) {
    const std::uint64_t from = std::max(
        placed.position + std::min<std::uint64_t>(columns.activity_start_cycle[activity], window),
        placed.offset + crop);
    const std::uint64_t to = std::min(
        placed.position + std::min<std::uint64_t>(columns.activity_end_cycle[activity], window),
        placed.end + crop);
    if (to <= from) continue;
    slices.push_back({.begin = clock.ticks(from - crop),
                      .end = clock.ticks(to - crop),
                      .name = activity_name(columns.activity_kind[activity]),
                      .category = "exchange activity",
                      .sample = sample,
                      .activity = activity});
  }
}

// The selected samples of one physical tile and their activities.
struct TileSlices {
  std::vector<TraceSlice> samples;
  std::vector<TraceSlice> activities;
};

// Adds the slices of `selected`, samples of one tile list, to `slices`.
void add_tile_slices(TileSlices& slices, const ProfileColumns& columns,
                     std::span<const mosa_profile::SelectedSample> selected,
                     const TraceClock& clock, std::uint64_t crop) {
  for (const auto& placed : selected) {
    const std::uint32_t step = columns.sample_step[placed.sample];
    const mosa_profile::StepKind kind = mosa_profile::kind_of(columns.step_kind[step]);
    const std::string_view kind_text = mosa_profile::kind_name(kind);
    const std::string_view kernel = mosa_package::column_text(columns, columns.step_kernel[step]);
    slices.samples.push_back({.begin = clock.ticks(placed.offset),
                              .end = clock.ticks(placed.end),
                              .name = kernel.empty() ? kind_text : kernel,
                              .category = kind_text,
                              .sample = placed.sample});
    if (kind == mosa_profile::StepKind::Exchange) {
      add_activity_slices(slices.activities, columns, clock, crop, placed);
    }
  }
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

// The selected samples of each tile list, which come in tile list order: tile list t's are
// selected[begins[t], begins[t + 1]).
std::vector<std::size_t> selection_begins(const ProfileColumns& columns,
                                          std::span<const mosa_profile::SelectedSample> selected) {
  std::vector<std::size_t> begins(mosa_package::tile_count(columns) + 1, 0);
  for (const auto& placed : selected) ++begins[placed.tile + 1];
  std::partial_sum(begins.begin(), begins.end(), begins.begin());
  return begins;
}

// The tracks of the selected tiles, in display order: per tile with anything selected, "tile N"
// with its samples, "tile N · samples K" (K from 2) where samples need more lanes, and
// "tile N · exchange K" (K from 1) with the exchange activities. Thread ids count from 1.
std::vector<Track> trace_tracks(const ProfileColumns& columns,
                                const mosa_profile::QuerySelection& selection,
                                const TraceClock& clock) {
  const std::span<const mosa_profile::SelectedSample> selected(selection.samples);
  const std::vector<std::size_t> begins = selection_begins(columns, selected);
  std::vector<std::size_t> tiles(mosa_package::tile_count(columns));
  std::iota(tiles.begin(), tiles.end(), std::size_t{0});
  std::stable_sort(tiles.begin(), tiles.end(), [&](std::size_t a, std::size_t b) {
    return columns.tile_physical[a] < columns.tile_physical[b];
  });

  std::vector<Track> tracks;
  const auto add_track = [&](std::string name, std::vector<TraceSlice> slices) {
    tracks.push_back({.tid = static_cast<std::uint32_t>(tracks.size() + 1),
                      .name = std::move(name),
                      .slices = std::move(slices)});
  };
  for (std::size_t first = 0; first < tiles.size();) {
    const std::uint32_t tile = columns.tile_physical[tiles[first]];
    TileSlices slices;
    for (; first < tiles.size() && columns.tile_physical[tiles[first]] == tile; ++first) {
      const std::size_t list = tiles[first];
      add_tile_slices(slices, columns,
                      selected.subspan(begins[list], begins[list + 1] - begins[list]), clock,
                      selection.crop);
    }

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
void slice_arguments(JsonWriter& json, const ProfileColumns& columns, const TraceSlice& slice) {
  const std::uint32_t step = columns.sample_step[slice.sample];
  json.key("args");
  json.begin_object();
  json.member("phase", columns.step_phase[step]);
  json.member("epoch", columns.step_epoch[step]);
  if (slice.activity != no_activity) {
    json.member("fanout", columns.activity_fanout[slice.activity]);
    json.member("paired", columns.activity_paired[slice.activity] != 0);
    json.member("start_cycle", columns.activity_start_cycle[slice.activity]);
    json.member("end_cycle", columns.activity_end_cycle[slice.activity]);
  } else {
    json.member("operation", mosa_package::column_text(columns, columns.step_operation[step]));
    json.key("metadata");
    json.begin_array();
    const auto first = static_cast<std::size_t>(columns.step_metadata_offsets[step]);
    const auto last = static_cast<std::size_t>(columns.step_metadata_offsets[step + 1]);
    for (std::size_t entry = first; entry < last; ++entry) {
      json.begin_object();
      json.member("name", mosa_package::column_text(columns, columns.metadata_name[entry]));
      json.member("value", mosa_package::column_text(columns, columns.metadata_value[entry]));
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

std::string trace(const TimelineOptions& options, const ProfileColumns& columns) {
  const mosa_profile::Query query = selection_query(options.selection, columns);
  const mosa_profile::QuerySelection selection = mosa_profile::select_samples(columns, query);
  const TraceClock clock(columns.clock_hz);
  const std::vector<Track> tracks = trace_tracks(columns, selection, clock);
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
    slice_arguments(json, columns, *event.slice);
    json.end_object();
  }
  json.end_array();
  json.key("otherData");
  json.begin_object();
  json.member("source", source);
  json.member("clock_hz", columns.clock_hz);
  json.member("time_unit", columns.clock_hz == 0 ? "cycles" : "microseconds");
  if (columns.clock_hz == 0) {
    json.member("note",
                "the profile records no clock frequency: ts counts cycles, not microseconds");
  } else {
    json.member("time_resolution", "nanoseconds, rounded from cycles");
  }
  // Said only of the unwrapped time line, so that traces of the modular one stay as they were.
  if (query.time_line == mosa_profile::TimeLine::Unwrapped) json.member("time_line", "unwrapped");
  json.member("time_origin_counter_reading", selection.time_origin);
  json.member("cropped_cycles", selection.crop);
  json.end_object();
  json.end_object();
  return std::move(json).text() + "\n";
}

void run_timeline(const TimelineOptions& options) {
  const mosa_io::MappedProfile profile = open_profile_file_columns(options.file);
  warn_when_folded("timeline", options.file, profile.columns,
                   time_line_of(options.selection.unwrap));
  emit(options.output, trace(options, profile.columns));
}

}  // namespace

void add_timeline_command(CLI::App& app) {
  auto options = std::make_shared<TimelineOptions>();
  CLI::App* command = app.add_subcommand(
      "timeline",
      "a trace of the selected samples for the Perfetto UI (ui.perfetto.dev) or speedscope: "
      "a thread per tile, lanes for its exchange activities, times in microseconds to the "
      "nanosecond");
  command->add_option("FILE", options->file, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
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
