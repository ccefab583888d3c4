#pragma once

// A profile as columns: the read-only form an analysis reads, over a mapped file or over storage
// built from records. Each distinct planned step (every field of ProfileStep but its exchange
// activities) is stored once, each distinct text once; per sample only the two counter readings,
// the number of its step and its own exchange activities.
//
// A range of rows is given by an offsets column of one entry more than the rows it divides:
// row r of the divided table owns the rows [offsets[r], offsets[r + 1]) of the divided-into
// table. A well-formed view (what ProfileColumnStore::view and the file reader give) holds:
// - every offsets column starts at 0, never decreases, and ends at the size of the table it
//   divides into (tile_sample_offsets: samples; sample_activity_offsets: activities;
//   step_metadata_offsets: metadata entries; text_offsets: text_bytes);
// - the columns of one table have one size: tiles, samples, activities, steps, metadata entries;
// - every step number is below the step count, every text number below the text count;
// - activity_paired holds 0 or 1, the kinds hold values of their enumerations.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <mosa_package/profile.hpp>

namespace mosa_package {

struct ProfileColumns {
  std::uint64_t clock_hz = 0;

  // Tiles in list order: the physical tile number and the range of its samples.
  std::span<const std::uint32_t> tile_physical;
  std::span<const std::uint64_t> tile_sample_offsets;

  // Samples, tile after tile, each tile's in execution order: the counter readings, the number
  // of the planned step (a row of the step table) and the range of its exchange activities.
  std::span<const std::uint32_t> sample_start_cycle;
  std::span<const std::uint32_t> sample_end_cycle;
  std::span<const std::uint32_t> sample_step;
  std::span<const std::uint64_t> sample_activity_offsets;

  // Exchange activities, sample after sample: the fields of ProfileExchangeActivity.
  std::span<const std::uint16_t> activity_fanout;
  std::span<const std::uint8_t> activity_paired;
  std::span<const ProfileExchangeActivityKind> activity_kind;
  std::span<const std::uint32_t> activity_start_cycle;
  std::span<const std::uint32_t> activity_end_cycle;

  // Distinct planned steps: the fields of ProfileStep, texts as numbers of the text table, and
  // the range of its metadata entries in recorded order.
  std::span<const std::uint32_t> step_local_index;
  std::span<const std::uint32_t> step_phase;
  std::span<const std::uint32_t> step_epoch;
  std::span<const std::uint32_t> step_operation;
  std::span<const ProfileStepKind> step_kind;
  std::span<const std::uint32_t> step_kernel;
  std::span<const std::uint32_t> step_exchange_event_cycles;
  std::span<const std::uint64_t> step_metadata_offsets;

  // Metadata entries of the steps: (name, value) as numbers of the text table.
  std::span<const std::uint32_t> metadata_name;
  std::span<const std::uint32_t> metadata_value;

  // Distinct texts: text t is text_bytes[text_offsets[t], text_offsets[t + 1]).
  std::span<const std::uint64_t> text_offsets;
  std::span<const char> text_bytes;
};

// Text number `index` of a well-formed view.
inline std::string_view column_text(const ProfileColumns& columns, std::uint32_t index) noexcept {
  const std::uint64_t begin = columns.text_offsets[index];
  const std::uint64_t end = columns.text_offsets[index + 1];
  return {columns.text_bytes.data() + begin, static_cast<std::size_t>(end - begin)};
}

inline std::size_t tile_count(const ProfileColumns& columns) noexcept {
  return columns.tile_physical.size();
}

inline std::size_t sample_count(const ProfileColumns& columns) noexcept {
  return columns.sample_start_cycle.size();
}

}  // namespace mosa_package
