#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include <mosa_profile/query_selection.hpp>

#include "group_identity.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace {

bool satisfies(const MetadataFilter& filter, const mosa_package::ProfileMetadata& entry) {
  return entry.name == filter.name && (!filter.value || entry.value == *filter.value);
}

bool satisfies_all(const std::vector<MetadataFilter>& filters,
                   const std::vector<mosa_package::ProfileMetadata>& metadata) {
  return std::all_of(filters.begin(), filters.end(), [&metadata](const MetadataFilter& filter) {
    return std::any_of(metadata.begin(), metadata.end(),
                       [&filter](const auto& entry) { return satisfies(filter, entry); });
  });
}

// Half-open: the sample runs at its start, not at its end.
bool runs_at(std::uint64_t at_offset, std::uint64_t offset, std::uint32_t sample_duration) {
  return offset <= at_offset && at_offset < detail::saturating_sum(offset, sample_duration);
}

std::string_view metadata_key_of(const Query& query) {
  return query.metadata_key ? std::string_view(*query.metadata_key) : std::string_view();
}

}  // namespace

namespace detail {

GroupIdentity group_identity(const Query& query, std::uint32_t tile,
                             const mosa_package::CycleSample& sample) noexcept {
  const std::string_view key = metadata_key_of(query);
  switch (query.group_by) {
    case GroupBy::Kind:
      return identity_of<GroupBy::Kind>(key, tile, sample);
    case GroupBy::Kernel:
      return identity_of<GroupBy::Kernel>(key, tile, sample);
    case GroupBy::Operation:
      return identity_of<GroupBy::Operation>(key, tile, sample);
    case GroupBy::Phase:
      return identity_of<GroupBy::Phase>(key, tile, sample);
    case GroupBy::Tile:
      return identity_of<GroupBy::Tile>(key, tile, sample);
    case GroupBy::Metadata:
      return identity_of<GroupBy::Metadata>(key, tile, sample);
  }
  return {};
}

std::string_view group_name(const Query& query, std::uint32_t tile,
                            const mosa_package::CycleSample& sample, NameBuffer& buffer) noexcept {
  // Every number fits the buffer: "phase " and "/" with two 10-digit numbers take 27 bytes.
  const auto write = [](char* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
  };
  const auto write_number = [&buffer](char* at, std::uint32_t number) {
    return std::to_chars(at, buffer.data() + buffer.size(), number).ptr;
  };
  char* end = buffer.data();
  switch (query.group_by) {
    case GroupBy::Phase:
      end = write_number(write(end, "phase "), sample.step.phase);
      end = write_number(write(end, "/"), sample.step.epoch);
      break;
    case GroupBy::Tile:
      end = write_number(write(end, "tile "), tile);
      break;
    case GroupBy::Kind:
    case GroupBy::Kernel:
    case GroupBy::Operation:
    case GroupBy::Metadata:
      return group_identity(query, tile, sample).text;
  }
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

}  // namespace detail

bool matches_query(const Query& query, std::uint32_t tile, const mosa_package::CycleSample& sample,
                   std::uint64_t offset, std::uint32_t sample_duration) noexcept {
  const mosa_package::ProfileStep& step = sample.step;
  if (query.kind && *query.kind != kind_of(sample)) return false;
  if (query.kernel && *query.kernel != step.kernel) return false;
  if (query.operation_contains &&
      std::string_view(step.operation).find(*query.operation_contains) == std::string_view::npos) {
    return false;
  }
  if (!query.tiles.empty() && !query.tiles.contains(tile)) return false;
  if (!query.phases.empty() && !query.phases.contains(step.phase)) return false;
  if (query.at_offset && !runs_at(*query.at_offset, offset, sample_duration)) return false;
  return satisfies_all(query.metadata, step.metadata);
}

GroupKey group_key(const Query& query, std::uint32_t tile,
                   const mosa_package::CycleSample& sample) {
  detail::NameBuffer buffer;
  std::string name(detail::group_name(query, tile, sample, buffer));
  switch (query.group_by) {
    case GroupBy::Kind:
    case GroupBy::Kernel:
    case GroupBy::Operation:
      return {.name = std::move(name)};
    case GroupBy::Phase:
      return {.name = std::move(name),
              .dimensions = {{"phase", std::to_string(sample.step.phase)},
                             {"epoch", std::to_string(sample.step.epoch)}}};
    case GroupBy::Tile:
      return {.name = std::move(name), .dimensions = {{"physicalTile", std::to_string(tile)}}};
    case GroupBy::Metadata: {
      std::string value = name;
      return {.name = std::move(name),
              .dimensions = {{"metadataKey", std::string(metadata_key_of(query))},
                             {"metadataValue", std::move(value)}}};
    }
  }
  return {};
}

SampleRecord sample_record(Candidate candidate) {
  const mosa_package::ProfileStep& step = candidate.sample->step;
  SampleRecord record{
      .physical_tile = candidate.tile,
      .offset = candidate.offset,
      .duration = candidate.duration,
      .phase = step.phase,
      .epoch = step.epoch,
      .kind = std::string(kind_name(*candidate.sample)),
      .operation = step.operation,
      .kernel = step.kernel,
  };
  record.metadata.reserve(step.metadata.size());
  for (const auto& entry : step.metadata) {
    record.metadata.push_back({.name = entry.name, .value = entry.value});
  }
  return record;
}

}  // namespace mosa_profile
