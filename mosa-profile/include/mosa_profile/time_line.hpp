#pragma once

// Which time line an analysis places samples on. Both start from the same shared base
// (cycle_origin) and place each tile's first sample at (start_cycle - base) mod 2^32.
//
// Modular: every sample lies at (start_cycle - base) mod 2^32, so a profile longer than one
// counter period (2^32 cycles) folds back onto itself.
//
// Unwrapped: a tile's samples are in execution order, so each start is read as the first counter
// reading at or after the previous start of the same tile: the sample i > 0 lies at
// position(i - 1) + ((start_cycle(i) - start_cycle(i - 1)) mod 2^32), in 64 bits. The one
// assumption: on each tile, consecutive samples start less than 2^32 cycles apart; nothing in a
// 32-bit reading can recover a period in which a tile recorded nothing. For a profile whose tiles
// start every sample at or after their previous start and less than one period after the base,
// both time lines place every sample at the same position.

#include <cstdint>

namespace mosa_profile {

enum class TimeLine : std::uint8_t { Modular, Unwrapped };

// Position on the unwrapped time line of a tile's sample that starts at `start` and follows a
// sample of the same tile that started at `previous_start` and lies at `previous_position`.
// Example: previous at position 4294967290 started at counter 4294967290, start 10 -> 4294967306.
constexpr std::uint64_t unwrapped_position(std::uint64_t previous_position,
                                           std::uint32_t previous_start,
                                           std::uint32_t start) noexcept {
  return previous_position + static_cast<std::uint32_t>(start - previous_start);
}
static_assert(unwrapped_position(4294967290U, 4294967290U, 10) == 4294967306U);

}  // namespace mosa_profile
