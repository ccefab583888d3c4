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

std::size_t IntervalUnion::list_begin(std::size_t list) const noexcept {
  return list == 0 ? 0 : list_starts_[list - 1];
}

std::size_t IntervalUnion::list_size(std::size_t list) const noexcept {
  const std::size_t end = list < list_starts_.size() ? list_starts_[list] : stored_.size();
  return end - list_begin(list);
}

void IntervalUnion::store_last() {
  if (has_last_) stored_.push_back(last_);
  has_last_ = false;
}

void IntervalUnion::merge_top_two(std::vector<Interval>& scratch) {
  const std::size_t top = list_starts_.size();
  const Interval* a = stored_.data() + list_begin(top - 1);
  const Interval* const a_end = stored_.data() + list_starts_.back();
  const Interval* b = a_end;
  const Interval* const b_end = stored_.data() + stored_.size();
  scratch.clear();
  while (a != a_end && b != b_end) append_coalesced(scratch, a->start <= b->start ? *a++ : *b++);
  for (; a != a_end; ++a) append_coalesced(scratch, *a);
  for (; b != b_end; ++b) append_coalesced(scratch, *b);
  stored_.resize(list_begin(top - 1));
  stored_.insert(stored_.end(), scratch.begin(), scratch.end());
  list_starts_.pop_back();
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
  run_open_ = true;
}

std::uint64_t IntervalUnion::length(std::vector<Interval>& scratch) {
  std::uint64_t total = 0;
  if (list_starts_.empty()) {
    // One list: already disjoint, nothing to merge.
    for (const Interval& interval : stored_) total += interval.end - interval.start;
    return has_last_ ? total + (last_.end - last_.start) : total;
  }
  store_last();
  run_open_ = false;
  while (!list_starts_.empty()) merge_top_two(scratch);
  for (const Interval& interval : stored_) total += interval.end - interval.start;
  return total;
}

}  // namespace mosa_profile::detail
