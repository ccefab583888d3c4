#pragma once

// The length of a union of intervals gathered as a walk goes, without keeping every interval: a
// tile's samples come in execution order, so the intervals of one group from one tile mostly
// arrive sorted by start and coalesce as they come. The result equals union_length over the same
// intervals.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>

namespace mosa_profile::detail {

// A stack of lists, each sorted by start, its intervals not overlapping (add() joins those that
// touch; add_all() may leave them apart, which changes no length). An interval joins the top list
// when it can stay so: when it starts at or after the start of that list's last interval
// (coalescing with it when it overlaps or touches it), or when it starts before it but overlaps or
// touches exactly one interval of the list, which then grows in place (the same step on the next
// tile). Any other interval begins a new list. A finished list merges with the one below while that
// one is at most twice as long, so the lists shrink geometrically up the stack: merging costs
// linear time when the runs overlap (tiles running the same steps), and O(n log n) at worst. The
// last interval stays inline, so a union of one interval allocates nothing; the buffers grow by
// doubling.
class IntervalUnion {
 public:
  // Adds [interval.start, interval.end); the caller passes only intervals with start < end.
  // `scratch` is working space that the caller may share between unions.
  // The common case, an interval at or after the last one, is inlined into each walk; its call
  // would cost as much as its body.
  [[gnu::always_inline]] void add(Interval interval, std::vector<Interval>& scratch) {
    if (has_last_ && interval.start >= last_.start) {
      if (interval.start <= last_.end) {
        if (interval.end > last_.end) last_.end = interval.end;
      } else {
        stored_.push_back(last_);
        last_ = interval;
      }
      return;
    }
    if (joins_at_hint(interval)) return;
    add_before_last(interval, scratch);
  }

  // Adds every interval of `intervals` in order, as add() would one at a time. A tile's samples,
  // each starting at or after the end of the one before, are appended as they stand, in one copy.
  void add_all(std::span<const Interval> intervals, std::vector<Interval>& scratch);

  // Number of positions covered by the intervals added so far. Merges every list into one.
  std::uint64_t length(std::vector<Interval>& scratch);

  // Forgets every interval added, keeping the storage for the next union.
  void clear() noexcept {
    stored_.clear();
    list_starts_.clear();
    last_ = {};
    has_last_ = false;
    next_join_ = 0;
  }

  // The smallest start and the largest end of the intervals added so far, [0, 0) for none. Valid
  // after length() and until the next add().
  Interval extent() const noexcept;

 private:
  // The join of add_before_last where it is mostly found, inline: `interval` reaches the stored
  // interval after the one joined last, and not the one after that.
  [[gnu::always_inline]] bool joins_at_hint(Interval interval) noexcept {
    const std::size_t hint = next_join_;
    const std::size_t top = list_starts_.empty() ? 0 : list_starts_.back();
    if (!has_last_ || hint >= stored_.size() || hint <= top) return false;
    Interval& reached = stored_[hint];
    if (reached.end < interval.start || stored_[hint - 1].end >= interval.start ||
        interval.end < reached.start) {
      return false;
    }
    const Interval& next = hint + 1 == stored_.size() ? last_ : stored_[hint + 1];
    if (interval.end >= next.start) return false;
    reached.start = std::min(reached.start, interval.start);
    reached.end = std::max(reached.end, interval.end);
    next_join_ = hint + 1;
    return true;
  }

  bool follow_in_order(std::span<const Interval> intervals) const noexcept;
  void add_before_last(Interval interval, std::vector<Interval>& scratch);
  bool join_top_list(Interval interval) noexcept;
  std::size_t reaching(std::uint64_t position) const noexcept;
  std::size_t top_begin() const noexcept;
  void begin_list(Interval interval, std::vector<Interval>& scratch);
  void store_last();
  void merge_top_two(std::vector<Interval>& scratch);
  std::size_t list_begin(std::size_t list) const noexcept;
  std::size_t list_size(std::size_t list) const noexcept;

  std::vector<Interval> stored_;          // the lists one after another, but for `last_`
  std::vector<std::size_t> list_starts_;  // where each list after the first begins in stored_
  Interval last_;                         // the top list's last interval, while has_last_
  bool has_last_ = false;
  std::size_t next_join_ = 0;  // where the next join is looked for first: after the last one
};

}  // namespace mosa_profile::detail
