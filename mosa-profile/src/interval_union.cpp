#include "interval_union.hpp"

#include <algorithm>

namespace mosa_profile::detail {
namespace {

// Appends `next` to a list sorted by start, joining the last interval when they overlap or touch.
void append_coalesced(std::vector<Interval>& list, Interval next) {
  if (!list.empty() && next.start <= list.back().end) {
    list.back().end = std::max(list.back().end, next.end);
  } else {
    list.push_back(next);
  }
}

}  // namespace

std::size_t IntervalUnion::list_size(std::size_t list) const noexcept {
  const std::size_t end =
      list + 1 < list_starts_.size() ? list_starts_[list + 1] : intervals_.size();
  return end - list_starts_[list];
}

void IntervalUnion::merge_top_two(std::vector<Interval>& scratch) {
  const std::size_t lower = list_starts_[list_starts_.size() - 2];
  const std::size_t upper = list_starts_.back();
  const Interval* a = intervals_.data() + lower;
  const Interval* const a_end = intervals_.data() + upper;
  const Interval* b = a_end;
  const Interval* const b_end = intervals_.data() + intervals_.size();
  scratch.clear();
  while (a != a_end && b != b_end) append_coalesced(scratch, a->start <= b->start ? *a++ : *b++);
  for (; a != a_end; ++a) append_coalesced(scratch, *a);
  for (; b != b_end; ++b) append_coalesced(scratch, *b);
  intervals_.resize(lower);
  intervals_.insert(intervals_.end(), scratch.begin(), scratch.end());
  list_starts_.pop_back();
}

void IntervalUnion::begin_list(Interval interval, std::vector<Interval>& scratch) {
  while (list_starts_.size() >= 2 &&
         list_size(list_starts_.size() - 2) <= 2 * list_size(list_starts_.size() - 1)) {
    merge_top_two(scratch);
  }
  list_starts_.push_back(intervals_.size());
  intervals_.push_back(interval);
  run_open_ = true;
}

std::uint64_t IntervalUnion::length(std::vector<Interval>& scratch) {
  while (list_starts_.size() >= 2) merge_top_two(scratch);
  run_open_ = false;
  std::uint64_t total = 0;
  for (const Interval& interval : intervals_) total += interval.end - interval.start;
  return total;
}

}  // namespace mosa_profile::detail
