#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "distinct_ids.hpp"
#include "flat_set.hpp"
#include "group_identity.hpp"
#include "group_table.hpp"
#include "interval_union.hpp"
#include "line_placement.hpp"
#include "order_statistics.hpp"
#include "saturating.hpp"
#include "step_view.hpp"
#include "time_line_walk.hpp"

namespace mosa_profile {
namespace {

using mosa_package::ProfileColumns;

using detail::line_origin;
using detail::LineOrigin;
using detail::place;
using detail::Placement;
using detail::tile_selected;

// What the query decides once per distinct step: the group its selected samples join (unselected
// when the step fails a condition it decides alone), the walk number of its (phase, epoch) pair
// and its work estimate.
constexpr std::uint32_t unselected = std::numeric_limits<std::uint32_t>::max();

struct StepFacts {
  std::uint32_t group = unselected;  // under GroupBy::Tile the tile decides: 0 for selected
  std::uint32_t phase_number = 0;
  bool estimated = false;
  WorkEstimate work;
};

// The running state of one group during the walk: counts, sums, the durations and the coalesced
// busy intervals, what every sample updates first. The group's key is built from its first
// sample's step and tile once the walk is over. A group whose steps passed the selection but none
// of whose samples did stays empty.
struct Accumulator {
  std::size_t sample_count = 0;
  std::uint32_t first_duration = 0;  // held inline: most groups of a many-group query have one
  std::uint32_t first_step = 0;
  std::vector<std::uint32_t> durations;  // every duration, once there are two
  detail::IntervalUnion busy;
  // The walk visits each tile list once, so a list not seen before is a new tile, unless physical
  // numbers repeat across lists: then a set counts them.
  std::size_t last_tile_list = std::numeric_limits<std::size_t>::max();
  std::size_t tile_count = 0;
  std::uint64_t work_cycles = 0;
  std::uint64_t first_offset = 0;
  std::uint64_t last_offset = 0;
  double useful_cycles = 0.0;
  double physical_work_cycles = 0.0;
  std::uint64_t estimated_work_cycles = 0;
  std::uint32_t first_tile = 0;  // physical tile of the first sample
  std::unique_ptr<detail::FlatSet64> repeated_tiles;
  detail::DistinctIds phases;  // walk numbers of the (phase, epoch) pairs
};

// A selected sample remembered for the listing, with its position in the walk, the last
// tie-break of the listing order.
struct RankedCandidate {
  std::uint32_t tile = 0;  // physical
  std::uint32_t step = 0;
  std::uint32_t duration = 0;
  std::uint64_t offset = 0;
  std::size_t walk_index = 0;
};

// Listing order: longer first, then smaller tile, then smaller offset, then earlier in the walk.
bool listed_before(const RankedCandidate& left, const RankedCandidate& right) {
  if (left.duration != right.duration) return left.duration > right.duration;
  if (left.tile != right.tile) return left.tile < right.tile;
  if (left.offset != right.offset) return left.offset < right.offset;
  return left.walk_index < right.walk_index;
}

// Keeps the first `limit` candidates in listing order as a heap whose top is the last of them.
// The order is total (walk indices differ), so this keeps exactly what a stable sort of all
// candidates would put first.
void offer(std::vector<RankedCandidate>& kept, std::size_t limit,
           const RankedCandidate& candidate) {
  if (kept.size() < limit) {
    kept.push_back(candidate);
    std::push_heap(kept.begin(), kept.end(), listed_before);
  } else if (!kept.empty() && listed_before(candidate, kept.front())) {
    std::pop_heap(kept.begin(), kept.end(), listed_before);
    kept.back() = candidate;
    std::push_heap(kept.begin(), kept.end(), listed_before);
  }
}

// Whether a sample of `duration` cycles could enter the kept candidates: most samples of a long
// profile are shorter than the last one kept and are told so here, before a candidate is built.
bool may_be_kept(const std::vector<RankedCandidate>& kept, std::size_t limit,
                 std::uint32_t duration) noexcept {
  return kept.size() < limit || duration >= kept.front().duration;
}

std::vector<SampleRecord> listing(const ProfileColumns& columns,
                                  std::vector<RankedCandidate> kept) {
  std::sort_heap(kept.begin(), kept.end(), listed_before);
  std::vector<SampleRecord> records;
  records.reserve(kept.size());
  for (const RankedCandidate& ranked : kept) {
    records.push_back(detail::sample_record(ranked.tile, ranked.offset, ranked.duration,
                                            detail::StepView(columns, ranked.step)));
  }
  return records;
}

// What the query decides before it reads a sample: per distinct step its facts, per tile list its
// group under GroupBy::Tile (unselected when the tile filter leaves the tile out) or, under the
// other groupings, 0 for a tile the filter keeps; and how many groups there can be.
struct Plan {
  std::vector<StepFacts> steps;
  std::vector<std::uint32_t> tile_groups;
  std::size_t group_count = 0;
};

Plan plan_of(const ProfileColumns& columns, const Query& query) {
  const bool by_tile = query.group_by == GroupBy::Tile;
  detail::GroupTable table;
  detail::KeyNumbers phase_numbers;
  Plan plan;
  plan.steps.resize(columns.step_kind.size());
  for (std::size_t step = 0; step < plan.steps.size(); ++step) {
    const detail::StepView view(columns, step);
    StepFacts& facts = plan.steps[step];
    facts.phase_number = phase_numbers.number(std::uint64_t{view.phase} << 32 | view.epoch);
    if (!detail::step_selected(query, view)) continue;
    facts.group = by_tile ? 0
                          : static_cast<std::uint32_t>(
                                table.find_or_insert(detail::group_identity(query, 0, view)).first);
    if (const std::optional<WorkEstimate> work = detail::useful_work(view.metadata)) {
      facts.estimated = true;
      facts.work = *work;
    }
  }
  plan.tile_groups.resize(tile_count(columns), unselected);
  for (std::size_t tile = 0; tile < plan.tile_groups.size(); ++tile) {
    const std::uint32_t physical = columns.tile_physical[tile];
    if (!tile_selected(query, physical)) continue;
    plan.tile_groups[tile] =
        by_tile ? static_cast<std::uint32_t>(table.find_or_insert({.number = physical}).first) : 0;
  }
  plan.group_count = table.size();
  return plan;
}

// What a group's whole lists of durations and intervals give, computed once the walk is over.
struct Measures {
  std::uint64_t phase_cycles = 0;
  detail::OrderStatistics lengths;
};

// The measures of a group, its lists released: called once the group can gain no sample.
Measures measure(Accumulator& group, std::vector<Interval>& scratch) {
  std::span<std::uint32_t> durations =
      group.sample_count == 1 ? std::span(&group.first_duration, 1) : std::span(group.durations);
  const Measures measures{.phase_cycles = group.busy.length(scratch),
                          .lengths = detail::order_statistics(durations)};
  group.durations = {};
  group.busy = {};
  return measures;
}

// What one pass over the samples gathers.
struct Walk {
  // Every group the plan numbered, made before the walk and never moved.
  explicit Walk(std::size_t group_count)
      : groups(group_count), measures(group_count), measured(group_count) {}

  std::size_t matched_sample_count = 0;
  std::uint64_t profile_span_cycles = 0;
  std::vector<Accumulator> groups;
  // A group is measured as soon as it is complete: a tile group at the end of its tile, when no
  // other tile list with samples has its number, so that its lists' memory serves the next one;
  // any other group after the walk.
  std::vector<Measures> measures;
  std::vector<bool> measured;
  std::vector<RankedCandidate> kept;
  std::vector<Interval> scratch;  // working space shared by the groups' unions

  const Measures& measures_of(std::size_t group) {
    if (!measured[group]) {
      measures[group] = measure(groups[group], scratch);
      measured[group] = true;
    }
    return measures[group];
  }
};

// Whether two tile lists that hold samples name the same physical tile.
bool physical_tiles_repeat(const ProfileColumns& columns) {
  std::vector<std::uint32_t> tiles;
  tiles.reserve(tile_count(columns));
  for (std::size_t tile = 0; tile < tile_count(columns); ++tile) {
    if (columns.tile_sample_offsets[tile] != columns.tile_sample_offsets[tile + 1]) {
      tiles.push_back(columns.tile_physical[tile]);
    }
  }
  std::sort(tiles.begin(), tiles.end());
  return std::adjacent_find(tiles.begin(), tiles.end()) != tiles.end();
}

// Where a sample is counted from: its tile list, physical tile and step.
struct SampleSource {
  std::size_t tile_list = 0;
  std::uint32_t tile = 0;
  std::uint32_t step = 0;
};

// Inlined into the walk: called once per sample, its call would cost as much as a good part of
// its body. Neither the (phase, epoch) pairs nor the busy intervals are counted here: walk_tile
// and walk_tiles count them.
[[gnu::always_inline]] inline void add_sample(Accumulator& group, bool tiles_repeat,
                                              const SampleSource& source, const StepFacts& facts,
                                              std::uint32_t sample_duration,
                                              const Placement& placement) {
  const std::uint64_t end = placement.offset + placement.duration;
  if (++group.sample_count == 1) {
    group.first_step = source.step;
    group.first_tile = source.tile;
    group.first_duration = placement.duration;
    group.first_offset = placement.offset;
  } else {
    if (group.sample_count == 2) group.durations.push_back(group.first_duration);
    group.durations.push_back(placement.duration);
  }
  if (source.tile_list != group.last_tile_list) {
    group.last_tile_list = source.tile_list;
    if (tiles_repeat) {
      if (!group.repeated_tiles) group.repeated_tiles = std::make_unique<detail::FlatSet64>();
      group.repeated_tiles->insert(source.tile);
      group.tile_count = group.repeated_tiles->size();
    } else {
      ++group.tile_count;
    }
  }
  group.work_cycles += placement.duration;
  // A trimmed sample did only part of its estimated work inside the time line, so its estimate
  // does not count.
  if (facts.estimated && placement.duration == sample_duration) {
    group.useful_cycles += facts.work.useful;
    group.physical_work_cycles += facts.work.physical;
    group.estimated_work_cycles += placement.duration;
  }
  group.first_offset = std::min(group.first_offset, placement.offset);
  group.last_offset = std::max(group.last_offset, end);
}

// What a walk over the samples reads and decides, fixed for all tiles.
struct WalkSetting {
  const ProfileColumns& columns;
  const Query& query;
  const Plan& plan;
  LineOrigin line;
  bool tiles_repeat = false;
  bool listed = false;
};

// The latest end on the line of the samples of a tile that the tile filter leaves out: they count
// in the profile's span and sample count only.
template <TimeLine Line>
std::uint64_t span_of_tile(const WalkSetting& setting, std::size_t tile_list) {
  const ProfileColumns& columns = setting.columns;
  const auto first = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list]);
  const auto last = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list + 1]);
  detail::TimeLineWalk positions(setting.line.shared_base, Line);
  std::uint64_t span = 0;
  for (std::size_t sample = first; sample < last; ++sample) {
    const std::uint32_t start = columns.sample_start_cycle[sample];
    const Placement placement = place(setting.line, positions.next(start),
                                      duration(start, columns.sample_end_cycle[sample]));
    span = std::max(span, placement.end);
  }
  return span;
}

// One tile's samples, reading of each its two readings and its step number only, in order.

// Joins [start, end) to `hull` when it overlaps or touches it (or the hull is empty): their
// union is then one interval.
[[gnu::always_inline]] inline bool joins_hull(Interval& hull, Interval interval) noexcept {
  if (hull.end == 0) {
    hull = interval;
    return true;
  }
  if (interval.start > hull.end || interval.end < hull.start) return false;
  hull.start = std::min(hull.start, interval.start);
  hull.end = std::max(hull.end, interval.end);
  return true;
}

template <bool ByTile, TimeLine Line>
void walk_tile(const WalkSetting& setting, std::size_t tile_list, std::uint32_t tile_group,
               Walk& walk, std::vector<Interval>& step_hulls) {
  const ProfileColumns& columns = setting.columns;
  const std::uint32_t* const starts = columns.sample_start_cycle.data();
  const std::uint32_t* const ends = columns.sample_end_cycle.data();
  const std::uint32_t* const steps = columns.sample_step.data();
  const StepFacts* const facts_of = setting.plan.steps.data();
  // Held in locals: the stores into the groups could alias anything reached through a reference.
  Accumulator* const groups = walk.groups.data();
  Interval* const hulls = step_hulls.data();
  const LineOrigin line = setting.line;
  const bool at_offset_set = setting.query.at_offset.has_value();
  const std::uint64_t at_offset = setting.query.at_offset.value_or(0);
  const bool listed = setting.listed;
  const bool tiles_repeat = setting.tiles_repeat;
  const std::size_t sample_limit = setting.query.sample_limit;
  const std::uint32_t physical = columns.tile_physical[tile_list];
  const auto first = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list]);
  const auto last = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list + 1]);
  detail::TimeLineWalk positions(line.shared_base, Line);
  std::uint64_t span = walk.profile_span_cycles;
  std::size_t matched = 0;
  // A tile group's durations are its tile's: room for them all at once, not by doubling.
  if (ByTile && groups[tile_group].durations.capacity() == 0) {
    groups[tile_group].durations.reserve(last - first);
  }
  for (std::size_t sample = first; sample < last; ++sample) {
    const std::uint32_t start = starts[sample];
    const std::uint32_t sample_duration = duration(start, ends[sample]);
    const Placement placement = place(line, positions.next(start), sample_duration);
    span = std::max(span, placement.end);
    if (placement.duration == 0) continue;
    const std::uint32_t step = steps[sample];
    const StepFacts& facts = facts_of[step];
    if (facts.group == unselected) continue;
    if (at_offset_set && !detail::runs_at(at_offset, placement.offset, placement.duration)) {
      continue;
    }
    ++matched;
    Accumulator& group = groups[ByTile ? tile_group : facts.group];
    add_sample(group, tiles_repeat, {.tile_list = tile_list, .tile = physical, .step = step}, facts,
               sample_duration, placement);
    const Interval interval{.start = placement.offset,
                            .end = placement.offset + placement.duration};
    if constexpr (ByTile) {
      group.phases.insert(facts.phase_number, group.sample_count);
      group.busy.add(interval, walk.scratch);
    } else if (!joins_hull(hulls[step], interval)) {
      group.busy.add(interval, walk.scratch);
    }
    if (listed && may_be_kept(walk.kept, sample_limit, placement.duration)) {
      offer(walk.kept, sample_limit,
            {.tile = physical,
             .step = step,
             .duration = placement.duration,
             .offset = placement.offset,
             .walk_index = sample});
    }
  }
  walk.profile_span_cycles = span;
  walk.matched_sample_count += matched;
}

// The walk over every tile. Under GroupBy::Tile a group counts the (phase, epoch) pair of each
// sample as it comes, and is measured as soon as its tile is walked. Under the other groupings a
// step keeps the hull of those of its samples' intervals that joined it ([0, 0) while it has
// none): the samples of one step on all tiles mostly overlap, so that most intervals join their
// step's hull, which is one interval, and never reach the group's busy intervals, which take an
// interval apart from the hull as it comes and each hull after the walk; a group's pairs are
// then those of its steps with a hull.
template <bool ByTile, TimeLine Line>
void walk_tiles(const WalkSetting& setting, Walk& walk) {
  const std::vector<StepFacts>& facts = setting.plan.steps;
  std::vector<Interval> hulls(ByTile ? 0 : facts.size());
  for (std::size_t tile_list = 0; tile_list < tile_count(setting.columns); ++tile_list) {
    const std::uint32_t tile_group = setting.plan.tile_groups[tile_list];
    if (tile_group == unselected) {
      walk.profile_span_cycles =
          std::max(walk.profile_span_cycles, span_of_tile<Line>(setting, tile_list));
      continue;
    }
    walk_tile<ByTile, Line>(setting, tile_list, tile_group, walk, hulls);
    // Without repeated tiles only this list gives a tile group samples: empty lists may share its
    // number.
    if (ByTile && !setting.tiles_repeat && walk.groups[tile_group].sample_count > 0) {
      walk.measures_of(tile_group);
    }
  }
  if constexpr (!ByTile) {
    for (std::size_t step = 0; step < facts.size(); ++step) {
      const Interval hull = hulls[step];
      if (hull.end == 0) continue;
      Accumulator& group = walk.groups[facts[step].group];
      group.phases.insert(facts[step].phase_number, group.sample_count);
      group.busy.add(hull, walk.scratch);
    }
  }
}

// One pass over the samples of every tile, the grouping and the time line fixed at compile time.
Walk walk_samples(const ProfileColumns& columns, const Query& query, const Plan& plan) {
  const WalkSetting setting{.columns = columns,
                            .query = query,
                            .plan = plan,
                            .line = line_origin(columns, query),
                            .tiles_repeat = physical_tiles_repeat(columns),
                            .listed = query.sample_limit > 0};
  Walk walk(plan.group_count);
  const bool by_tile = query.group_by == GroupBy::Tile;
  const bool unwrapped = query.time_line == TimeLine::Unwrapped;
  if (by_tile) {
    if (unwrapped) {
      walk_tiles<true, TimeLine::Unwrapped>(setting, walk);
    } else {
      walk_tiles<true, TimeLine::Modular>(setting, walk);
    }
  } else if (unwrapped) {
    walk_tiles<false, TimeLine::Unwrapped>(setting, walk);
  } else {
    walk_tiles<false, TimeLine::Modular>(setting, walk);
  }
  return walk;
}

// A ratio of sums that overflowed to infinity would read as infinite or NaN: it is absent instead.
std::optional<double> ratio_if(bool defined, double numerator, double denominator) {
  if (!defined || !std::isfinite(numerator) || !std::isfinite(denominator)) return std::nullopt;
  return numerator / denominator;
}

GroupSummary summary(const Accumulator& group, const Measures& measures, GroupKey&& key,
                     std::uint64_t clock_hz, std::size_t profile_tiles) {
  const std::uint64_t phase_cycles = measures.phase_cycles;
  const auto work = static_cast<double>(group.work_cycles);
  const auto phase = static_cast<double>(phase_cycles);
  return {
      .name = std::move(key.name),
      .dimensions = std::move(key.dimensions),
      .sample_count = group.sample_count,
      .tile_count = group.tile_count,
      .phase_count = group.phases.size(),
      .phase_cycles = phase_cycles,
      .phase_ms = cycles_to_ms(phase_cycles, clock_hz),
      .work_cycles = group.work_cycles,
      .average_active_tiles = phase_cycles > 0 ? work / phase : 0.0,
      .useful_cycles = group.useful_cycles,
      .estimated_work_cycles = group.estimated_work_cycles,
      .useful_utilization = ratio_if(group.estimated_work_cycles > 0, group.useful_cycles,
                                     static_cast<double>(group.estimated_work_cycles)),
      .work_lane_occupancy = ratio_if(group.physical_work_cycles > 0.0, group.useful_cycles,
                                      group.physical_work_cycles),
      .device_useful_utilization =
          ratio_if(group.estimated_work_cycles > 0 && phase_cycles > 0, group.useful_cycles,
                   phase * static_cast<double>(profile_tiles)),
      .mean_cycles = group.sample_count > 0 ? work / static_cast<double>(group.sample_count) : 0.0,
      .p50_cycles = measures.lengths.median,
      .p95_cycles = measures.lengths.p95,
      .maximum_cycles = measures.lengths.maximum,
      .first_offset = group.first_offset,
      .last_offset = group.last_offset,
  };
}

// A group's place in the order of compare_groups, in a few words: the sort key stored so that
// ascending means first (the numeric keys put the larger value first), the first offset, and the
// name's first eight bytes read as a big-endian number. Names that differ in those bytes are
// ordered by them as by the whole name, since a shorter name reads as padded with zero bytes.
struct SortRecord {
  std::uint64_t reversed_key = 0;
  std::uint64_t first_offset = 0;
  std::uint64_t name_prefix = 0;
  std::size_t group = 0;
};

std::uint64_t name_prefix(std::string_view name) noexcept {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0U;
    prefix = prefix << 8 | byte;
  }
  return prefix;
}

std::uint64_t sort_key(SortBy sort_by, const Accumulator& group, const Measures& measures) {
  switch (sort_by) {
    case SortBy::PhaseCycles:
      return measures.phase_cycles;
    case SortBy::WorkCycles:
      return group.work_cycles;
    case SortBy::MaximumCycles:
      return measures.lengths.maximum;
    case SortBy::Samples:
      return group.sample_count;
    case SortBy::Name:
      break;
  }
  return 0;
}

// Summaries in compare_groups order, cut to the query's limit. Names are unique, so that order is
// total. Groups are ordered by compact records, so a query of millions of groups sorts in cache;
// a name is written out only when two records tie on all the rest. Each group's lists are released
// as soon as they are measured, and each kept summary is built once, in its final place.
std::vector<GroupSummary> ordered_groups(Walk& walk, const Query& query,
                                         const ProfileColumns& columns) {
  const std::size_t count = walk.groups.size();
  const auto name_of = [&walk, &query, &columns](std::size_t group, detail::NameBuffer& buffer) {
    const Accumulator& accumulated = walk.groups[group];
    return detail::group_name(query, accumulated.first_tile,
                              detail::StepView(columns, accumulated.first_step), buffer);
  };
  std::vector<SortRecord> records;
  records.reserve(count);
  // The name decides alone under SortBy::Name, so the other two fields stay 0 there.
  const bool by_name = query.sort_by == SortBy::Name;
  detail::NameBuffer buffer;
  for (std::size_t i = 0; i < count; ++i) {
    const Accumulator& group = walk.groups[i];
    const Measures& measures = walk.measures_of(i);
    if (group.sample_count == 0) continue;
    records.push_back({.reversed_key = by_name ? 0 : ~sort_key(query.sort_by, group, measures),
                       .first_offset = by_name ? 0 : group.first_offset,
                       .name_prefix = name_prefix(name_of(i, buffer)),
                       .group = i});
  }
  std::sort(records.begin(), records.end(),
            [&name_of](const SortRecord& left, const SortRecord& right) {
              if (left.reversed_key != right.reversed_key) {
                return left.reversed_key < right.reversed_key;
              }
              if (left.first_offset != right.first_offset) {
                return left.first_offset < right.first_offset;
              }
              if (left.name_prefix != right.name_prefix) {
                return left.name_prefix < right.name_prefix;
              }
              detail::NameBuffer left_buffer;
              detail::NameBuffer right_buffer;
              return name_of(left.group, left_buffer) < name_of(right.group, right_buffer);
            });
  // Each kept group's summary goes straight to its place, the groups read in walk order: with
  // millions of groups, scattered stores cost far less than scattered loads.
  const std::size_t kept = query.limit ? std::min(*query.limit, records.size()) : records.size();
  constexpr std::size_t not_kept = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> place_of(count, not_kept);
  for (std::size_t i = 0; i < kept; ++i) place_of[records[i].group] = i;
  records = {};
  std::vector<GroupSummary> ordered(kept);
  for (std::size_t group = 0; group < count; ++group) {
    if (place_of[group] == not_kept) continue;
    const Accumulator& accumulated = walk.groups[group];
    ordered[place_of[group]] =
        summary(accumulated, walk.measures[group],
                detail::group_key(query, accumulated.first_tile,
                                  detail::StepView(columns, accumulated.first_step)),
                columns.clock_hz, tile_count(columns));
  }
  return ordered;
}

std::strong_ordering primary_order(SortBy sort_by, const GroupSummary& left,
                                   const GroupSummary& right) noexcept {
  switch (sort_by) {
    case SortBy::PhaseCycles:
      return right.phase_cycles <=> left.phase_cycles;
    case SortBy::WorkCycles:
      return right.work_cycles <=> left.work_cycles;
    case SortBy::MaximumCycles:
      return right.maximum_cycles <=> left.maximum_cycles;
    case SortBy::Samples:
      return right.sample_count <=> left.sample_count;
    case SortBy::Name:
      return left.name <=> right.name;
  }
  return std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compare_groups(SortBy sort_by, const GroupSummary& left,
                                    const GroupSummary& right) noexcept {
  if (const auto order = primary_order(sort_by, left, right); order != 0) return order;
  if (const auto order = left.first_offset <=> right.first_offset; order != 0) return order;
  return left.name <=> right.name;
}

QueryReport query(const ProfileColumns& columns, const Query& query) {
  const Plan plan = plan_of(columns, query);
  Walk walk = walk_samples(columns, query, plan);
  return {
      .clock_hz = columns.clock_hz,
      .tile_count = tile_count(columns),
      .sample_count = sample_count(columns),
      .matched_sample_count = walk.matched_sample_count,
      .profile_span_cycles = walk.profile_span_cycles,
      .profile_span_ms = cycles_to_ms(walk.profile_span_cycles, columns.clock_hz),
      .at_offset = query.at_offset,
      .groups = ordered_groups(walk, query, columns),
      .samples = listing(columns, std::move(walk.kept)),
  };
}

QueryReport query(const mosa_package::ProfileReport& report, const Query& query) {
  const ProfileColumnStore columns = columns_from_report(report, ActivityColumns::Omitted);
  return mosa_profile::query(columns.view(), query);
}

}  // namespace mosa_profile
