#pragma once

// Texts read a machine word at a time, for hashing and comparing the short names of groups and
// metadata entries without a library call.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mosa_profile::detail {

inline std::uint64_t load_u64(const char* bytes) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint32_t load_u32(const char* bytes) noexcept {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Up to eight bytes of `bytes` as one number, zeros above them; with `count` fixed, different bytes
// give different numbers. On a little-endian machine byte i lies in bits 8i to 8i + 7. Four to
// seven bytes are read as two overlapping halves.
inline std::uint64_t word_of(const char* bytes, std::size_t count) noexcept {
  if (count >= 8) return load_u64(bytes);
  if (count >= 4) {
    const std::uint64_t tail = std::uint64_t{load_u32(bytes + count - 4)} >> (8 * (8 - count));
    return load_u32(bytes) | tail << 32U;
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

// Whether the `count` bytes at `left` and at `right` are equal. Eight bytes at a time, the last
// word overlapping the one before it, so that names of 8 to 16 bytes take one path whatever
// their length.
inline bool same_bytes(const char* left, const char* right, std::size_t count) noexcept {
  if (count < 8) return word_of(left, count) == word_of(right, count);
  if (count <= 16) {
    return ((load_u64(left) ^ load_u64(right)) |
            (load_u64(left + count - 8) ^ load_u64(right + count - 8))) == 0;
  }
  for (std::size_t at = 0; at + 8 < count; at += 8) {
    if (load_u64(left + at) != load_u64(right + at)) return false;
  }
  return load_u64(left + count - 8) == load_u64(right + count - 8);
}

}  // namespace mosa_profile::detail
