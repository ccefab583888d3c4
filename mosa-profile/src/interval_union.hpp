#pragma once

// The length of a union of intervals gathered as a walk goes, without keeping every interval: a
// tile's samples come in execution order, so the intervals of one group from one tile mostly
// arrive sorted by start and coalesce as they come. The result equals union_length over the same
// intervals.

#include <cstdint>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>

namespace mosa_profile::detail {

// A stack of lists, each sorted by start, its intervals neither overlapping nor touching. An
// interval whose start is at or after the start of the top list's last interval joins that list,
// coalescing with its last interval when it overlaps or touches it; any other interval (a start
// that steps back, or the first one after break_run) begins a new list. A finished list merges
// with the one below while that one is at most twice as long, so the lists shrink geometrically up
// the stack: merging costs linear time when the runs overlap (tiles running the same steps), and
// O(n log n) at worst. The last interval stays inline, so a union of one interval allocates
// nothing; the buffers grow by doubling.
class IntervalUnion {
 public:
  // Adds [interval.start, interval.end); the caller passes only intervals with start < end.
  // `scratch` is working space that the caller may share between unions.
  void add(Interval interval, std::vector<Interval>& scratch) {
    if (run_open_ && interval.start >= last_.start) {
      if (interval.start <= last_.end) {
        if (interval.end > last_.end) last_.end = interval.end;
      } else {
        stored_.push_back(last_);
        last_ = interval;
      }
      return;
    }
    begin_list(interval, scratch);
  }

  // The next interval begins a new list: its order says nothing about the current one's.
  void break_run() noexcept { run_open_ = false; }

  // Number of positions covered by the intervals added so far. Merges every list into one.
  std::uint64_t length(std::vector<Interval>& scratch);

 private:
  void begin_list(Interval interval, std::vector<Interval>& scratch);
  void store_last();
  void merge_top_two(std::vector<Interval>& scratch);
  std::size_t list_begin(std::size_t list) const noexcept;
  std::size_t list_size(std::size_t list) const noexcept;

  std::vector<Interval> stored_;          // the lists one after another, but for `last_`
  std::vector<std::size_t> list_starts_;  // where each list after the first begins in stored_
  Interval last_;                         // the top list's last interval, while has_last_
  bool has_last_ = false;
  bool run_open_ = false;
};

}  // namespace mosa_profile::detail
