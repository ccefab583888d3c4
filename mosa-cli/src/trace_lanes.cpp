/*
 * Assigns lanes greedily in order of begin, keeping three structures in step. last holds the index
 * of each lane's latest slice. running is a min-heap of (end, lane) for lanes whose latest slice
 * may still be going. ended is the set of lanes already free at the current begin, lowest number
 * first.
 */
#include "trace_lanes.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <set>
#include <utility>

namespace mosa_cli {

std::vector<std::size_t> assign_lanes(std::span<const LaneSlice> slices) {
  std::vector<std::size_t> order(slices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return slices[a].begin < slices[b].begin; });

  // The last slice of each lane; lanes whose last slice may still be running, by its end; and
  // lanes whose last slice has ended, by number.
  std::vector<std::size_t> last;
  using Running = std::pair<Ticks, std::size_t>;
  std::priority_queue<Running, std::vector<Running>, std::greater<>> running;
  std::set<std::size_t> ended;

  std::vector<std::size_t> lanes(slices.size());
  for (const std::size_t index : order) {
    const LaneSlice& slice = slices[index];
    // Slices are half-open, so one that ends exactly at this begin frees its lane too.
    while (!running.empty() && running.top().first <= slice.begin) {
      ended.insert(running.top().second);
      running.pop();
    }
    // Free lanes are scanned from the lowest, skipping only a lane whose last slice touches this
    // one under the same name. In the header's example, [4, 8) "Send" skips lane 0, whose [0, 4)
    // "Send" ends at 4, and so opens lane 2.
    const auto free = std::find_if(ended.begin(), ended.end(), [&](std::size_t lane) {
      const LaneSlice& previous = slices[last[lane]];
      return previous.end != slice.begin || previous.name != slice.name;
    });
    std::size_t lane = last.size();
    if (free == ended.end()) {
      last.push_back(index);
    } else {
      lane = *free;
      ended.erase(free);
      last[lane] = index;
    }
    lanes[index] = lane;
    running.emplace(slice.end, lane);
  }
  return lanes;
}

}  // namespace mosa_cli
