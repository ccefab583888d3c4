#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "column_walk.hpp"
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

// The sums of a group's work estimates over its whole samples.
struct WorkSums {
  double useful_cycles = 0.0;
  double physical_work_cycles = 0.0;
  std::uint64_t estimated_work_cycles = 0;
};

// Where the walk puts a group's next duration and the tile list it last counted: what every
// selected sample of a group updates, kept apart from the rest of the group's state.
struct GroupCursor {
  std::uint32_t* next_duration = nullptr;
  std::size_t last_tile_list = std::numeric_limits<std::size_t>::max();
};

// The rest of a group's running state: distinct tiles, busy intervals, (phase, epoch) pairs and
// the sums of the work estimates. Its sample count, work cycles, first and last offsets follow
// from its durations and busy intervals once the walk is over.
struct Accumulator {
  // The walk visits each tile list once, so a list not seen before is a new tile, unless physical
  // numbers repeat across lists: then a set counts them.
  std::size_t tile_count = 0;
  std::unique_ptr<detail::FlatSet64> repeated_tiles;
  detail::IntervalUnion busy;
  detail::DistinctIds phases;  // walk numbers of the (phase, epoch) pairs
  WorkSums work;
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

// The shortest duration that could still enter the kept candidates: 0 while fewer than `limit`
// are kept (or none is asked for). Most samples of a long profile are shorter and are told so by
// one comparison.
std::uint32_t listing_threshold(const std::vector<RankedCandidate>& kept,
                                std::size_t limit) noexcept {
  return kept.size() < limit || kept.empty() ? 0 : kept.front().duration;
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
// other groupings, 0 for a tile the filter keeps; per group the step and tile its key is built
// from (any of its samples gives the same key); how many groups there can be; and whether the
// groups' work sums may be added per step instead of per sample.
struct Plan {
  std::vector<StepFacts> steps;
  std::vector<std::uint32_t> tile_groups;
  std::vector<std::uint32_t> key_steps;
  std::vector<std::uint32_t> key_tiles;
  std::size_t group_count = 0;
  bool sums_by_step = false;
};

// Whether the estimates' sums come out the same in any order of addition, so that a step's
// estimate times its count of whole samples may stand for its samples' additions: every figure is
// a whole number and no sum over the profile's samples exceeds 2^53 in magnitude, so each partial
// sum is a whole number that a double holds exactly.
bool sums_exact_in_any_order(const std::vector<StepFacts>& steps, std::size_t sample_count) {
  constexpr double exact_limit = 9007199254740992.0;  // 2^53
  double largest = 0.0;
  for (const StepFacts& facts : steps) {
    if (!facts.estimated) continue;
    for (const double figure : {facts.work.useful, facts.work.physical}) {
      if (!std::isfinite(figure) || std::trunc(figure) != figure) return false;
      largest = std::max(largest, std::fabs(figure));
    }
  }
  if (largest >= exact_limit) return false;
  const auto bound = static_cast<std::uint64_t>(largest);
  return bound == 0 || sample_count <= (std::uint64_t{1} << 53) / bound;
}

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
    if (by_tile) {
      facts.group = 0;
    } else {
      const auto [group, added] = table.find_or_insert(detail::group_identity(query, 0, view));
      facts.group = static_cast<std::uint32_t>(group);
      if (added) plan.key_steps.push_back(static_cast<std::uint32_t>(step));
    }
    if (const std::optional<WorkEstimate> work = detail::useful_work(view.metadata)) {
      facts.estimated = true;
      facts.work = *work;
    }
  }
  plan.tile_groups.resize(tile_count(columns), unselected);
  for (std::size_t tile = 0; tile < plan.tile_groups.size(); ++tile) {
    const std::uint32_t physical = columns.tile_physical[tile];
    if (!tile_selected(query, physical)) continue;
    if (!by_tile) {
      plan.tile_groups[tile] = 0;
      continue;
    }
    const auto [group, added] = table.find_or_insert({.number = physical});
    plan.tile_groups[tile] = static_cast<std::uint32_t>(group);
    if (added) plan.key_tiles.push_back(physical);
  }
  plan.group_count = table.size();
  // A tile group's name is its tile's, whatever the step; a step group's name is its step's,
  // whatever the tile.
  plan.key_steps.resize(plan.group_count, 0);
  plan.key_tiles.resize(plan.group_count, 0);
  plan.sums_by_step = !by_tile && sums_exact_in_any_order(plan.steps, sample_count(columns));
  return plan;
}

// The most durations each group can gather: under GroupBy::Tile the samples of its tile lists,
// else the samples of its steps on the tiles the filter keeps, counted in one pass over the step
// column.
std::vector<std::size_t> group_capacities(const ProfileColumns& columns, const Plan& plan,
                                          bool by_tile) {
  std::vector<std::size_t> capacities(plan.group_count, 0);
  std::vector<std::size_t> step_samples(by_tile ? 0 : plan.steps.size(), 0);
  const std::uint32_t* const steps = columns.sample_step.data();
  for (std::size_t tile = 0; tile < plan.tile_groups.size(); ++tile) {
    if (plan.tile_groups[tile] == unselected) continue;
    const detail::TileSamples range = detail::samples_of_tile(columns, tile);
    if (by_tile) {
      capacities[plan.tile_groups[tile]] += range.last - range.first;
      continue;
    }
    for (std::size_t sample = range.first; sample < range.last; ++sample) {
      ++step_samples[steps[sample]];
    }
  }
  for (std::size_t step = 0; step < step_samples.size(); ++step) {
    const std::uint32_t group = plan.steps[step].group;
    if (group != unselected) capacities[group] += step_samples[step];
  }
  return capacities;
}

// What a group's whole lists of durations and intervals give, computed once the walk is over.
struct Measures {
  std::size_t sample_count = 0;
  std::uint64_t phase_cycles = 0;
  Interval extent;  // first offset and last end of the group's samples
  detail::OrderStatistics lengths;
};

// The measures of a group: called once the group can gain no sample.
Measures measure(Accumulator& group, std::span<std::uint32_t> durations,
                 std::vector<Interval>& scratch) {
  const std::uint64_t phase_cycles = group.busy.length(scratch);
  return {.sample_count = durations.size(),
          .phase_cycles = phase_cycles,
          .extent = group.busy.extent(),
          .lengths = detail::order_statistics(durations)};
}

// How many of a tile's intervals the walk stores before they join their group's busy intervals:
// 16 kB, which stay in the first-level cache.
constexpr std::size_t tile_interval_batch = 1024;

// What one pass over the samples gathers.
struct Walk {
  // Every group the plan numbered, made before the walk and never moved; each group's durations
  // in one array, at offsets that leave room for as many as it can gather.
  explicit Walk(const std::vector<std::size_t>& capacities)
      : durations(std::make_unique_for_overwrite<std::uint32_t[]>(
            std::accumulate(capacities.begin(), capacities.end(), std::size_t{0}))),
        first_durations(capacities.size()),
        cursors(capacities.size()),
        groups(capacities.size()),
        measures(capacities.size()),
        measured(capacities.size()) {
    std::uint32_t* next = durations.get();
    for (std::size_t group = 0; group < capacities.size(); ++group) {
      first_durations[group] = next;
      cursors[group].next_duration = next;
      next += capacities[group];
    }
  }

  std::uint64_t profile_span_cycles = 0;
  std::unique_ptr<std::uint32_t[]> durations;
  std::vector<std::uint32_t*> first_durations;  // where each group's durations begin
  std::vector<GroupCursor> cursors;
  std::vector<std::uint32_t*> marks;  // the cursors before a tile list
  std::vector<Accumulator> groups;
  // A group is measured as soon as it is complete: a tile group at the end of its tile, when no
  // other tile list with samples has its number, so that its durations are measured in cache; any
  // other group after the walk.
  std::vector<Measures> measures;
  std::vector<bool> measured;
  std::vector<RankedCandidate> kept;
  std::vector<Interval> scratch;  // working space shared by the groups' unions
  // Under GroupBy::Tile the intervals of the tile list being walked, tile_interval_batch of them
  // at a time.
  std::vector<Interval> tile_intervals;
  // The storage of the union measured last, emptied, for the next tile group to fill.
  detail::IntervalUnion spare_busy;

  std::span<std::uint32_t> durations_of(std::size_t group) const noexcept {
    return {first_durations[group], cursors[group].next_duration};
  }

  // Every selected sample left one duration.
  std::size_t matched_sample_count() const noexcept {
    std::size_t count = 0;
    for (std::size_t group = 0; group < cursors.size(); ++group)
      count += durations_of(group).size();
    return count;
  }

  const Measures& measures_of(std::size_t group) {
    if (!measured[group]) {
      measures[group] = measure(groups[group], durations_of(group), scratch);
      measured[group] = true;
      std::swap(spare_busy, groups[group].busy);
      spare_busy.clear();
      groups[group].busy = {};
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

// Counts physical tile `tile` for `group`, which has a sample on a tile list it has not seen.
void count_tile(Accumulator& group, bool tiles_repeat, std::uint32_t tile) {
  if (!tiles_repeat) {
    ++group.tile_count;
    return;
  }
  if (!group.repeated_tiles) group.repeated_tiles = std::make_unique<detail::FlatSet64>();
  group.repeated_tiles->insert(tile);
  group.tile_count = group.repeated_tiles->size();
}

// A trimmed sample did only part of its estimated work inside the time line, so its estimate does
// not count: only whole samples add to the sums.
[[gnu::always_inline]] inline void add_estimate(WorkSums& sums, const StepFacts& facts,
                                                std::uint32_t kept_duration) {
  sums.useful_cycles += facts.work.useful;
  sums.physical_work_cycles += facts.work.physical;
  sums.estimated_work_cycles += kept_duration;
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

// What a walk of step groups reads and updates per sample of a step, in one small record so that
// the records of a few thousand steps stay in the first-level cache: the step's group (or
// unselected), whether it carries a work estimate, and the hull of those of its samples' intervals
// that joined it ([0, 0) while none has).
struct StepTally {
  Interval hull;
  std::uint32_t group = unselected;
  std::uint32_t estimated = 0;  // 1 with a work estimate
};

// The whole samples of a step with a work estimate, when the plan adds the work sums per step.
struct WholeSamples {
  std::uint64_t count = 0;
  std::uint64_t cycles = 0;
};

// What a walk of step groups keeps per step.
struct StepTallies {
  std::vector<StepTally> tallies;
  std::vector<WholeSamples> whole;
};

StepTallies step_tallies(const Plan& plan) {
  StepTallies step_tallies{
      .tallies = std::vector<StepTally>(plan.steps.size()),
      .whole = std::vector<WholeSamples>(plan.sums_by_step ? plan.steps.size() : 0)};
  for (std::size_t step = 0; step < plan.steps.size(); ++step) {
    step_tallies.tallies[step].group = plan.steps[step].group;
    step_tallies.tallies[step].estimated = plan.steps[step].estimated ? 1U : 0U;
  }
  return step_tallies;
}

// One tile's samples, reading of each its two readings and its step number only, in order. Per
// selected sample: its duration stored at its group's cursor, its interval joined to its step's
// hull (or under GroupBy::Tile to the group's busy intervals), and its estimate added, per sample
// in walk order unless the plan adds them per step. Without `Extras` the query has neither
// at_offset nor a listing. Without `TileCheck` a step group's tile is not counted here: the caller
// counts it after the tile from the cursors that moved.
template <bool ByTile, TimeLine Line, bool SumsByStep, bool Extras, bool TileCheck>
void walk_tile(const WalkSetting& setting, std::size_t tile_list, std::uint32_t tile_group,
               Walk& walk, StepTallies& step_tallies) {
  const ProfileColumns& columns = setting.columns;
  const std::uint32_t* const starts = columns.sample_start_cycle.data();
  const std::uint32_t* const ends = columns.sample_end_cycle.data();
  const std::uint32_t* const steps = columns.sample_step.data();
  const StepFacts* const facts_of = setting.plan.steps.data();
  // Held in locals: the stores into the groups could alias anything reached through a reference.
  Accumulator* const groups = walk.groups.data();
  GroupCursor* const cursors = walk.cursors.data();
  StepTally* const tally_of = step_tallies.tallies.data();
  WholeSamples* const whole_of = step_tallies.whole.data();
  const LineOrigin line = setting.line;
  const bool at_offset_set = Extras && setting.query.at_offset.has_value();
  const std::uint64_t at_offset = setting.query.at_offset.value_or(0);
  const bool listed = Extras && setting.listed;
  const bool tiles_repeat = setting.tiles_repeat;
  const std::size_t sample_limit = setting.query.sample_limit;
  std::uint32_t threshold = listing_threshold(walk.kept, sample_limit);
  const std::uint32_t physical = columns.tile_physical[tile_list];
  const auto first = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list]);
  const auto last = static_cast<std::size_t>(columns.tile_sample_offsets[tile_list + 1]);
  detail::TimeLineWalk positions(line.shared_base, Line);
  std::uint64_t span = walk.profile_span_cycles;
  // The cursor of the last sample's group stays in a local while samples of that group follow
  // one another, rather than go through memory with every sample: under GroupBy::Tile the tile's
  // group for the whole loop, under the others a phase's steps, say.
  std::uint32_t held_group = ByTile ? tile_group : unselected;
  std::uint32_t* held_next = ByTile ? cursors[tile_group].next_duration : nullptr;
  // Under GroupBy::Tile the (phase, epoch) pair is inserted only when it changes, and the
  // intervals are stored in order, to reach the group's busy intervals together.
  std::uint32_t* const tile_first = ByTile ? walk.first_durations[tile_group] : nullptr;
  std::uint32_t last_phase = unselected;
  Interval* next_interval = walk.tile_intervals.data();
  Interval* const intervals_end = next_interval + walk.tile_intervals.size();
  WorkSums tile_sums = ByTile ? groups[tile_group].work : WorkSums{};
  for (std::size_t sample = first; sample < last; ++sample) {
    const std::uint32_t start = starts[sample];
    const std::uint32_t sample_duration = duration(start, ends[sample]);
    const Placement placement = place(line, positions.next(start), sample_duration);
    span = std::max(span, placement.end);
    if (placement.duration == 0) continue;
    const std::uint32_t step = steps[sample];
    if constexpr (ByTile) {
      if (facts_of[step].group == unselected) continue;
    } else {
      if (tally_of[step].group == unselected) continue;
    }
    if (at_offset_set && !detail::runs_at(at_offset, placement.offset, placement.duration)) {
      continue;
    }
    const bool whole = placement.duration == sample_duration;
    const Interval interval{.start = placement.offset,
                            .end = placement.offset + placement.duration};
    if constexpr (ByTile) {
      const StepFacts& facts = facts_of[step];
      Accumulator& group = groups[tile_group];
      *held_next++ = placement.duration;
      if (facts.estimated && whole) add_estimate(tile_sums, facts, placement.duration);
      if (facts.phase_number != last_phase) {
        last_phase = facts.phase_number;
        group.phases.insert(last_phase, static_cast<std::size_t>(held_next - tile_first));
      }
      *next_interval++ = interval;
      if (next_interval == intervals_end) {
        group.busy.add_all(walk.tile_intervals, walk.scratch);
        next_interval = walk.tile_intervals.data();
      }
    } else {
      StepTally& tally = tally_of[step];
      const std::uint32_t group = tally.group;
      GroupCursor& cursor = cursors[group];
      if (group != held_group) {
        if (held_group != unselected) cursors[held_group].next_duration = held_next;
        held_group = group;
        held_next = cursor.next_duration;
      }
      *held_next++ = placement.duration;
      if (TileCheck && cursor.last_tile_list != tile_list) {
        cursor.last_tile_list = tile_list;
        count_tile(groups[group], tiles_repeat, physical);
      }
      if (tally.estimated != 0 && whole) {
        if constexpr (SumsByStep) {
          ++whole_of[step].count;
          whole_of[step].cycles += placement.duration;
        } else {
          add_estimate(groups[group].work, facts_of[step], placement.duration);
        }
      }
      if (!joins_hull(tally.hull, interval)) groups[group].busy.add(interval, walk.scratch);
    }
    if (listed && placement.duration >= threshold) {
      offer(walk.kept, sample_limit,
            {.tile = physical,
             .step = step,
             .duration = placement.duration,
             .offset = placement.offset,
             .walk_index = sample});
      threshold = listing_threshold(walk.kept, sample_limit);
    }
  }
  if constexpr (ByTile) {
    groups[tile_group].work = tile_sums;
    groups[tile_group].busy.add_all(
        {walk.tile_intervals.data(),
         static_cast<std::size_t>(next_interval - walk.tile_intervals.data())},
        walk.scratch);
    if (held_next != cursors[tile_group].next_duration) {
      count_tile(groups[tile_group], tiles_repeat, physical);
    }
  }
  if (held_group != unselected) cursors[held_group].next_duration = held_next;
  walk.profile_span_cycles = span;
}

// After a walk of step groups, what each step gathered goes to its group: its hull to the busy
// intervals, its (phase, epoch) pair when it has a hull, and, when the plan adds the work sums per
// step, its estimate once per whole sample, as a product (exact: see sums_exact_in_any_order).
void add_step_tallies(const Plan& plan, const StepTallies& step_tallies, Walk& walk) {
  for (std::size_t step = 0; step < step_tallies.tallies.size(); ++step) {
    const Interval hull = step_tallies.tallies[step].hull;
    if (hull.end == 0) continue;
    const StepFacts& facts = plan.steps[step];
    Accumulator& group = walk.groups[facts.group];
    group.phases.insert(facts.phase_number, walk.durations_of(facts.group).size());
    group.busy.add(hull, walk.scratch);
    if (plan.sums_by_step && facts.estimated && step_tallies.whole[step].count > 0) {
      const auto count = static_cast<double>(step_tallies.whole[step].count);
      group.work.useful_cycles += facts.work.useful * count;
      group.work.physical_work_cycles += facts.work.physical * count;
      group.work.estimated_work_cycles += step_tallies.whole[step].cycles;
    }
  }
}

// Under GroupBy::Tile the walk of a tile is compiled with every call inlined: as calls, the
// (phase, epoch) pair's insertion and the busy intervals' additions would cost as much as their
// bodies.
template <TimeLine Line, bool Extras>
[[gnu::flatten]] void walk_tile_group(const WalkSetting& setting, std::size_t tile_list,
                                      std::uint32_t tile_group, Walk& walk, StepTallies& tallies) {
  walk_tile<true, Line, false, Extras, true>(setting, tile_list, tile_group, walk, tallies);
}

// Whether a tile list holds at least as many samples as there are groups: then a look at every
// group's cursor after the tile costs less than a look per sample at the tile its group last saw.
bool few_groups(const Plan& plan, const ProfileColumns& columns, std::size_t tile_list) noexcept {
  return plan.group_count <=
         columns.tile_sample_offsets[tile_list + 1] - columns.tile_sample_offsets[tile_list];
}

void mark_cursors(Walk& walk) {
  walk.marks.resize(walk.cursors.size());
  for (std::size_t group = 0; group < walk.cursors.size(); ++group) {
    walk.marks[group] = walk.cursors[group].next_duration;
  }
}

// A step group whose cursor moved since mark_cursors gained a sample on this tile list.
void count_tile_of_moved_cursors(const WalkSetting& setting, std::size_t tile_list, Walk& walk) {
  const std::uint32_t physical = setting.columns.tile_physical[tile_list];
  for (std::size_t group = 0; group < walk.cursors.size(); ++group) {
    GroupCursor& cursor = walk.cursors[group];
    if (cursor.next_duration == walk.marks[group]) continue;
    cursor.last_tile_list = tile_list;
    count_tile(walk.groups[group], setting.tiles_repeat, physical);
  }
}

// The walk over every tile. Under GroupBy::Tile a group counts the (phase, epoch) pair of each
// sample as it comes, and is measured as soon as its tile is walked. Under the other groupings a
// step keeps the hull of those of its samples' intervals that joined it: the samples of one step
// on all tiles mostly overlap, so that most intervals join their step's hull, which is one
// interval, and never reach the group's busy intervals, which take an interval apart from the
// hull as it comes and each hull after the walk; a group's pairs are then those of its steps with
// a hull.
template <bool ByTile, TimeLine Line, bool SumsByStep, bool Extras>
void walk_tiles(const WalkSetting& setting, Walk& walk) {
  StepTallies tallies = ByTile ? StepTallies{} : step_tallies(setting.plan);
  if constexpr (ByTile) walk.tile_intervals.resize(tile_interval_batch);
  for (std::size_t tile_list = 0; tile_list < tile_count(setting.columns); ++tile_list) {
    const std::uint32_t tile_group = setting.plan.tile_groups[tile_list];
    if (tile_group == unselected) {
      walk.profile_span_cycles =
          std::max(walk.profile_span_cycles, span_of_tile<Line>(setting, tile_list));
      continue;
    }
    // A tile group without samples yet has no busy intervals: it takes the spare storage.
    if (ByTile && walk.durations_of(tile_group).empty()) {
      std::swap(walk.groups[tile_group].busy, walk.spare_busy);
    }
    if constexpr (ByTile) {
      walk_tile_group<Line, Extras>(setting, tile_list, tile_group, walk, tallies);
    } else if (!few_groups(setting.plan, setting.columns, tile_list)) {
      walk_tile<ByTile, Line, SumsByStep, Extras, true>(setting, tile_list, tile_group, walk,
                                                        tallies);
    } else {
      mark_cursors(walk);
      walk_tile<ByTile, Line, SumsByStep, Extras, false>(setting, tile_list, tile_group, walk,
                                                         tallies);
      count_tile_of_moved_cursors(setting, tile_list, walk);
    }
    // Without repeated tiles only this list gives a tile group samples: empty lists may share its
    // number.
    if (ByTile && !setting.tiles_repeat && !walk.durations_of(tile_group).empty()) {
      walk.measures_of(tile_group);
    }
  }
  if constexpr (!ByTile) add_step_tallies(setting.plan, tallies, walk);
}

template <TimeLine Line, bool Extras>
void walk_tiles_on(const WalkSetting& setting, Walk& walk) {
  if (setting.query.group_by == GroupBy::Tile) {
    walk_tiles<true, Line, false, Extras>(setting, walk);
  } else if (setting.plan.sums_by_step) {
    walk_tiles<false, Line, true, Extras>(setting, walk);
  } else {
    walk_tiles<false, Line, false, Extras>(setting, walk);
  }
}

template <TimeLine Line>
void walk_tiles_on(const WalkSetting& setting, Walk& walk) {
  if (setting.listed || setting.query.at_offset) {
    walk_tiles_on<Line, true>(setting, walk);
  } else {
    walk_tiles_on<Line, false>(setting, walk);
  }
}

// One pass over the samples of every tile, the grouping, the time line and where the work sums
// are added fixed at compile time.
Walk walk_samples(const ProfileColumns& columns, const Query& query, const Plan& plan) {
  const WalkSetting setting{.columns = columns,
                            .query = query,
                            .plan = plan,
                            .line = line_origin(columns, query),
                            .tiles_repeat = physical_tiles_repeat(columns),
                            .listed = query.sample_limit > 0};
  Walk walk(group_capacities(columns, plan, query.group_by == GroupBy::Tile));
  if (query.time_line == TimeLine::Unwrapped) {
    walk_tiles_on<TimeLine::Unwrapped>(setting, walk);
  } else {
    walk_tiles_on<TimeLine::Modular>(setting, walk);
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
  const std::uint64_t work_cycles = measures.lengths.sum;
  const std::size_t sample_count = measures.sample_count;
  const auto work = static_cast<double>(work_cycles);
  const auto phase = static_cast<double>(phase_cycles);
  return {
      .name = std::move(key.name),
      .dimensions = std::move(key.dimensions),
      .sample_count = sample_count,
      .tile_count = group.tile_count,
      .phase_count = group.phases.size(),
      .phase_cycles = phase_cycles,
      .phase_ms = cycles_to_ms(phase_cycles, clock_hz),
      .work_cycles = work_cycles,
      .average_active_tiles = phase_cycles > 0 ? work / phase : 0.0,
      .useful_cycles = group.work.useful_cycles,
      .estimated_work_cycles = group.work.estimated_work_cycles,
      .useful_utilization = ratio_if(group.work.estimated_work_cycles > 0, group.work.useful_cycles,
                                     static_cast<double>(group.work.estimated_work_cycles)),
      .work_lane_occupancy = ratio_if(group.work.physical_work_cycles > 0.0,
                                      group.work.useful_cycles, group.work.physical_work_cycles),
      .device_useful_utilization =
          ratio_if(group.work.estimated_work_cycles > 0 && phase_cycles > 0,
                   group.work.useful_cycles, phase * static_cast<double>(profile_tiles)),
      .mean_cycles = sample_count > 0 ? work / static_cast<double>(sample_count) : 0.0,
      .p50_cycles = measures.lengths.median,
      .p95_cycles = measures.lengths.p95,
      .maximum_cycles = measures.lengths.maximum,
      .first_offset = measures.extent.start,
      .last_offset = measures.extent.end,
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

std::uint64_t sort_key(SortBy sort_by, const Measures& measures) {
  switch (sort_by) {
    case SortBy::PhaseCycles:
      return measures.phase_cycles;
    case SortBy::WorkCycles:
      return measures.lengths.sum;
    case SortBy::MaximumCycles:
      return measures.lengths.maximum;
    case SortBy::Samples:
      return measures.sample_count;
    case SortBy::Name:
      break;
  }
  return 0;
}

// Summaries in compare_groups order, cut to the query's limit. Names are unique, so that order is
// total. Groups are ordered by compact records, so a query of millions of groups sorts in cache;
// a name is written out only when two records tie on all the rest. Each group's lists are released
// as soon as they are measured, and each kept summary is built once, in its final place.
std::vector<GroupSummary> ordered_groups(Walk& walk, const Query& query, const Plan& plan,
                                         const ProfileColumns& columns) {
  const std::size_t count = walk.groups.size();
  const auto name_of = [&plan, &query, &columns](std::size_t group, detail::NameBuffer& buffer) {
    return detail::group_name(query, plan.key_tiles[group],
                              detail::StepView(columns, plan.key_steps[group]), buffer);
  };
  std::vector<SortRecord> records;
  records.reserve(count);
  // The name decides alone under SortBy::Name, so the other two fields stay 0 there.
  const bool by_name = query.sort_by == SortBy::Name;
  detail::NameBuffer buffer;
  for (std::size_t i = 0; i < count; ++i) {
    const Measures& measures = walk.measures_of(i);
    if (measures.sample_count == 0) continue;
    records.push_back({.reversed_key = by_name ? 0 : ~sort_key(query.sort_by, measures),
                       .first_offset = by_name ? 0 : measures.extent.start,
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
    ordered[place_of[group]] =
        summary(walk.groups[group], walk.measures[group],
                detail::group_key(query, plan.key_tiles[group],
                                  detail::StepView(columns, plan.key_steps[group])),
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
      .matched_sample_count = walk.matched_sample_count(),
      .profile_span_cycles = walk.profile_span_cycles,
      .profile_span_ms = cycles_to_ms(walk.profile_span_cycles, columns.clock_hz),
      .at_offset = query.at_offset,
      .groups = ordered_groups(walk, query, plan, columns),
      .samples = listing(columns, std::move(walk.kept)),
  };
}

QueryReport query(const mosa_package::ProfileReport& report, const Query& query) {
  const ProfileColumnStore columns = columns_from_report(report, ActivityColumns::Omitted);
  return mosa_profile::query(columns.view(), query);
}

}  // namespace mosa_profile
