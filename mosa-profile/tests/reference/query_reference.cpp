#include "query_reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "distinct_ids.hpp"
#include "flat_set.hpp"
#include "group_identity.hpp"
#include "group_table.hpp"
#include "interval_union.hpp"
#include "order_statistics.hpp"
#include "saturating.hpp"
#include "time_line_walk.hpp"

namespace mosa_profile::reference {
namespace {

// The group identity and name of a record sample, as the record walk computed them.
template <GroupBy G>
detail::GroupIdentity identity_of(std::string_view metadata_key, std::uint32_t tile,
                                  const mosa_package::CycleSample& sample) noexcept {
  const mosa_package::ProfileStep& step = sample.step;
  if constexpr (G == GroupBy::Kind) {
    return {.text = kind_name(sample)};
  } else if constexpr (G == GroupBy::Kernel) {
    return {.text = step.kernel.empty() ? detail::no_kernel : std::string_view(step.kernel)};
  } else if constexpr (G == GroupBy::Operation) {
    return {.text = step.operation};
  } else if constexpr (G == GroupBy::Phase) {
    return {.number = (std::uint64_t{step.phase} << 32U) | step.epoch};
  } else if constexpr (G == GroupBy::Tile) {
    return {.number = tile};
  } else {
    const mosa_package::ProfileMetadata* entry = nullptr;
    for (const auto& candidate : step.metadata) {
      if (candidate.name == metadata_key) {
        entry = &candidate;
        break;
      }
    }
    return {.text = entry == nullptr ? detail::missing_value : std::string_view(entry->value)};
  }
}

// One shared base for every tile and at most one crop, so skew between tiles stays as it is.
struct LineOrigin {
  std::uint32_t shared_base = 0;
  std::uint64_t crop = 0;
};

// A sample's place on the time line: [offset, end), end - offset cycles long.
struct Placement {
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::uint32_t duration = 0;
};

LineOrigin line_origin(const mosa_package::ProfileReport& report, const Query& query) {
  const std::uint32_t shared_base = cycle_origin(report);
  return {.shared_base = shared_base,
          .crop = query.shared_clock ? 0 : initial_sample_entry_span(report, shared_base)};
}

// Both ends move back by the crop and stop at 0, so a sample ending at or before the crop point
// keeps no length and one straddling it keeps its part after it. `length` is the sample's
// duration.
inline Placement place(const LineOrigin& line, std::uint64_t raw_offset, std::uint32_t length) {
  // The common case: a sample that starts at or after the crop point keeps its whole length.
  if (raw_offset >= line.crop && raw_offset <= std::numeric_limits<std::uint64_t>::max() - length) {
    const std::uint64_t offset = raw_offset - line.crop;
    return {.offset = offset, .end = offset + length, .duration = length};
  }
  const std::uint64_t raw_end = detail::saturating_sum(raw_offset, length);
  const std::uint64_t offset = detail::floored_difference(raw_offset, line.crop);
  const std::uint64_t end = detail::floored_difference(raw_end, line.crop);
  // The crop only shortens a sample, so the length fits 32 bits; the clamp only states it.
  const std::uint64_t kept = std::min<std::uint64_t>(detail::floored_difference(end, offset),
                                                     std::numeric_limits<std::uint32_t>::max());
  return {.offset = offset, .end = end, .duration = static_cast<std::uint32_t>(kept)};
}

// The running state of one group during the walk: counts, sums, the durations and the coalesced
// busy intervals. The group's key is built from its first sample once the walk is over.
struct Accumulator {
  const mosa_package::CycleSample* first_sample = nullptr;
  std::uint32_t first_tile = 0;      // physical tile of the first sample
  std::uint32_t first_duration = 0;  // held inline: most groups of a many-group query have one
  std::size_t sample_count = 0;
  std::vector<std::uint32_t> durations;  // every duration, once there are two
  detail::IntervalUnion busy;
  // The walk visits each tile list once, so a list not seen before is a new tile, unless physical
  // numbers repeat across lists: then a set counts them.
  std::size_t last_tile_list = std::numeric_limits<std::size_t>::max();
  std::size_t tile_count = 0;
  std::unique_ptr<detail::FlatSet64> repeated_tiles;
  detail::DistinctIds phases;  // walk numbers of the (phase, epoch) pairs
  std::uint64_t work_cycles = 0;
  double useful_cycles = 0.0;
  double physical_work_cycles = 0.0;
  std::uint64_t estimated_work_cycles = 0;
  std::uint64_t first_offset = 0;
  std::uint64_t last_offset = 0;
};

// The groups of a walk in chunks of fixed size: a query of millions of groups never moves or
// copies one, and allocates no more than it holds, but for the last chunk.
class GroupList {
 public:
  std::size_t size() const noexcept { return size_; }

  Accumulator& operator[](std::size_t position) noexcept {
    return chunks_[position / chunk_size][position % chunk_size];
  }

  void push_back(Accumulator&& group) {
    if (size_ % chunk_size == 0) chunks_.push_back(std::make_unique<Accumulator[]>(chunk_size));
    (*this)[size_++] = std::move(group);
  }

 private:
  static constexpr std::size_t chunk_size = 256;
  std::vector<std::unique_ptr<Accumulator[]>> chunks_;
  std::size_t size_ = 0;
};

// A listing candidate with its position in the walk, the last tie-break of the listing order.
struct RankedCandidate {
  Candidate candidate;
  std::size_t walk_index = 0;
};

// Listing order: longer first, then smaller tile, then smaller offset, then earlier in the walk.
bool listed_before(const RankedCandidate& left, const RankedCandidate& right) {
  const Candidate& l = left.candidate;
  const Candidate& r = right.candidate;
  if (l.duration != r.duration) return l.duration > r.duration;
  if (l.tile != r.tile) return l.tile < r.tile;
  if (l.offset != r.offset) return l.offset < r.offset;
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
  return kept.size() < limit || duration >= kept.front().candidate.duration;
}

std::vector<SampleRecord> listing(std::vector<RankedCandidate> kept) {
  std::sort_heap(kept.begin(), kept.end(), listed_before);
  std::vector<SampleRecord> records;
  records.reserve(kept.size());
  for (const RankedCandidate& ranked : kept) records.push_back(sample_record(ranked.candidate));
  return records;
}

// What one pass over the samples gathers.
struct Walk {
  std::size_t sample_count = 0;
  std::size_t matched_sample_count = 0;
  std::uint64_t profile_span_cycles = 0;
  GroupList groups;
  std::vector<RankedCandidate> kept;
  std::vector<Interval> scratch;  // working space shared by the groups' unions
};

bool has_filter(const Query& query) {
  return query.kind || query.kernel || query.operation_contains || !query.tiles.empty() ||
         !query.phases.empty() || !query.metadata.empty() || query.at_offset;
}

// Whether two tile lists that hold samples name the same physical tile.
bool physical_tiles_repeat(const mosa_package::ProfileReport& report) {
  std::vector<std::uint32_t> tiles;
  tiles.reserve(report.tiles.size());
  for (const mosa_package::TileProfile& tile : report.tiles) {
    if (!tile.samples.empty()) tiles.push_back(tile.physical_tile);
  }
  std::sort(tiles.begin(), tiles.end());
  return std::adjacent_find(tiles.begin(), tiles.end()) != tiles.end();
}

// Where a sample is counted from: its tile list, physical tile and the walk number of its
// (phase, epoch) pair.
struct SampleSource {
  std::size_t tile_list = 0;
  std::uint32_t tile = 0;
  std::uint32_t phase_number = 0;
};

// Inlined into each walk: called once per sample, its call would cost as much as a good part of
// its body.
[[gnu::always_inline]] inline void add_sample(Accumulator& group, std::vector<Interval>& scratch,
                                              bool tiles_repeat, const SampleSource& source,
                                              const mosa_package::CycleSample& sample,
                                              std::uint32_t sample_duration,
                                              const Placement& placement) {
  const std::uint64_t end = placement.offset + placement.duration;
  if (++group.sample_count == 1) {
    group.first_duration = placement.duration;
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
  group.phases.insert(source.phase_number, group.sample_count);
  group.busy.add({.start = placement.offset, .end = end}, scratch);
  group.work_cycles += placement.duration;
  // A trimmed sample did only part of its estimated work inside the time line, so its estimate
  // does not count.
  if (placement.duration == sample_duration && !sample.step.metadata.empty()) {
    if (const std::optional<WorkEstimate> work = useful_work(sample)) {
      group.useful_cycles += work->useful;
      group.physical_work_cycles += work->physical;
      group.estimated_work_cycles += placement.duration;
    }
  }
  group.first_offset = std::min(group.first_offset, placement.offset);
  group.last_offset = std::max(group.last_offset, end);
}

// One pass over every sample, the grouping fixed at compile time so that each sample's group
// identity is computed inline.
template <GroupBy G>
Walk walk_samples(const mosa_package::ProfileReport& report, const Query& query) {
  const LineOrigin line = line_origin(report, query);
  const bool filtered = has_filter(query);
  const bool listed = query.sample_limit > 0;
  const bool tiles_repeat = physical_tiles_repeat(report);
  const std::string_view metadata_key =
      query.metadata_key ? std::string_view(*query.metadata_key) : std::string_view();
  Walk walk;
  detail::GroupTable table;
  detail::KeyNumbers phase_numbers;
  for (std::size_t tile_list = 0; tile_list < report.tiles.size(); ++tile_list) {
    const mosa_package::TileProfile& tile = report.tiles[tile_list];
    detail::TimeLineWalk positions(line.shared_base, query.time_line);
    for (const mosa_package::CycleSample& sample : tile.samples) {
      const std::size_t walk_index = walk.sample_count++;
      const std::uint32_t sample_duration = duration(sample);
      const Placement placement = place(line, positions.next(sample.start_cycle), sample_duration);
      walk.profile_span_cycles = std::max(walk.profile_span_cycles, placement.end);
      if (placement.duration == 0) continue;
      if (filtered &&
          !matches_query(query, tile.physical_tile, sample, placement.offset, placement.duration)) {
        continue;
      }
      ++walk.matched_sample_count;
      const auto [position, inserted] =
          table.find_or_insert(identity_of<G>(metadata_key, tile.physical_tile, sample));
      if (inserted) {
        walk.groups.push_back({.first_sample = &sample,
                               .first_tile = tile.physical_tile,
                               .first_offset = placement.offset});
      }
      const SampleSource source{.tile_list = tile_list,
                                .tile = tile.physical_tile,
                                .phase_number = phase_numbers.number(
                                    std::uint64_t{sample.step.phase} << 32 | sample.step.epoch)};
      add_sample(walk.groups[position], walk.scratch, tiles_repeat, source, sample, sample_duration,
                 placement);
      if (listed && may_be_kept(walk.kept, query.sample_limit, placement.duration)) {
        offer(walk.kept, query.sample_limit,
              {.candidate = {.tile = tile.physical_tile,
                             .offset = placement.offset,
                             .duration = placement.duration,
                             .sample = &sample},
               .walk_index = walk_index});
      }
    }
  }
  return walk;
}

Walk walk_samples(const mosa_package::ProfileReport& report, const Query& query) {
  switch (query.group_by) {
    case GroupBy::Kind:
      return walk_samples<GroupBy::Kind>(report, query);
    case GroupBy::Kernel:
      return walk_samples<GroupBy::Kernel>(report, query);
    case GroupBy::Operation:
      return walk_samples<GroupBy::Operation>(report, query);
    case GroupBy::Phase:
      return walk_samples<GroupBy::Phase>(report, query);
    case GroupBy::Tile:
      return walk_samples<GroupBy::Tile>(report, query);
    case GroupBy::Metadata:
      return walk_samples<GroupBy::Metadata>(report, query);
  }
  return walk_samples<GroupBy::Kernel>(report, query);
}

// A ratio of sums that overflowed to infinity would read as infinite or NaN: it is absent instead.
std::optional<double> ratio_if(bool defined, double numerator, double denominator) {
  if (!defined || !std::isfinite(numerator) || !std::isfinite(denominator)) return std::nullopt;
  return numerator / denominator;
}

// What a group's whole lists of durations and intervals give, computed once the walk is over.
struct Measures {
  std::uint64_t phase_cycles = 0;
  detail::OrderStatistics lengths;
};

Measures measure(Accumulator& group, std::vector<Interval>& scratch) {
  std::span<std::uint32_t> durations =
      group.sample_count == 1 ? std::span(&group.first_duration, 1) : std::span(group.durations);
  return {.phase_cycles = group.busy.length(scratch),
          .lengths = detail::order_statistics(durations)};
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
                                         const mosa_package::ProfileReport& report) {
  const std::size_t count = walk.groups.size();
  const auto name_of = [&walk, &query](std::size_t group) {
    const Accumulator& accumulated = walk.groups[group];
    return group_key(query, accumulated.first_tile, *accumulated.first_sample).name;
  };
  std::vector<Measures> measures;
  std::vector<SortRecord> records;
  measures.reserve(count);
  records.reserve(count);
  // The name decides alone under SortBy::Name, so the other two fields stay 0 there.
  const bool by_name = query.sort_by == SortBy::Name;
  for (std::size_t i = 0; i < count; ++i) {
    Accumulator& group = walk.groups[i];
    measures.push_back(measure(group, walk.scratch));
    group.durations = {};
    group.busy = {};
    records.push_back({.reversed_key = by_name ? 0 : ~sort_key(query.sort_by, group, measures[i]),
                       .first_offset = by_name ? 0 : group.first_offset,
                       .name_prefix = name_prefix(name_of(i)),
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
              return name_of(left.group) < name_of(right.group);
            });
  // Each kept group's summary goes straight to its place, the groups read in walk order: with
  // millions of groups, scattered stores cost far less than scattered loads.
  const std::size_t kept = query.limit ? std::min(*query.limit, count) : count;
  constexpr std::size_t not_kept = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> place_of(count, not_kept);
  for (std::size_t i = 0; i < kept; ++i) place_of[records[i].group] = i;
  records = {};
  std::vector<GroupSummary> ordered(kept);
  for (std::size_t group = 0; group < count; ++group) {
    if (place_of[group] == not_kept) continue;
    const Accumulator& accumulated = walk.groups[group];
    ordered[place_of[group]] =
        summary(accumulated, measures[group],
                group_key(query, accumulated.first_tile, *accumulated.first_sample),
                report.clock_hz, report.tiles.size());
  }
  return ordered;
}

}  // namespace

QueryReport query(const mosa_package::ProfileReport& report, const Query& query) {
  Walk walk = walk_samples(report, query);
  return {
      .clock_hz = report.clock_hz,
      .tile_count = report.tiles.size(),
      .sample_count = walk.sample_count,
      .matched_sample_count = walk.matched_sample_count,
      .profile_span_cycles = walk.profile_span_cycles,
      .profile_span_ms = cycles_to_ms(walk.profile_span_cycles, report.clock_hz),
      .at_offset = query.at_offset,
      .groups = ordered_groups(walk, query, report),
      .samples = listing(std::move(walk.kept)),
  };
}

}  // namespace mosa_profile::reference
