#pragma once

// The groups of one query by identity: one flat open-addressing table whose slots hold each
// identity's hash beside the group's position, so that a lookup compares texts only when the hashes
// agree, and a lookup of an existing group allocates nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "group_identity.hpp"

namespace mosa_profile::detail {

// A 64-bit hash of a group identity: the text read eight bytes at a time, then the number.
inline std::uint64_t identity_hash(const GroupIdentity& identity) noexcept {
  constexpr std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15U;
  std::uint64_t hash = identity.text.size() * multiplier;
  const char* bytes = identity.text.data();
  std::size_t left = identity.text.size();
  for (; left >= 8; left -= 8, bytes += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 29;
  }
  hash = (hash ^ identity.number) * multiplier;
  return hash ^ (hash >> 32);
}

class GroupTable {
 public:
  // The position of the group of `identity`, and whether it was new: a new group takes the next
  // position (0, 1, 2, ...). `identity` must stay valid while the table lives.
  std::pair<std::size_t, bool> find_or_insert(const GroupIdentity& identity) {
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
      if (slot.hash == hash && identities_[slot.position] == identity) {
        return {slot.position, false};
      }
    }
  }

 private:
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
};

}  // namespace mosa_profile::detail
