#include "interval_union.hpp"

#include <algorithm>

namespace mosa_profile::detail {

std::size_t IntervalUnion::list_begin(std::size_t list) const noexcept {
  return list == 0 ? 0 : list_starts_[list - 1];
}

std::size_t IntervalUnion::list_size(std::size_t list) const noexcept {
  const std::size_t end = list < list_starts_.size() ? list_starts_[list] : stored_.size();
  return end - list_begin(list);
}

std::size_t IntervalUnion::top_begin() const noexcept {
  return list_begin(list_starts_.size());
}

// The index in stored_ of the top list's first interval whose end reaches `position`, or
// stored_.size() for the last interval. The joins of one tile come in order, so the place after
// the previous join is tried first.
std::size_t IntervalUnion::reaching(std::uint64_t position) const noexcept {
  const std::size_t begin = top_begin();
  const std::size_t hint = next_join_;
  if (hint < stored_.size() && hint > begin && stored_[hint].end >= position &&
      stored_[hint - 1].end < position) {
    return hint;
  }
  if (stored_.size() == begin || stored_.back().end < position) return stored_.size();
  const auto found =
      std::partition_point(stored_.begin() + static_cast<std::ptrdiff_t>(begin), stored_.end(),
                           [position](const Interval& stored) { return stored.end < position; });
  return static_cast<std::size_t>(found - stored_.begin());
}

// Joins `interval`, which starts before the last interval, to the top list when it overlaps or
// touches exactly one of its intervals: the same step on the next tile. That interval grows in
// place.
bool IntervalUnion::join_top_list(Interval interval) noexcept {
  const std::size_t index = reaching(interval.start);
  Interval& reached = index == stored_.size() ? last_ : stored_[index];
  // Before the reached interval, or reaching past it to the next one, it would need room.
  if (interval.end < reached.start) return false;
  if (index < stored_.size()) {
    const Interval& next = index + 1 == stored_.size() ? last_ : stored_[index + 1];
    if (interval.end >= next.start) return false;
  }
  reached.start = std::min(reached.start, interval.start);
  reached.end = std::max(reached.end, interval.end);
  next_join_ = index + 1;
  return true;
}

void IntervalUnion::add_before_last(Interval interval, std::vector<Interval>& scratch) {
  if (has_last_ && join_top_list(interval)) return;
  begin_list(interval, scratch);
}

// Whether `intervals` can follow the intervals added so far as they stand: each starts at or after
// the end of the one before it, the first at or after the end of the last one added.
bool IntervalUnion::follow_in_order(std::span<const Interval> intervals) const noexcept {
  if (intervals.empty()) return false;
  if (has_last_ ? intervals.front().start < last_.end : !stored_.empty()) return false;
  bool in_order = true;
  for (std::size_t next = 1; next < intervals.size(); ++next) {
    in_order &= intervals[next].start >= intervals[next - 1].end;
  }
  return in_order;
}

void IntervalUnion::add_all(std::span<const Interval> intervals, std::vector<Interval>& scratch) {
  if (!follow_in_order(intervals)) {
    for (const Interval& interval : intervals) add(interval, scratch);
    return;
  }
  // They extend the top list, touching intervals left apart: still sorted, still disjoint.
  if (has_last_) stored_.push_back(last_);
  stored_.insert(stored_.end(), intervals.begin(), intervals.end() - 1);
  last_ = intervals.back();
  has_last_ = true;
}

void IntervalUnion::store_last() {
  if (has_last_) stored_.push_back(last_);
  has_last_ = false;
}

void IntervalUnion::merge_top_two(std::vector<Interval>& scratch) {
  const std::size_t lower_begin = list_begin(list_starts_.size() - 1);
  const std::size_t upper_begin = list_starts_.back();
  list_starts_.pop_back();
  // Lists in order already, apart by at least one position: together they are one list.
  if (stored_[upper_begin - 1].end < stored_[upper_begin].start) return;
  // The lower list moves aside and the merge writes over it: the write position never passes the
  // read position of the upper list, which starts where the lower one ends.
  scratch.assign(stored_.begin() + static_cast<std::ptrdiff_t>(lower_begin),
                 stored_.begin() + static_cast<std::ptrdiff_t>(upper_begin));
  const Interval* a = scratch.data();
  const Interval* const a_end = a + scratch.size();
  std::size_t b = upper_begin;
  const std::size_t b_end = stored_.size();
  std::size_t out = lower_begin;
  const auto append = [this, &out, lower_begin](Interval next) {
    if (out > lower_begin && next.start <= stored_[out - 1].end) {
      stored_[out - 1].end = std::max(stored_[out - 1].end, next.end);
    } else {
      stored_[out++] = next;
    }
  };
  // Which list goes next follows no pattern: chosen without a branch.
  while (a != a_end && b != b_end) {
    const Interval upper = stored_[b];
    const bool lower_first = a->start <= upper.start;
    const Interval next = lower_first ? *a : upper;
    a += lower_first ? 1 : 0;
    b += lower_first ? 0 : 1;
    append(next);
  }
  for (; a != a_end; ++a) append(*a);
  for (; b != b_end; ++b) append(stored_[b]);
  stored_.resize(out);
}

void IntervalUnion::begin_list(Interval interval, std::vector<Interval>& scratch) {
  if (has_last_) {
    store_last();
    while (!list_starts_.empty() &&
           list_size(list_starts_.size() - 1) <= 2 * list_size(list_starts_.size())) {
      merge_top_two(scratch);
    }
    list_starts_.push_back(stored_.size());
  }
  last_ = interval;
  has_last_ = true;
}

std::uint64_t IntervalUnion::length(std::vector<Interval>& scratch) {
  std::uint64_t total = 0;
  if (list_starts_.empty()) {
    // One list: already disjoint, nothing to merge.
    for (const Interval& interval : stored_) total += interval.end - interval.start;
    return has_last_ ? total + (last_.end - last_.start) : total;
  }
  store_last();
  while (!list_starts_.empty()) merge_top_two(scratch);
  for (const Interval& interval : stored_) total += interval.end - interval.start;
  return total;
}

// After length() one sorted list remains, but for last_ while it was the only one.
Interval IntervalUnion::extent() const noexcept {
  if (stored_.empty()) return has_last_ ? last_ : Interval{};
  return {.start = stored_.front().start, .end = has_last_ ? last_.end : stored_.back().end};
}

}  // namespace mosa_profile::detail
