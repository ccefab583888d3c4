#pragma once

// The groups of one query by identity: one flat open-addressing table whose slots hold part of
// each identity's hash beside the group's position, so that a lookup compares texts only when those
// bits agree, and a lookup of an existing group allocates nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "group_identity.hpp"
#include "text_words.hpp"

namespace mosa_profile::detail {

// A 64-bit hash of a group identity: the text read eight bytes at a time, then the number. Groups
// are named either by a text or by a number, so the empty part costs nothing. A text of 8 to 16
// bytes is read as two words, the second overlapping the first, so that names of those lengths
// take one path. The last steps mix every bit into the low ones, which pick the slot: names that
// differ only in their last characters ("kernel12", "kernel13") differ only in the high bits of
// their last word.
inline std::uint64_t identity_hash(const GroupIdentity& identity) noexcept {
  constexpr std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15U;
  const char* const text = identity.text.data();
  const std::size_t size = identity.text.size();
  std::uint64_t hash = size * multiplier;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 29;
  };
  if (size < 8) {
    if (size > 0) mix(word_of(text, size));
  } else if (size <= 16) {
    mix(load_u64(text));
    mix(load_u64(text + size - 8));
  } else {
    for (std::size_t at = 0; at + 8 < size; at += 8) mix(load_u64(text + at));
    mix(load_u64(text + size - 8));
  }
  if (identity.number != 0) hash = (hash ^ identity.number) * multiplier;
  hash = (hash ^ (hash >> 32)) * 0xD6E8'FEB8'6659'FD93U;
  return hash ^ (hash >> 32);
}

class GroupTable {
 public:
  // The position of the group of `identity`, and whether it was new: a new group takes the next
  // position (0, 1, 2, ...).
  std::size_t size() const noexcept { return identities_.size(); }

  std::pair<std::size_t, bool> find_or_insert(const GroupIdentity& identity) {
    // Consecutive samples often share a group (a tile's steps of one phase, one tile's samples):
    // the group found last is tried first.
    if (!identities_.empty() && holds(identities_[last_position_], identity)) {
      return {last_position_, false};
    }
    const auto found = look_up(identity);
    last_position_ = found.first;
    return found;
  }

 private:
  // A slot is one word: the high bits of the identity's hash above the group's position + 1, 0 for
  // an empty slot. 48 bits of position are enough: 2^48 groups, each with a sample, a running state
  // and a summary of hundreds of bytes, would take more than the 2^57 bytes a 64-bit machine can
  // address. The 16 bits of hash spare nearly every probe of another group its text.
  using Slot = std::uint64_t;
  static constexpr unsigned position_bits = 48;
  static constexpr Slot position_mask = (Slot{1} << position_bits) - 1;

  static Slot tag_of(std::uint64_t hash) noexcept { return hash >> position_bits << position_bits; }

  std::pair<std::size_t, bool> look_up(const GroupIdentity& identity) {
    const std::size_t next = identities_.size();
    if (2 * (identities_.size() + 1) > slots_.size()) grow();
    const std::uint64_t hash = identity_hash(identity);
    const Slot tag = tag_of(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot == 0) {
        slot = tag | (next + 1);
        identities_.push_back({.text_offset = texts_.size(),
                               .text_size = identity.text.size(),
                               .number = identity.number});
        texts_.append(identity.text);
        return {next, true};
      }
      const std::size_t position = (slot & position_mask) - 1;
      if ((slot & ~position_mask) == tag && holds(identities_[position], identity)) {
        return {position, false};
      }
    }
  }

  // An identity as the table keeps it: its text copied into the table's own buffer, which stays
  // in cache, where the samples' own texts lie far apart.
  struct StoredIdentity {
    std::size_t text_offset = 0;
    std::size_t text_size = 0;
    std::uint64_t number = 0;
  };

  GroupIdentity identity_at(std::size_t position) const noexcept {
    const StoredIdentity& stored = identities_[position];
    return {.text = std::string_view(texts_).substr(stored.text_offset, stored.text_size),
            .number = stored.number};
  }

  // Equality of a kept identity and another, the texts compared eight bytes at a time without a
  // library call: group names are mostly short.
  bool holds(const StoredIdentity& stored, const GroupIdentity& identity) const noexcept {
    return stored.number == identity.number && stored.text_size == identity.text.size() &&
           same_bytes(texts_.data() + stored.text_offset, identity.text.data(), stored.text_size);
  }

  // Doubles the table, keeping it at most half full. A slot keeps only part of its hash, so the
  // kept identities are hashed again, in order: their texts lie one after another.
  void grow() {
    std::vector<Slot> larger(slots_.empty() ? 64 : 2 * slots_.size());
    const std::size_t mask = larger.size() - 1;
    for (std::size_t position = 0; position < identities_.size(); ++position) {
      const std::uint64_t hash = identity_hash(identity_at(position));
      std::size_t i = static_cast<std::size_t>(hash) & mask;
      while (larger[i] != 0) i = (i + 1) & mask;
      larger[i] = tag_of(hash) | (position + 1);
    }
    slots_.swap(larger);
  }

  std::vector<Slot> slots_;
  std::vector<StoredIdentity> identities_;  // by position
  std::string texts_;                       // the identities' texts, one after another
  std::size_t last_position_ = 0;           // of the group found last
};

}  // namespace mosa_profile::detail
