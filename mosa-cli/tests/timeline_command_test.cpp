// End-to-end tests of `timeline`: the trace of the real executable read back as a viewer reads it
// (every number a double, slices matched begin to end per track), checked against the profile.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <simdjson.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/profile_file.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_origin.hpp>

#include "command_line_fixture.hpp"

namespace {

using namespace command_line_testing;

// One slice as a viewer builds it from a begin and an end event of one track.
struct Slice {
  double begin = 0;
  double end = 0;
  std::string name;
  std::string category;
  std::string args;  // the arguments as minified JSON
  friend auto operator<=>(const Slice&, const Slice&) = default;
};

struct Track {
  std::string name;
  std::int64_t sort_index = -1;
  std::vector<Slice> slices;  // in order of their end events
};

struct Trace {
  std::string process_name;
  std::string source;
  std::map<std::uint64_t, Track> tracks;  // by thread id
};

// The trace of `text`, read as speedscope does: events in order of time, an end event closing the
// slice open on its track, which must have the same name and arguments.
Trace read_trace(const std::string& text) {
  Trace trace;
  simdjson::dom::parser parser;
  const simdjson::dom::element root = parser.parse(text);
  std::map<std::uint64_t, std::vector<Slice>> open;
  double last_time = 0;
  for (const simdjson::dom::element event : root["traceEvents"].get_array()) {
    const std::string phase(event["ph"].get_string().value());
    const std::string name(event["name"].get_string().value());
    if (phase == "M") {
      if (name == "process_name") {
        trace.process_name = std::string(event["args"]["name"].get_string().value());
      } else if (name == "thread_name") {
        trace.tracks[event["tid"].get_uint64()].name = event["args"]["name"].get_string().value();
      } else if (name == "thread_sort_index") {
        trace.tracks[event["tid"].get_uint64()].sort_index =
            event["args"]["sort_index"].get_int64();
      }
      continue;
    }
    const std::uint64_t tid = event["tid"].get_uint64();
    const double time = event["ts"].get_double();
    EXPECT_GE(time, last_time) << "events out of order at " << simdjson::to_string(event);
    last_time = time;
    Slice slice{.begin = time,
                .end = time,
                .name = name,
                .category = std::string(event["cat"].get_string().value()),
                .args = simdjson::to_string(event["args"])};
    if (phase == "B") {
      open[tid].push_back(slice);
      continue;
    }
    EXPECT_EQ(phase, "E");
    auto& stack = open[tid];
    if (stack.empty()) {
      ADD_FAILURE() << "an end without a begin: " << simdjson::to_string(event);
      continue;
    }
    Slice begun = stack.back();
    stack.pop_back();
    EXPECT_EQ(begun.name, slice.name);
    EXPECT_EQ(begun.args, slice.args);
    begun.end = time;
    trace.tracks[tid].slices.push_back(begun);
  }
  for (const auto& [tid, stack] : open) EXPECT_TRUE(stack.empty()) << "slices left open on " << tid;
  trace.source = std::string(root["otherData"]["source"].get_string().value());
  return trace;
}

// On every track, slices lie one after another, touching ones differ in name (speedscope reads an
// end and a begin of one name at one instant as a slice of length 0), and every track is named.
void expect_tracks_of_disjoint_slices(const Trace& trace) {
  std::set<std::int64_t> sort_indexes;
  for (const auto& [tid, track] : trace.tracks) {
    SCOPED_TRACE(track.name);
    EXPECT_FALSE(track.name.empty()) << tid;
    EXPECT_FALSE(track.slices.empty()) << "a named track without slices";
    EXPECT_TRUE(sort_indexes.insert(track.sort_index).second);
    std::vector<Slice> slices = track.slices;
    std::sort(slices.begin(), slices.end());
    for (std::size_t i = 0; i < slices.size(); ++i) {
      EXPECT_LE(slices[i].begin, slices[i].end);
      if (i == 0) continue;
      const Slice& previous = slices[i - 1];
      EXPECT_LE(previous.end, slices[i].begin) << previous.name << " overlaps " << slices[i].name;
      if (previous.end == slices[i].begin) {
        EXPECT_NE(previous.name, slices[i].name);
      }
    }
  }
}

// Track names by sort index: per tile in ascending order, "tile N", then "tile N · samples K"
// from K = 2, then "tile N · exchange K" from K = 1. Returns the tile of each thread id.
std::map<std::uint64_t, std::uint32_t> expect_lanes_under_their_tile(const Trace& trace) {
  std::map<std::int64_t, std::pair<std::uint64_t, std::string>> by_index;
  for (const auto& [tid, track] : trace.tracks) by_index[track.sort_index] = {tid, track.name};
  std::map<std::uint64_t, std::uint32_t> tiles;
  std::optional<std::uint32_t> tile;
  std::size_t samples = 0;
  std::size_t exchanges = 0;
  for (const auto& [index, entry] : by_index) {
    const auto& [tid, name] = entry;
    if (name.rfind("tile ", 0) != 0) {
      ADD_FAILURE() << "not a tile's track: " << name;
      continue;
    }
    const std::size_t lane = name.find(" · ");
    const auto number = static_cast<std::uint32_t>(std::stoul(name.substr(5, lane - 5)));
    if (lane == std::string::npos) {
      EXPECT_TRUE(!tile || *tile < number) << name;
      tile = number;
      samples = 1;
      exchanges = 0;
    } else {
      EXPECT_EQ(tile, number) << name << " is not under its tile";
      const std::string rest = name.substr(lane + std::string(" · ").size());
      if (exchanges == 0 && rest.rfind("samples ", 0) == 0) {
        EXPECT_EQ(rest, "samples " + std::to_string(++samples));
      } else {
        EXPECT_EQ(rest, "exchange " + std::to_string(++exchanges));
      }
    }
    tiles[tid] = number;
  }
  return tiles;
}

// A slice's place for comparing: tile, begin, end, name and arguments.
using Placed = std::tuple<std::uint32_t, double, double, std::string, std::string>;

// The slices of sample tracks and of activity lanes, with their tile.
std::pair<std::multiset<Placed>, std::multiset<Placed>> placed_slices(const Trace& trace) {
  const auto tiles = expect_lanes_under_their_tile(trace);
  std::multiset<Placed> samples;
  std::multiset<Placed> activities;
  for (const auto& [tid, track] : trace.tracks) {
    const bool lane = track.name.find(" · exchange ") != std::string::npos;
    for (const auto& slice : track.slices) {
      EXPECT_EQ(lane, slice.category == "exchange activity") << track.name << " " << slice.name;
      (lane ? activities : samples)
          .insert({tiles.at(tid), slice.begin, slice.end, slice.name, slice.args});
    }
  }
  return {samples, activities};
}

// Microseconds of a position as the viewer should read them: the nearest nanosecond of the clock
// (half up), as a double.
double expected_time(std::uint64_t cycles, std::uint64_t clock_hz) {
  __extension__ using Wide = unsigned __int128;
  const Wide ns = (Wide{cycles} * 2'000'000'000U + clock_hz) / (Wide{clock_hz} * 2U);
  return static_cast<double>(ns) / 1000.0;
}

std::string metadata_json(const mosa_package::ProfileStep& step) {
  std::string text = "[";
  for (const auto& entry : step.metadata) {
    text += (text.size() > 1 ? "," : "") + std::string(R"({"name":")") + entry.name +
            R"(","value":")" + entry.value + R"("})";
  }
  return text + "]";
}

struct Expected {
  std::multiset<Placed> samples;
  std::multiset<Placed> activities;
  std::size_t touching = 0;  // pairs of selected samples where one ends as the next begins
};

// What the trace of `report` must hold under `query` on the modular time line, from the
// definitions: a selected sample at its offset less the crop (floored at 0), each activity of a
// selected exchange at the exchange's entry plus its cycles, clipped to the window and the sample.
Expected expected_slices(const mosa_package::ProfileReport& report,
                         const mosa_profile::Query& query) {
  const std::uint32_t base = mosa_profile::cycle_origin(report);
  const std::uint64_t crop =
      query.shared_clock ? 0 : mosa_profile::initial_sample_entry_span(report, base);
  const auto at = [&](std::uint64_t cycles) { return expected_time(cycles, report.clock_hz); };
  Expected expected;
  for (const auto& tile : report.tiles) {
    std::optional<std::uint64_t> previous_end;
    for (const auto& sample : tile.samples) {
      const std::uint64_t entry = mosa_profile::offset_from(base, sample.start_cycle);
      const std::uint64_t start = entry > crop ? entry - crop : 0;
      const std::uint64_t stop = entry + mosa_profile::duration(sample);
      const std::uint64_t end = stop > crop ? stop - crop : 0;
      if (end == start || !mosa_profile::matches_query(query, tile.physical_tile, sample, start,
                                                       static_cast<std::uint32_t>(end - start))) {
        continue;
      }
      if (previous_end == start) ++expected.touching;
      previous_end = end;
      const auto& step = sample.step;
      const std::string kind(mosa_profile::kind_name(sample));
      expected.samples.insert(
          {tile.physical_tile, at(start), at(end), step.kernel.empty() ? kind : step.kernel,
           R"({"phase":)" + std::to_string(step.phase) + R"(,"epoch":)" +
               std::to_string(step.epoch) + R"(,"operation":")" + step.operation +
               R"(","metadata":)" + metadata_json(step) + "}"});
      if (mosa_profile::kind_of(sample) != mosa_profile::StepKind::Exchange) continue;
      const std::uint64_t window = step.exchange_event_cycles != 0 ? step.exchange_event_cycles
                                                                   : mosa_profile::duration(sample);
      for (const auto& activity : step.exchange_activities) {
        const std::uint64_t from =
            std::max(entry + std::min<std::uint64_t>(activity.start_cycle, window), start + crop);
        const std::uint64_t to =
            std::min(entry + std::min<std::uint64_t>(activity.end_cycle, window), end + crop);
        if (to <= from) continue;
        const char* names[] = {"Send", "Receive", "PartnerBusy"};
        expected.activities.insert(
            {tile.physical_tile, at(from - crop), at(to - crop),
             names[static_cast<int>(activity.kind)],
             R"({"phase":)" + std::to_string(step.phase) + R"(,"epoch":)" +
                 std::to_string(step.epoch) + R"(,"fanout":)" + std::to_string(activity.fanout) +
                 R"(,"paired":)" + (activity.paired ? "true" : "false") + R"(,"start_cycle":)" +
                 std::to_string(activity.start_cycle) + R"(,"end_cycle":)" +
                 std::to_string(activity.end_cycle) + "}"});
      }
    }
  }
  return expected;
}

TEST_F(CommandLine, TimelineOfTheExampleNestsAndTouchesExactly) {
  const fs::path example = fs::path(MOSA_SOURCE_DIR) / "examples" / "small-profile.json";
  const Outcome result = run({"timeline", example.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const Trace trace = read_trace(result.out);
  EXPECT_EQ(trace.process_name, "small-profile.json");
  EXPECT_EQ(trace.source, "small-profile.json");
  expect_tracks_of_disjoint_slices(trace);
  const auto [samples, activities] = placed_slices(trace);
  const Expected expected = expected_slices(mosa_io::load_profile(example), {});
  EXPECT_EQ(samples, expected.samples);
  EXPECT_EQ(activities, expected.activities);
  EXPECT_GT(expected.touching, 300U);
  EXPECT_NE(result.out.find("tile 23 · exchange 2"), std::string::npos);
  EXPECT_EQ(result.out.find("displayTimeUnit"), std::string::npos);
  EXPECT_NE(result.out.find(R"("time_unit":"microseconds")"), std::string::npos);
}

// Seeded profiles on clocks that divide no power of ten, with overlapping samples, touching
// samples of one name and random selections: the trace holds every selected sample and activity
// once, at the nearest nanosecond, on tracks of the selected tiles only.
TEST_F(CommandLine, TimelineHoldsEverySelectedSliceOnceAtItsNanosecond) {
  std::mt19937_64 rng{25};
  const std::uint64_t clocks[] = {1'330'000'000, 999'999'937,      3'000'000'007, 7,
                                  1'000'003,     1'000'000'000'000};
  std::size_t touching = 0;
  std::size_t sample_lanes = 0;
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string name = "p" + std::to_string(n) + ".json";
    const auto uniform = [&](std::uint64_t low, std::uint64_t high) {
      return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
    };
    ASSERT_EQ(run({"synthesize", "--tiles", std::to_string(uniform(2, 7)), "--samples-per-tile",
                   std::to_string(uniform(10, 40)), "--seed", std::to_string(uniform(0, 999)), "-o",
                   at(name)})
                  .status,
              0);
    auto report = mosa_io::load_profile(at(name));
    report.clock_hz = clocks[uniform(0, std::size(clocks) - 1)];
    for (auto& tile : report.tiles) {
      auto& samples = tile.samples;
      if (samples.size() < 4) continue;
      // A sample recorded twice overlaps itself; a next sample takes the name of the one before.
      const std::size_t twice = uniform(1, samples.size() - 1);
      samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(twice), samples[twice]);
      const std::size_t renamed = uniform(1, samples.size() - 1);
      samples[renamed].step.kernel = samples[renamed - 1].step.kernel;
      samples[renamed].step.kind = samples[renamed - 1].step.kind;
    }
    mosa_io::save_profile(report, at(name));

    mosa_profile::Query query;
    std::vector<std::string> arguments{"timeline", at(name).string()};
    if (uniform(0, 1) == 1) {
      const auto first = static_cast<std::uint32_t>(uniform(0, 3));
      const auto last = static_cast<std::uint32_t>(uniform(first, 5));
      arguments.insert(arguments.end(),
                       {"--tiles", std::to_string(first) + "-" + std::to_string(last)});
      for (std::uint32_t tile = first; tile <= last; ++tile) {
        for (const auto& profile : report.tiles) {
          if (profile.physical_tile == tile) query.tiles.insert(tile);
        }
      }
      if (query.tiles.empty()) continue;
    }
    if (uniform(0, 2) == 0) {
      arguments.push_back("--shared-clock");
      query.shared_clock = true;
    }
    if (uniform(0, 2) == 0) {
      arguments.insert(arguments.end(), {"--kind", "exchange"});
      query.kind = mosa_profile::StepKind::Exchange;
    }
    const Outcome result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const Trace trace = read_trace(result.out);
    EXPECT_EQ(trace.process_name, name);
    expect_tracks_of_disjoint_slices(trace);
    const auto [samples, activities] = placed_slices(trace);
    const Expected expected = expected_slices(report, query);
    EXPECT_EQ(samples, expected.samples);
    EXPECT_EQ(activities, expected.activities);
    touching += expected.touching;
    for (const auto& [tid, track] : trace.tracks) {
      if (track.name.find(" · samples ") != std::string::npos) ++sample_lanes;
    }
  }
  EXPECT_GT(touching, 100U);
  EXPECT_GT(sample_lanes, 10U);
}

// A profile over three counter periods, on the modular time line (which folds it onto itself) and
// on the unwrapped one: every track still holds disjoint slices.
TEST_F(CommandLine, TimelineOfALongProfileKeepsTracksDisjointOnBothTimeLines) {
  ASSERT_EQ(run({"synthesize", "--tiles", "4", "--samples-per-tile", "40", "--counter-periods", "3",
                 "-o", at("long.json")})
                .status,
            0);
  for (const bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap);
    std::vector<std::string> arguments{"timeline", at("long.json")};
    if (unwrap) arguments.push_back("--unwrap");
    const Outcome result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const Trace trace = read_trace(result.out);
    expect_tracks_of_disjoint_slices(trace);
    expect_lanes_under_their_tile(trace);
  }
}

}  // namespace
