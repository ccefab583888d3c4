/*
 * Decides which profile samples a query selects, and how each selected sample is grouped, named
 * and turned into an owning record. Each step is read through a StepView. `step_selected` applies
 * the query's step filters, the grouping functions derive identity, display name and key from
 * `group_by`, and `sample_record` copies the step's fields. `matches_query` tests one sample,
 * checking the tile, then the offset, then the step. `select_samples` builds a per-step selection
 * mask once, then walks each selected tile's placed samples on the query's time line. It keeps
 * those whose placement has a nonzero duration and that run at the query offset.
 */
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/query_selection.hpp>

#include "column_walk.hpp"
#include "group_identity.hpp"
#include "line_placement.hpp"

namespace mosa_profile {
namespace {

// A filter without a value matches on the name alone.
bool satisfies(const MetadataFilter& filter, const detail::MetadataView& metadata,
               std::size_t entry) {
  return metadata.name(entry) == filter.name &&
         (!filter.value || metadata.value(entry) == *filter.value);
}

bool satisfies_all(const std::vector<MetadataFilter>& filters,
                   const detail::MetadataView& metadata) {
  // Each filter needs at least one matching entry, and one entry may satisfy several filters. With
  // no filters, `all_of` returns true, so any step passes.
  return std::all_of(filters.begin(), filters.end(), [&metadata](const MetadataFilter& filter) {
    for (std::size_t entry = 0; entry < metadata.size(); ++entry) {
      if (satisfies(filter, metadata, entry)) return true;
    }
    return false;
  });
}

std::string_view metadata_key_of(const Query& query) {
  // An absent key gives an empty view rather than failing.
  return query.metadata_key ? std::string_view(*query.metadata_key) : std::string_view();
}

// The value of the first entry named `key`, "(missing)" without one.
std::string_view first_value(const detail::MetadataView& metadata, std::string_view key) {
  const std::size_t entry = metadata.first_named(key);
  // `first_named` signals no match by returning `size()`.
  return entry == metadata.size() ? detail::missing_value : metadata.value(entry);
}

}  // namespace

namespace detail {

// Every criterion the query sets must hold, and unset ones do not restrict. The cheap field checks
// run before the metadata scan.
bool step_selected(const Query& query, const StepView& step) noexcept {
  if (query.kind && *query.kind != kind_of(step.kind)) return false;
  if (query.kernel && *query.kernel != step.kernel) return false;
  if (query.operation_contains &&
      step.operation.find(*query.operation_contains) == std::string_view::npos) {
    return false;
  }
  // An empty phase set means no phase restriction.
  if (!query.phases.empty() && !query.phases.contains(step.phase)) return false;
  return satisfies_all(query.metadata, step.metadata);
}

// Text-based groupings fill `text`, while phase and tile fill `number`.
GroupIdentity group_identity(const Query& query, std::uint32_t tile,
                             const StepView& step) noexcept {
  switch (query.group_by) {
    case GroupBy::Kind:
      return {.text = kind_name(kind_of(step.kind))};
    case GroupBy::Kernel:
      // Steps without a kernel all share the `no_kernel` group instead of an empty name.
      return {.text = step.kernel.empty() ? no_kernel : step.kernel};
    case GroupBy::Operation:
      return {.text = step.operation};
    case GroupBy::Phase:
      // The phase goes in the upper 32 bits and the epoch in the lower. For example, phase 3 and
      // epoch 5 give 12884901888 + 5 = 12884901893.
      return {.number = (std::uint64_t{step.phase} << 32U) | step.epoch};
    case GroupBy::Tile:
      return {.number = tile};
    case GroupBy::Metadata:
      return {.text = first_value(step.metadata, metadata_key_of(query))};
  }
  // Reached only for a `group_by` value outside the listed enumerators; it yields an empty
  // identity.
  return {};
}

// For Phase and Tile, the returned view points into `buffer`, so it is valid only while the
// caller's buffer lives unchanged. The other groupings return views of step data or constants.
std::string_view group_name(const Query& query, std::uint32_t tile, const StepView& step,
                            NameBuffer& buffer) noexcept {
  // Every number fits the buffer: "phase " and "/" with two 10-digit numbers take 27 bytes.
  const auto write = [](char* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
  };
  const auto write_number = [&buffer](char* at, std::uint32_t number) {
    // `to_chars` is bounded by the buffer end. Phase 12 and epoch 7 write "phase 12/7".
    return std::to_chars(at, buffer.data() + buffer.size(), number).ptr;
  };
  char* end = buffer.data();
  switch (query.group_by) {
    case GroupBy::Phase:
      end = write_number(write(end, "phase "), step.phase);
      end = write_number(write(end, "/"), step.epoch);
      break;
    case GroupBy::Tile:
      end = write_number(write(end, "tile "), tile);
      break;
    case GroupBy::Kind:
    case GroupBy::Kernel:
    case GroupBy::Operation:
    case GroupBy::Metadata:
      return group_identity(query, tile, step).text;
  }
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

// Copies the name into an owned string before the local buffer goes out of scope, then adds the
// dimensions each grouping exposes.
GroupKey group_key(const Query& query, std::uint32_t tile, const StepView& step) {
  NameBuffer buffer;
  std::string name(group_name(query, tile, step, buffer));
  switch (query.group_by) {
    case GroupBy::Kind:
    case GroupBy::Kernel:
    case GroupBy::Operation:
      return {.name = std::move(name)};
    case GroupBy::Phase:
      return {.name = std::move(name),
              .dimensions = {{"phase", std::to_string(step.phase)},
                             {"epoch", std::to_string(step.epoch)}}};
    case GroupBy::Tile:
      return {.name = std::move(name), .dimensions = {{"physicalTile", std::to_string(tile)}}};
    case GroupBy::Metadata: {
      // The copy is taken before `name` is moved into the key.
      std::string value = name;
      return {.name = std::move(name),
              .dimensions = {{"metadataKey", std::string(metadata_key_of(query))},
                             {"metadataValue", std::move(value)}}};
    }
  }
  return {};
}

// Builds a self-contained record, copying every metadata entry in the step's order.
SampleRecord sample_record(std::uint32_t tile, std::uint64_t offset, std::uint32_t duration,
                           const StepView& step) {
  SampleRecord record{
      .physical_tile = tile,
      .offset = offset,
      .duration = duration,
      .phase = step.phase,
      .epoch = step.epoch,
      .kind = std::string(kind_name(kind_of(step.kind))),
      .operation = std::string(step.operation),
      .kernel = std::string(step.kernel),
  };
  record.metadata.reserve(step.metadata.size());
  for (std::size_t entry = 0; entry < step.metadata.size(); ++entry) {
    record.metadata.push_back({.name = std::string(step.metadata.name(entry)),
                               .value = std::string(step.metadata.value(entry))});
  }
  return record;
}

}  // namespace detail

bool matches_query(const Query& query, std::uint32_t tile, const mosa_package::CycleSample& sample,
                   std::uint64_t offset, std::uint32_t sample_duration) noexcept {
  if (!detail::tile_selected(query, tile)) return false;
  // Uses the sample's raw offset and duration, whereas `select_samples` tests the placed ones.
  if (query.at_offset && !detail::runs_at(*query.at_offset, offset, sample_duration)) return false;
  return detail::step_selected(query, detail::StepView(sample.step));
}

GroupKey group_key(const Query& query, std::uint32_t tile,
                   const mosa_package::CycleSample& sample) {
  return detail::group_key(query, tile, detail::StepView(sample.step));
}

SampleRecord sample_record(Candidate candidate) {
  return detail::sample_record(candidate.tile, candidate.offset, candidate.duration,
                               detail::StepView(candidate.sample->step));
}

QuerySelection select_samples(const mosa_package::ProfileColumns& columns, const Query& query) {
  const detail::LineOrigin line = detail::line_origin(columns, query);
  // One byte per step, computed once, so samples that share a step do not rerun the filters.
  std::vector<std::uint8_t> step_selected(columns.step_kind.size());
  for (std::size_t step = 0; step < step_selected.size(); ++step) {
    step_selected[step] = detail::step_selected(query, detail::StepView(columns, step)) ? 1 : 0;
  }
  QuerySelection selection{.time_origin = line.shared_base, .crop = line.crop};
  for (std::size_t tile = 0; tile < mosa_package::tile_count(columns); ++tile) {
    // The tile filter sees the physical tile id, but the candidate stores the column tile index.
    if (!detail::tile_selected(query, columns.tile_physical[tile])) continue;
    detail::for_each_placed_sample(
        columns, detail::samples_of_tile(columns, tile), line.shared_base, query.time_line,
        [&](std::uint32_t step) { return step_selected[step] != 0; },
        [&](std::size_t sample, std::uint64_t position) {
          // Maps the sample's raw cycle duration and its position onto the query line.
          const detail::Placement placement = detail::place(
              line, position,
              duration(columns.sample_start_cycle[sample], columns.sample_end_cycle[sample]));
          // Samples whose placement leaves no duration are dropped before the offset test.
          if (placement.duration == 0) return;
          if (query.at_offset &&
              !detail::runs_at(*query.at_offset, placement.offset, placement.duration)) {
            return;
          }
          selection.samples.push_back({.tile = tile,
                                       .sample = sample,
                                       .position = position,
                                       .offset = placement.offset,
                                       .end = placement.end});
        });
  }
  return selection;
}

}  // namespace mosa_profile
