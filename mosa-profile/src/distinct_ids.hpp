#pragma once

// Distinct counts without a hash set per group on the walk's hot path: values are numbered once
// per walk (KeyNumbers), and each group keeps the numbers it has seen in a bitset (DistinctIds),
// or in a set when a bitset would take more than a few bytes per sample of the group.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "flat_set.hpp"

namespace mosa_profile::detail {

// Numbers 64-bit keys 0, 1, 2, ... in order of first appearance. A walk asks again only when the
// key changes from the previous sample's, so most samples cost one comparison. Each tile list
// mostly meets the keys in the order the first one did, so the key numbered after the previous
// one is tried before the table.
class KeyNumbers {
 public:
  std::uint32_t number(std::uint64_t key) {
    // Once a key is numbered, last_key_ and last_number_ hold the one asked for last.
    if (!keys_.empty() && key == last_key_) return last_number_;
    const std::size_t next = std::size_t{last_number_} + 1;
    if (next < keys_.size() && keys_[next] == key) {
      last_key_ = key;
      last_number_ = static_cast<std::uint32_t>(next);
      return last_number_;
    }
    return look_up(key);
  }

 private:
  static constexpr std::uint32_t empty_slot = ~std::uint32_t{0};

  // The slow path, out of line so that number() stays small enough to inline.
  std::uint32_t look_up(std::uint64_t key);
  std::size_t home(std::uint64_t key) const noexcept;
  std::uint32_t place(std::uint64_t key);
  void grow();

  std::vector<std::uint32_t> slots_;  // numbers, or empty_slot
  std::vector<std::uint64_t> keys_;   // by number
  std::uint64_t last_key_ = 0;
  std::uint32_t last_number_ = 0;
};

// The count of distinct numbers inserted. The first number is held inline, so a group that only
// ever sees one costs no allocation; then a bitset, as long as it takes at most one 64-bit word per
// sample of the group (and at least a few words); beyond that a set.
class DistinctIds {
 public:
  // Adds `id`; `samples` is the group's sample count so far, which bounds the bitset. The common
  // cases (a bit of the bitset, the one number seen so far) stay inline.
  void insert(std::uint32_t id, std::size_t samples) {
    const std::size_t word = id / 64;
    if (word < words_.size()) {
      const std::uint64_t bit = std::uint64_t{1} << (id % 64);
      count_ += (words_[word] & bit) == 0 ? 1U : 0U;
      words_[word] |= bit;
      return;
    }
    // A count of one means only the first number, held inline.
    if (count_ == 1 && id == first_) return;
    insert_elsewhere(id, samples);
  }

  std::size_t size() const noexcept { return count_; }

 private:
  static constexpr std::size_t least_words = 4;

  void insert_elsewhere(std::uint32_t id, std::size_t samples);

  static bool fits(std::size_t word, std::size_t samples) noexcept {
    return word < std::max(least_words, samples);
  }

  // Moves every number seen into the set.
  void to_set() {
    set_ = std::make_unique<FlatSet64>();
    if (words_.empty()) {
      set_->insert(first_);
    } else {
      for (std::size_t w = 0; w < words_.size(); ++w) {
        for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
          set_->insert(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
      }
    }
    words_ = {};
  }

  std::size_t count_ = 0;
  std::uint32_t first_ = 0;
  std::vector<std::uint64_t> words_;
  std::unique_ptr<FlatSet64> set_;  // once the bitset would grow too large
};

}  // namespace mosa_profile::detail
