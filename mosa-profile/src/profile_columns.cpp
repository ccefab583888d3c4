/*
 * Converts a profile between its record form, tiles holding samples that each carry a full step,
 * and a column form where every distinct text and every distinct step is stored once and samples
 * refer to them by number. ProfileColumnBuilder takes tiles one at a time through add_tile,
 * interning texts in text_number and steps in numbered_step, then step_number, and appending the
 * sample and activity columns; finish() then completes the activity offsets and yields the store.
 * columns_from_report drives the builder over a whole report, and report_from_columns rebuilds the
 * records from the column view.
 */
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include <mosa_profile/profile_columns.hpp>

#include "text_words.hpp"

namespace mosa_profile {
namespace {

using mosa_package::ProfileColumns;
using mosa_package::ProfileStep;

// Appends the four bytes of `word`, lowest first: 0x01020304 adds 0x04, 0x03, 0x02, 0x01. Every
// field takes four bytes, so a key's length alone gives its count of metadata entries.
void append_word(std::string& key, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) {
    key.push_back(static_cast<char>((word >> shift) & 0xFFU));
  }
}

// Row r of a table divided by `offsets`: [offsets[r], offsets[r + 1]).
std::pair<std::size_t, std::size_t> rows_of(std::span<const std::uint64_t> offsets,
                                            std::size_t row) {
  return {static_cast<std::size_t>(offsets[row]), static_cast<std::size_t>(offsets[row + 1])};
}

// The step's exchange_activities stay empty: in the columns they belong to samples, and
// report_from_columns fills them per sample.
ProfileStep step_record(const ProfileColumns& columns, std::size_t step) {
  ProfileStep record{.local_index = columns.step_local_index[step],
                     .phase = columns.step_phase[step],
                     .epoch = columns.step_epoch[step],
                     .operation = std::string(column_text(columns, columns.step_operation[step])),
                     .kind = columns.step_kind[step],
                     .kernel = std::string(column_text(columns, columns.step_kernel[step])),
                     .metadata = {},
                     .exchange_activities = {},
                     .exchange_event_cycles = columns.step_exchange_event_cycles[step]};
  // Step `step`'s metadata entries are the rows between its two offsets, in the order they were
  // added.
  const auto [first, last] = rows_of(columns.step_metadata_offsets, step);
  record.metadata.reserve(last - first);
  for (std::size_t entry = first; entry < last; ++entry) {
    record.metadata.push_back(
        {.name = std::string(column_text(columns, columns.metadata_name[entry])),
         .value = std::string(column_text(columns, columns.metadata_value[entry]))});
  }
  return record;
}

}  // namespace

// Describes the store's columns without copying them; the activity columns come from the sample
// store.
mosa_package::ProfileColumns ProfileColumnStore::view() const noexcept {
  return {.clock_hz = clock_hz,
          .tile_physical = tile_physical,
          .tile_sample_offsets = tile_sample_offsets,
          .sample_start_cycle = samples.start_cycle,
          .sample_end_cycle = samples.end_cycle,
          .sample_step = samples.step,
          .sample_activity_offsets = sample_activity_offsets,
          .activity_fanout = samples.activity_fanout,
          .activity_paired = samples.activity_paired,
          .activity_kind = samples.activity_kind,
          .activity_start_cycle = samples.activity_start_cycle,
          .activity_end_cycle = samples.activity_end_cycle,
          .step_local_index = step_local_index,
          .step_phase = step_phase,
          .step_epoch = step_epoch,
          .step_operation = step_operation,
          .step_kind = step_kind,
          .step_kernel = step_kernel,
          .step_exchange_event_cycles = step_exchange_event_cycles,
          .step_metadata_offsets = step_metadata_offsets,
          .metadata_name = metadata_name,
          .metadata_value = metadata_value,
          .text_offsets = text_offsets,
          .text_bytes = text_bytes};
}

// Lets the text table hash a std::string_view, so text_number's lookup needs no std::string.
std::size_t ProfileColumnBuilder::TextHash::operator()(std::string_view text) const noexcept {
  return std::hash<std::string_view>{}(text);
}

// `activities` decides whether add_tile and reserve fill the activity columns at all.
ProfileColumnBuilder::ProfileColumnBuilder(std::uint64_t clock_hz, ActivityColumns activities)
    : activity_columns_(activities) {
  store_.clock_hz = clock_hz;
}

// Equal texts get one number; a new text's number is the count of texts before it, so numbers run
// densely from 0 in first-seen order. Text n occupies text_bytes from text_offsets[n] up to
// text_offsets[n + 1], as holds_step reads it.
std::uint32_t ProfileColumnBuilder::text_number(const std::string& text) {
  const auto found = texts_.find(std::string_view(text));
  if (found != texts_.end()) return found->second;
  const auto number = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace(text, number);
  // The end of the new text is pushed after its bytes, which makes it the next text's start.
  store_.text_bytes.insert(store_.text_bytes.end(), text.begin(), text.end());
  store_.text_offsets.push_back(store_.text_bytes.size());
  return number;
}

// Numbers a step by a byte key of its fields, with texts replaced by their numbers, so two steps
// share a number only when every field and every metadata entry agree, in the same order.
std::uint32_t ProfileColumnBuilder::step_number(const ProfileStep& step) {
  const std::uint32_t operation = text_number(step.operation);
  const std::uint32_t kernel = text_number(step.kernel);
  step_key_.clear();
  append_word(step_key_, step.local_index);
  append_word(step_key_, step.phase);
  append_word(step_key_, step.epoch);
  append_word(step_key_, operation);
  append_word(step_key_, static_cast<std::uint32_t>(step.kind));
  append_word(step_key_, kernel);
  append_word(step_key_, step.exchange_event_cycles);
  // Metadata entries in another order make another key, and so another step.
  for (const auto& entry : step.metadata) {
    append_word(step_key_, text_number(entry.name));
    append_word(step_key_, text_number(entry.value));
  }
  // Texts are interned before this lookup, so a step found here has already added nothing new.
  const auto found = steps_.find(std::string_view(step_key_));
  if (found != steps_.end()) return found->second;

  // Like texts, steps are numbered densely in first-seen order, and each new step appends one row
  // to every step column.
  const auto number = static_cast<std::uint32_t>(steps_.size());
  steps_.emplace(step_key_, number);
  store_.step_local_index.push_back(step.local_index);
  store_.step_phase.push_back(step.phase);
  store_.step_epoch.push_back(step.epoch);
  store_.step_operation.push_back(operation);
  store_.step_kind.push_back(step.kind);
  store_.step_kernel.push_back(kernel);
  store_.step_exchange_event_cycles.push_back(step.exchange_event_cycles);
  for (const auto& entry : step.metadata) {
    store_.metadata_name.push_back(text_number(entry.name));
    store_.metadata_value.push_back(text_number(entry.value));
  }
  // The end of this step's metadata rows, read as step_metadata_offsets[number + 1].
  store_.step_metadata_offsets.push_back(store_.metadata_name.size());
  return number;
}

// Tells whether stored step `number` equals `step` without building its key: the integer fields
// and the metadata count are compared first, the text bytes only when those agree.
bool ProfileColumnBuilder::holds_step(std::uint32_t number,
                                      const ProfileStep& step) const noexcept {
  const char* const bytes = store_.text_bytes.data();
  const std::uint64_t* const offsets = store_.text_offsets.data();
  const auto holds_text = [bytes, offsets](std::uint32_t text, const std::string& wanted) {
    const std::uint64_t begin = offsets[text];
    return offsets[text + 1] - begin == wanted.size() &&
           detail::same_bytes(bytes + begin, wanted.data(), wanted.size());
  };
  const auto first = static_cast<std::size_t>(store_.step_metadata_offsets[number]);
  const auto last = static_cast<std::size_t>(store_.step_metadata_offsets[number + 1]);
  if (store_.step_local_index[number] != step.local_index ||
      store_.step_phase[number] != step.phase || store_.step_epoch[number] != step.epoch ||
      store_.step_kind[number] != step.kind ||
      store_.step_exchange_event_cycles[number] != step.exchange_event_cycles ||
      last - first != step.metadata.size() ||
      !holds_text(store_.step_kernel[number], step.kernel) ||
      !holds_text(store_.step_operation[number], step.operation)) {
    return false;
  }
  for (std::size_t entry = 0; entry < step.metadata.size(); ++entry) {
    if (!holds_text(store_.metadata_name[first + entry], step.metadata[entry].name) ||
        !holds_text(store_.metadata_value[first + entry], step.metadata[entry].value)) {
      return false;
    }
  }
  return true;
}

// The number of `step`: the step that followed the previous one last time, the previous one
// again, or else the one its key finds.
std::uint32_t ProfileColumnBuilder::numbered_step(const ProfileStep& step) {
  // successor_[s] is the step that followed s last time, and first_of_tile_ the step that began
  // the last tile. Tracing samples A, B, A, B: A and B are found by key as 0 and 1, and
  // successor_[0] becomes 1; the second A misses the hint and the repeat and is found by key
  // again; the second B is hinted by successor_[0] and needs no key.
  const std::uint32_t hint = previous_ == no_step ? first_of_tile_ : successor_[previous_];
  std::uint32_t number = no_step;
  if (hint != no_step && holds_step(hint, step)) {
    number = hint;
  } else if (previous_ != no_step && holds_step(previous_, step)) {
    number = previous_;
  } else {
    number = step_number(step);
    // Only a newly added step gets a number equal to successor_.size(), so successor_ keeps one
    // slot per step.
    if (number == successor_.size()) successor_.push_back(no_step);
  }
  if (previous_ == no_step) {
    first_of_tile_ = number;
  } else {
    successor_[previous_] = number;
  }
  previous_ = number;
  return number;
}

void ProfileColumnBuilder::add_tile(const mosa_package::TileProfile& tile) {
  SampleColumnStore& samples = store_.samples;
  store_.tile_physical.push_back(tile.physical_tile);
  // With no previous step, the tile's first sample is hinted by the first step of the tile before
  // it.
  previous_ = no_step;
  for (const auto& sample : tile.samples) {
    samples.start_cycle.push_back(sample.start_cycle);
    samples.end_cycle.push_back(sample.end_cycle);
    samples.step.push_back(numbered_step(sample.step));
    if (activity_columns_ == ActivityColumns::Kept) {
      for (const auto& activity : sample.step.exchange_activities) {
        samples.activity_fanout.push_back(activity.fanout);
        samples.activity_paired.push_back(activity.paired ? 1U : 0U);
        samples.activity_kind.push_back(activity.kind);
        samples.activity_start_cycle.push_back(activity.start_cycle);
        samples.activity_end_cycle.push_back(activity.end_cycle);
      }
      // activities_ counts every activity added so far, so activity_ends holds each sample's end
      // row among all activities.
      activities_ += sample.step.exchange_activities.size();
      samples.activity_ends.push_back(activities_);
    }
  }
  // tile_sample_offsets likewise receives the running count of samples as this tile's end.
  samples_ += tile.samples.size();
  store_.tile_sample_offsets.push_back(samples_);
}

// Sizes every column once, so that add_tile appends without growing them.
void ProfileColumnBuilder::reserve(std::size_t samples, std::size_t activities) {
  SampleColumnStore& store = store_.samples;
  store.start_cycle.reserve(samples);
  store.end_cycle.reserve(samples);
  store.step.reserve(samples);
  if (activity_columns_ == ActivityColumns::Omitted) return;
  store.activity_ends.reserve(samples);
  // Holds one more than `samples`, since rows_of reads one offset past each sample's row.
  store_.sample_activity_offsets.reserve(samples + 1);
  store.activity_fanout.reserve(activities);
  store.activity_paired.reserve(activities);
  store.activity_kind.reserve(activities);
  store.activity_start_cycle.reserve(activities);
  store.activity_end_cycle.reserve(activities);
}

// Hands over the sample columns and leaves empty ones; samples_ and activities_ are not reset, so
// offsets recorded later still count every sample added before.
SampleColumnStore ProfileColumnBuilder::take_samples() {
  return std::exchange(store_.samples, {});
}

// Appends the running activity ends to sample_activity_offsets, then moves the whole store out of
// the builder, which is consumed by this call.
ProfileColumnStore ProfileColumnBuilder::finish() && {
  const auto& ends = store_.samples.activity_ends;
  store_.sample_activity_offsets.insert(store_.sample_activity_offsets.end(), ends.begin(),
                                        ends.end());
  return std::move(store_);
}

ProfileColumnStore columns_from_report(const mosa_package::ProfileReport& report,
                                       ActivityColumns activities) {
  ProfileColumnBuilder builder(report.clock_hz, activities);
  // A first pass counts the samples, and the activities when they are kept, so that reserve can
  // size every column before any tile is added.
  std::size_t sample_total = 0;
  std::size_t activity_total = 0;
  for (const auto& tile : report.tiles) {
    sample_total += tile.samples.size();
    if (activities == ActivityColumns::Omitted) continue;
    for (const auto& sample : tile.samples) {
      activity_total += sample.step.exchange_activities.size();
    }
  }
  builder.reserve(sample_total, activity_total);
  for (const auto& tile : report.tiles) builder.add_tile(tile);
  return std::move(builder).finish();
}

mosa_package::ProfileReport report_from_columns(const ProfileColumns& columns) {
  // Each distinct step becomes a record once here and is copied into each of its samples below.
  std::vector<ProfileStep> steps;
  steps.reserve(columns.step_local_index.size());
  for (std::size_t step = 0; step < columns.step_local_index.size(); ++step) {
    steps.push_back(step_record(columns, step));
  }
  mosa_package::ProfileReport report{.clock_hz = columns.clock_hz, .tiles = {}};
  report.tiles.reserve(tile_count(columns));
  for (std::size_t tile = 0; tile < tile_count(columns); ++tile) {
    auto& record = report.tiles.emplace_back();
    record.physical_tile = columns.tile_physical[tile];
    const auto [first, last] = rows_of(columns.tile_sample_offsets, tile);
    record.samples.reserve(last - first);
    for (std::size_t sample = first; sample < last; ++sample) {
      auto& sample_record = record.samples.emplace_back();
      sample_record.step = steps[columns.sample_step[sample]];
      sample_record.start_cycle = columns.sample_start_cycle[sample];
      sample_record.end_cycle = columns.sample_end_cycle[sample];
      const auto [first_activity, last_activity] = rows_of(columns.sample_activity_offsets, sample);
      auto& activities = sample_record.step.exchange_activities;
      activities.reserve(last_activity - first_activity);
      for (std::size_t activity = first_activity; activity < last_activity; ++activity) {
        activities.push_back({.fanout = columns.activity_fanout[activity],
                              .paired = columns.activity_paired[activity] != 0,
                              .kind = columns.activity_kind[activity],
                              .start_cycle = columns.activity_start_cycle[activity],
                              .end_cycle = columns.activity_end_cycle[activity]});
      }
    }
  }
  return report;
}

}  // namespace mosa_profile
