#pragma once

// The length of a union of intervals gathered as a walk goes, without keeping every interval: a
// tile's samples come in execution order, so the intervals of one group from one tile mostly
// arrive sorted by start and coalesce as they come. The result equals union_length over the same
// intervals.

#include <cstdint>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>

namespace mosa_profile::detail {

// A stack of lists in one buffer, each sorted by start, its intervals neither overlapping nor
// touching. An interval whose start is at or after the start of the top list's last interval joins
// that list, coalescing with its last interval when it overlaps or touches it; any other interval
// (a start that steps back, or the first one after break_run) begins a new list. A finished list
// merges with the one below while that one is at most twice as long, so the lists shrink
// geometrically up the stack: a merge pass costs linear time when the runs overlap (tiles running
// the same steps), O(n log n) at worst. The buffers grow by doubling; nothing is allocated per
// interval otherwise.
class IntervalUnion {
 public:
  // Adds [interval.start, interval.end); the caller passes only intervals with start < end.
  // `scratch` is working space that the caller may share between unions.
  void add(Interval interval, std::vector<Interval>& scratch) {
    if (run_open_) {
      Interval& last = intervals_.back();
      if (interval.start >= last.start) {
        if (interval.start <= last.end) {
          if (interval.end > last.end) last.end = interval.end;
        } else {
          intervals_.push_back(interval);
        }
        return;
      }
    }
    begin_list(interval, scratch);
  }

  // The next interval begins a new list: its order says nothing about the current one's.
  void break_run() noexcept { run_open_ = false; }

  // Number of positions covered by the intervals added so far. Merges every list into one.
  std::uint64_t length(std::vector<Interval>& scratch);

 private:
  void begin_list(Interval interval, std::vector<Interval>& scratch);
  void merge_top_two(std::vector<Interval>& scratch);
  std::size_t list_size(std::size_t list) const noexcept;

  std::vector<Interval> intervals_;
  std::vector<std::size_t> list_starts_;  // index in intervals_ where each list begins
  bool run_open_ = false;
};

}  // namespace mosa_profile::detail
