#pragma once

// Lanes of a timeline track: slices that overlap cannot share one track of a trace viewer, so
// a slice takes a lane of its own where it would overlap another.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace mosa_cli {

// A time in the viewer's ticks. Nanoseconds of a position on the unwrapped time line can pass
// 2^64 on a slow clock, so the ticks take 128 bits.
__extension__ using Ticks = unsigned __int128;

// One slice to place: [begin, end) in ticks, begin <= end, and the name the viewer shows.
struct LaneSlice {
  Ticks begin = 0;
  Ticks end = 0;
  std::string_view name;
};

// The lane of each slice, in the order given; lanes count from 0. The slices are taken in order
// of begin (ties in the order given), and each takes the first lane whose last slice ends at or
// before its begin, unless that slice ends exactly there under the same name: speedscope reads
// an end and a begin of one name at one instant as a slice of length 0 and then closes the wrong
// one. So the slices of a lane are disjoint, and touching ones differ in name.
// Example: [0, 4) "Send", [2, 6) "Receive", [4, 8) "Send", [6, 9) "Send" -> lanes 0, 1, 2, 0.
// Cost: O(n log n), plus per slice the free lanes that it skips.
std::vector<std::size_t> assign_lanes(std::span<const LaneSlice> slices);

}  // namespace mosa_cli
