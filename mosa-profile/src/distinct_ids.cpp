#include "distinct_ids.hpp"

namespace mosa_profile::detail {

// The first number, a set, or a bitset that must grow or give way to a set.
void DistinctIds::insert_elsewhere(std::uint32_t id, std::size_t samples) {
  if (count_ == 0) {
    first_ = id;
    count_ = 1;
    return;
  }
  if (set_ != nullptr) {
    set_->insert(id);
    count_ = set_->size();
    return;
  }
  const std::size_t word = id / 64;
  if (words_.empty()) {
    const std::size_t first_word = first_ / 64;
    if (!fits(std::max(word, first_word), samples)) {
      to_set();
      insert_elsewhere(id, samples);
      return;
    }
    words_.resize(std::max(word, first_word) + 1);
    words_[first_word] |= std::uint64_t{1} << (first_ % 64);
  }
  if (word >= words_.size()) {
    if (!fits(word, samples)) {
      to_set();
      insert_elsewhere(id, samples);
      return;
    }
    words_.resize(std::max(word + 1, 2 * words_.size()));
  }
  insert(id, samples);
}

std::uint32_t KeyNumbers::look_up(std::uint64_t key) {
  if (2 * (keys_.size() + 1) > slots_.size()) grow();
  last_number_ = place(key);
  last_key_ = key;
  return last_number_;
}

std::size_t KeyNumbers::home(std::uint64_t key) const noexcept {
  return static_cast<std::size_t>((key * 0x9E37'79B9'7F4A'7C15U) >> 32) & (slots_.size() - 1);
}

// The number of `key`, given one when it is new; the table has a free slot.
std::uint32_t KeyNumbers::place(std::uint64_t key) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(key);; i = (i + 1) & mask) {
    if (slots_[i] == empty_slot) {
      slots_[i] = static_cast<std::uint32_t>(keys_.size());
      keys_.push_back(key);
      return slots_[i];
    }
    if (keys_[slots_[i]] == key) return slots_[i];
  }
}

// Doubles the table, keeping it at most half full.
void KeyNumbers::grow() {
  slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), empty_slot);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t numbered = 0; numbered < keys_.size(); ++numbered) {
    std::size_t i = home(keys_[numbered]);
    while (slots_[i] != empty_slot) i = (i + 1) & mask;
    slots_[i] = numbered;
  }
}

}  // namespace mosa_profile::detail
