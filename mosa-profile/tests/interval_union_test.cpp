// The union gathered as the walk goes against union_length over the same intervals: runs that come
// sorted (a tile's samples in execution order), one run after another (tile after tile), and
// starts that step back, over seeded inputs, added one at a time or in slices.
#include "interval_union.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/cycle_arithmetic.hpp>

namespace {

using mosa_profile::Interval;

std::uint64_t draw(std::mt19937_64& rng, std::uint64_t low, std::uint64_t high) {
  return std::uniform_int_distribution<std::uint64_t>{low, high}(rng);
}

TEST(IntervalUnion, EqualsUnionLengthOnSortedAndSteppingBackRuns) {
  std::mt19937_64 rng{0x756e696f6e};
  std::vector<Interval> scratch;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    SCOPED_TRACE(iteration);
    // Mostly sorted runs that overlap one another (tiles running the same steps), or runs whose
    // starts step back now and then, or intervals in any order, or runs that repeat the first one
    // a few positions off (the same steps on tiles slightly out of step); far apart or near the top
    // of the 64-bit range, with room below it for a run of 40 intervals 5,040 positions apart.
    const std::uint64_t kind = draw(rng, 0, 3);
    const std::uint64_t base = draw(rng, 0, 3) == 0 ? UINT64_MAX - 300'000 : draw(rng, 0, 1000);
    const std::uint64_t gap = draw(rng, 0, 1) == 0 ? 5 : 5000;
    std::vector<Interval> all;
    std::vector<Interval> first_run;
    mosa_profile::detail::IntervalUnion union_of;
    for (std::uint64_t run = draw(rng, 0, 12); run > 0; --run) {
      // A run reaches the union one interval at a time, or in slices through add_all.
      const bool in_slices = draw(rng, 0, 1) == 0;
      std::vector<Interval> slice;
      const std::uint64_t slice_length = draw(rng, 1, 50);
      std::uint64_t cursor = base + draw(rng, 0, 40);
      const std::uint64_t length =
          kind == 3 && !first_run.empty() ? first_run.size() : draw(rng, 0, 40);
      for (std::uint64_t i = 0; i < length; ++i) {
        std::uint64_t start = cursor + draw(rng, 0, gap);
        if (kind == 1 && draw(rng, 0, 4) == 0) start -= std::min<std::uint64_t>(start - base, 30);
        if (kind == 2) start = base + draw(rng, 0, 2000);
        std::uint64_t end = start + draw(rng, 1, 40);
        if (kind == 3 && first_run.size() == length) {
          start =
              first_run[i].start + draw(rng, 0, 6) - std::min<std::uint64_t>(first_run[i].start, 3);
          end = std::max(start + 1, first_run[i].end + draw(rng, 0, 6) -
                                        std::min<std::uint64_t>(first_run[i].end, 3));
        }
        const Interval interval{.start = start, .end = end};
        all.push_back(interval);
        if (in_slices) {
          slice.push_back(interval);
          if (slice.size() == slice_length) {
            union_of.add_all(slice, scratch);
            slice.clear();
          }
        } else {
          union_of.add(interval, scratch);
        }
        cursor = interval.end;
      }
      union_of.add_all(slice, scratch);
      if (kind == 3 && first_run.empty()) first_run.assign(all.begin(), all.end());
    }
    ASSERT_EQ(union_of.length(scratch), mosa_profile::union_length(all));
    // The extent: the smallest start and the largest end, by brute force.
    Interval extent;
    for (const Interval& interval : all) {
      extent = extent.end == 0 ? interval
                               : Interval{.start = std::min(extent.start, interval.start),
                                          .end = std::max(extent.end, interval.end)};
    }
    ASSERT_EQ(union_of.extent(), extent);
  }
}

TEST(IntervalUnion, JoinsTouchingIntervalsAndCountsNothingTwice) {
  struct Case {
    std::vector<Interval> intervals;
    std::uint64_t length;
    Interval extent;
  };
  const std::vector<Case> cases{
      {.intervals = {}, .length = 0, .extent = {}},
      {.intervals = {{0, 10}, {10, 20}, {5, 8}, {15, 30}, {40, 41}},
       .length = 31,
       .extent = {0, 41}},
      // Steps back onto the last interval only, then onto it and the one before, then between.
      {.intervals = {{100, 110}, {120, 130}, {115, 121}}, .length = 25, .extent = {100, 130}},
      {.intervals = {{100, 110}, {120, 130}, {110, 120}}, .length = 30, .extent = {100, 130}},
      {.intervals = {{100, 110}, {120, 130}, {112, 114}, {114, 115}},
       .length = 23,
       .extent = {100, 130}},
      {.intervals = {{100, 110}, {120, 130}, {105, 125}, {90, 91}},
       .length = 31,
       .extent = {90, 130}},
      // One interval, held inline.
      {.intervals = {{7, 9}}, .length = 2, .extent = {7, 9}},
  };
  for (const Case& test : cases) {
    std::vector<Interval> scratch;
    mosa_profile::detail::IntervalUnion one_at_a_time;
    for (const Interval interval : test.intervals) one_at_a_time.add(interval, scratch);
    EXPECT_EQ(one_at_a_time.length(scratch), test.length);
    EXPECT_EQ(one_at_a_time.extent(), test.extent);
    mosa_profile::detail::IntervalUnion together;
    together.add_all(test.intervals, scratch);
    EXPECT_EQ(together.length(scratch), test.length);
    EXPECT_EQ(together.extent(), test.extent);
    EXPECT_EQ(mosa_profile::union_length(test.intervals), test.length);
  }
}

}  // namespace
