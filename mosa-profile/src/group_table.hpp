#pragma once

// The groups of one query by identity: one flat open-addressing table whose slots hold each
// identity's hash beside the group's position, so that a lookup compares texts only when the hashes
// agree, and a lookup of an existing group allocates nothing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "group_identity.hpp"
#include "text_words.hpp"

namespace mosa_profile::detail {

// A 64-bit hash of a group identity: the text read eight bytes at a time, then the number. Groups
// are named either by a text or by a number, so the empty part costs nothing. The last steps mix
// every bit into the low ones, which pick the slot: names that differ only in their last
// characters ("kernel12", "kernel13") differ only in the high bits of their last word.
inline std::uint64_t identity_hash(const GroupIdentity& identity) noexcept {
  constexpr std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15U;
  std::uint64_t hash = identity.text.size() * multiplier;
  for (std::size_t at = 0; at < identity.text.size(); at += 8) {
    hash = (hash ^ word_of(identity.text.data() + at, identity.text.size() - at)) * multiplier;
    hash ^= hash >> 29;
  }
  if (identity.number != 0) hash = (hash ^ identity.number) * multiplier;
  hash = (hash ^ (hash >> 32)) * 0xD6E8'FEB8'6659'FD93U;
  return hash ^ (hash >> 32);
}

// Equality of two identities, the texts compared eight bytes at a time without a library call:
// group names are mostly short.
inline bool same_identity(const GroupIdentity& left, const GroupIdentity& right) noexcept {
  return left.number == right.number && left.text.size() == right.text.size() &&
         same_bytes(left.text.data(), right.text.data(), left.text.size());
}

class GroupTable {
 public:
  // The position of the group of `identity`, and whether it was new: a new group takes the next
  // position (0, 1, 2, ...). `identity` must stay valid while the table lives.
  std::pair<std::size_t, bool> find_or_insert(const GroupIdentity& identity) {
    // Consecutive samples often share a group (a tile's steps of one phase, one tile's samples):
    // the group found last is tried first.
    if (!identities_.empty() && same_identity(identities_[last_position_], identity)) {
      return {last_position_, false};
    }
    const auto found = look_up(identity);
    last_position_ = found.first;
    return found;
  }

 private:
  std::pair<std::size_t, bool> look_up(const GroupIdentity& identity) {
    const std::size_t next = identities_.size();
    if (2 * (identities_.size() + 1) > slots_.size()) grow();
    const std::uint64_t hash = identity_hash(identity);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.position == empty_slot) {
        slot = {.hash = hash, .position = next};
        identities_.push_back(identity);
        return {next, true};
      }
      if (slot.hash == hash && same_identity(identities_[slot.position], identity)) {
        return {slot.position, false};
      }
    }
  }

  static constexpr std::size_t empty_slot = ~std::size_t{0};

  struct Slot {
    std::uint64_t hash = 0;
    std::size_t position = empty_slot;
  };

  // Doubles the table, keeping it at most half full.
  void grow() {
    std::vector<Slot> larger(slots_.empty() ? 64 : 2 * slots_.size());
    const std::size_t mask = larger.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.position == empty_slot) continue;
      std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
      while (larger[i].position != empty_slot) i = (i + 1) & mask;
      larger[i] = slot;
    }
    slots_.swap(larger);
  }

  std::vector<Slot> slots_;
  std::vector<GroupIdentity> identities_;  // by position
  std::size_t last_position_ = 0;          // of the group found last
};

}  // namespace mosa_profile::detail
