/*
 * Flattens a profile report into column vectors for the analyses, numbering each distinct step
 * once. analysis_columns walks tiles, then samples. For each sample it asks a StepTable for the
 * step's number and appends the readings, that number and, when asked, the activities. StepTable
 * writes new steps and texts into the same store that it reads back to compare, so the slots,
 * hashes_ and step columns grow together. ColumnNeeds decides which fields take part in both
 * hashing and comparison.
 */
#include "analysis_columns.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace mosa_profile::detail {
namespace {

using mosa_package::ProfileStep;

// Step numbers by the fields the analysis reads, in one flat table with linear probing: a lookup
// hashes the step's numbers and the texts needed, and compares them with the step found.
class StepTable {
 public:
  StepTable(ProfileColumnStore& store, ColumnNeeds needs) : store_(store), needs_(needs) {
    // Text 0 is the empty text: every step's operation, and the kernel of steps without one.
    store_.text_offsets.push_back(0);
  }

  // The number of `step`, tried first against `guess` (a step number, or anything else).
  std::uint32_t number_of(const ProfileStep& step, std::uint32_t guess) {
    // A guess at or past the step count, such as the uint32 maximum the caller starts with, skips
    // the comparison. A matching guess avoids hashing.
    if (guess < store_.step_kind.size() && same(step, guess)) return guess;
    // Grows before probing, so that, counting a step that may be added, the table stays at most
    // half full and the probe always finds an empty slot. The first call grows from 0 to 64 slots.
    if (2 * (store_.step_kind.size() + 1) > slots_.size()) grow();
    const std::size_t hash = hash_of(step);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t stored = slots_[slot];
      if (stored == empty) {
        slots_[slot] = add(step);
        // hashes_ is indexed by step number, and add just appended step hashes_.size(), so the two
        // stay aligned.
        hashes_.push_back(hash);
        return slots_[slot];
      }
      // The stored hash is compared first, so most different steps are rejected without reading
      // their columns or texts.
      if (hashes_[stored] == hash && same(step, stored)) return stored;
    }
  }

 private:
  static constexpr std::uint32_t empty = 0xFFFF'FFFFU;

  std::size_t hash_of(const ProfileStep& step) const noexcept {
    // Kernel and metadata enter the hash only when same() compares them, so equal steps always
    // hash alike.
    std::uint64_t hash = needs_.kernels ? std::hash<std::string_view>{}(step.kernel) : 0;
    if (needs_.metadata) {
      for (const auto& entry : step.metadata) {
        hash = (hash ^ std::hash<std::string_view>{}(entry.name)) * 0x9E37'79B9'7F4A'7C15U;
        hash = (hash ^ std::hash<std::string_view>{}(entry.value)) * 0x9E37'79B9'7F4A'7C15U;
      }
    }
    // Two 32-bit fields are packed into each word; for example, local_index 3 and phase 1 give
    // 0x0000000300000001.
    for (const std::uint64_t word : {std::uint64_t{step.local_index} << 32 | step.phase,
                                     std::uint64_t{step.epoch} << 32 | step.exchange_event_cycles,
                                     std::uint64_t{static_cast<std::uint8_t>(step.kind)}}) {
      hash = (hash ^ word) * 0x9E37'79B9'7F4A'7C15U;
      // Folds high bits down, because slots are picked from the low bits through the mask.
      hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash);
  }

  bool same(const ProfileStep& step, std::uint32_t number) const noexcept {
    return store_.step_local_index[number] == step.local_index &&
           store_.step_phase[number] == step.phase && store_.step_epoch[number] == step.epoch &&
           store_.step_kind[number] == step.kind &&
           store_.step_exchange_event_cycles[number] == step.exchange_event_cycles &&
           (!needs_.kernels || text(store_.step_kernel[number]) == step.kernel) &&
           (!needs_.metadata || same_metadata(step, number));
  }

  bool same_metadata(const ProfileStep& step, std::uint32_t number) const noexcept {
    const auto first = static_cast<std::size_t>(store_.step_metadata_offsets[number]);
    const auto last = static_cast<std::size_t>(store_.step_metadata_offsets[number + 1]);
    // Entries are compared in recorded order, so the same entries in another order make a
    // different step.
    if (last - first != step.metadata.size()) return false;
    for (std::size_t entry = first; entry < last; ++entry) {
      const auto& record = step.metadata[entry - first];
      if (text(store_.metadata_name[entry]) != record.name ||
          text(store_.metadata_value[entry]) != record.value) {
        return false;
      }
    }
    return true;
  }

  std::string_view text(std::uint32_t number) const noexcept {
    const auto begin = static_cast<std::size_t>(store_.text_offsets[number]);
    const auto end = static_cast<std::size_t>(store_.text_offsets[number + 1]);
    return {store_.text_bytes.data() + begin, end - begin};
  }

  // A text of a new step, kept once per step: texts repeat across steps, but steps are few.
  std::uint32_t text_number(const std::string& text) {
    // Empty texts are never stored; they all share number 0.
    if (text.empty()) return 0;
    store_.text_bytes.insert(store_.text_bytes.end(), text.begin(), text.end());
    store_.text_offsets.push_back(store_.text_bytes.size());
    // The new text starts at the offset before the one just pushed, so its number is the size
    // minus 2.
    return static_cast<std::uint32_t>(store_.text_offsets.size() - 2);
  }

  std::uint32_t add(const ProfileStep& step) {
    const auto number = static_cast<std::uint32_t>(store_.step_kind.size());
    store_.step_local_index.push_back(step.local_index);
    store_.step_phase.push_back(step.phase);
    store_.step_epoch.push_back(step.epoch);
    store_.step_operation.push_back(0);
    store_.step_kind.push_back(step.kind);
    store_.step_kernel.push_back(needs_.kernels ? text_number(step.kernel) : 0);
    store_.step_exchange_event_cycles.push_back(step.exchange_event_cycles);
    if (needs_.metadata) {
      for (const auto& entry : step.metadata) {
        store_.metadata_name.push_back(text_number(entry.name));
        store_.metadata_value.push_back(text_number(entry.value));
      }
    }
    // Pushed even without needs.metadata, so every step still has an offset range, then an empty
    // one.
    store_.step_metadata_offsets.push_back(store_.metadata_name.size());
    return number;
  }

  // Doubles the table, keeping it at most half full.
  void grow() {
    // Sizes stay powers of two (64, 128, …), so that & mask wraps a probe around the end.
    std::vector<std::uint32_t> larger(slots_.empty() ? 64 : 2 * slots_.size(), empty);
    const std::size_t mask = larger.size() - 1;
    for (const std::uint32_t stored : slots_) {
      if (stored == empty) continue;
      // Reinserts by the saved hashes, so no step is hashed again.
      std::size_t slot = hashes_[stored] & mask;
      while (larger[slot] != empty) slot = (slot + 1) & mask;
      larger[slot] = stored;
    }
    slots_.swap(larger);
  }

  ProfileColumnStore& store_;
  ColumnNeeds needs_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::size_t> hashes_;  // of each step number
};

// Appends only the kinds and intervals. The caller records the cumulative offset.
void add_activities(SampleColumnStore& samples, const ProfileStep& step) {
  for (const auto& activity : step.exchange_activities) {
    samples.activity_kind.push_back(activity.kind);
    samples.activity_start_cycle.push_back(activity.start_cycle);
    samples.activity_end_cycle.push_back(activity.end_cycle);
  }
}

}  // namespace

ProfileColumnStore analysis_columns(const mosa_package::ProfileReport& report, ColumnNeeds needs) {
  ProfileColumnStore store;
  store.clock_hz = report.clock_hz;
  std::size_t samples = 0;
  for (const auto& tile : report.tiles) samples += tile.samples.size();
  store.samples.start_cycle.reserve(samples);
  store.samples.end_cycle.reserve(samples);
  store.samples.step.reserve(samples);
  // Room for one offset per sample plus a leading one, which is not pushed here.
  if (needs.activities) store.sample_activity_offsets.reserve(samples + 1);
  store.tile_physical.reserve(report.tiles.size());
  store.tile_sample_offsets.reserve(report.tiles.size() + 1);
  StepTable steps(store, needs);
  // The tiles of a bulk-synchronous program run one plan: a sample's step is most often the step
  // of the sample at the same place in the tile before, which is compared before any hashing.
  std::vector<std::uint32_t> step_at_place;
  std::uint64_t activities = 0;
  for (const auto& tile : report.tiles) {
    store.tile_physical.push_back(tile.physical_tile);
    // Only grows: a shorter tile leaves the guesses of later places from earlier tiles in place.
    if (step_at_place.size() < tile.samples.size()) {
      // The uint32 maximum is no step number, so a place seen for the first time goes to the hash
      // lookup.
      step_at_place.resize(tile.samples.size(), std::numeric_limits<std::uint32_t>::max());
    }
    for (std::size_t place = 0; place < tile.samples.size(); ++place) {
      const auto& sample = tile.samples[place];
      const std::uint32_t step = steps.number_of(sample.step, step_at_place[place]);
      step_at_place[place] = step;
      store.samples.start_cycle.push_back(sample.start_cycle);
      store.samples.end_cycle.push_back(sample.end_cycle);
      store.samples.step.push_back(step);
      if (needs.activities) {
        add_activities(store.samples, sample.step);
        activities += sample.step.exchange_activities.size();
        // Cumulative end: a sample's activities run from the previous offset to this one.
        store.sample_activity_offsets.push_back(activities);
      }
    }
    // Cumulative sample count after this tile, so each tile's samples lie between consecutive
    // offsets.
    store.tile_sample_offsets.push_back(store.samples.start_cycle.size());
  }
  return store;
}

}  // namespace mosa_profile::detail
