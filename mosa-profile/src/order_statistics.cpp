#include "order_statistics.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>
#include <utility>

namespace mosa_profile::detail {
namespace {

// Below this many values a comparison selection finishes faster than a histogram pass.
constexpr std::size_t small_selection = 48;
constexpr unsigned widest_digit = 12;
using Histogram = std::array<std::uint32_t, std::size_t{1} << widest_digit>;

// The digit of every value: the `width` bits from `shift` up. The values agree above it.
struct Digit {
  unsigned shift = 0;
  unsigned width = 0;

  std::uint32_t of(std::uint32_t value) const noexcept {
    return value >> shift & ((std::uint32_t{1} << width) - 1);
  }
};

// The digit that the value of rank `rank` (0-based, ascending) has, and that value's rank among
// the values with that digit.
struct Bucket {
  std::uint32_t digit = 0;
  std::size_t rank = 0;
};

// The buckets of two ranks, `low_rank` <= `high_rank`, in one scan of the counts.
std::pair<Bucket, Bucket> buckets_of(const Histogram& counts, std::size_t low_rank,
                                     std::size_t high_rank) noexcept {
  std::uint32_t digit = 0;
  std::size_t below = 0;  // how many values have a digit less than `digit`
  while (below + counts[digit] <= low_rank) below += counts[digit++];
  const Bucket low{.digit = digit, .rank = low_rank - below};
  while (below + counts[digit] <= high_rank) below += counts[digit++];
  return {low, Bucket{.digit = digit, .rank = high_rank - below}};
}

// The smallest and the largest of a list and its sum.
struct Range {
  std::uint32_t minimum = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t maximum = 0;
  std::uint64_t sum = 0;

  void add(std::uint32_t value) noexcept {
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
    sum += value;
  }
};

// Alternate values in two ranges, so that the comparisons of one do not wait on the other's.
Range range_of(std::span<const std::uint32_t> values) noexcept {
  Range even;
  Range odd;
  std::size_t next = 0;
  for (; next + 2 <= values.size(); next += 2) {
    even.add(values[next]);
    odd.add(values[next + 1]);
  }
  if (next < values.size()) even.add(values[next]);
  return {.minimum = std::min(even.minimum, odd.minimum),
          .maximum = std::max(even.maximum, odd.maximum),
          .sum = even.sum + odd.sum};
}

// The value of rank `rank` in [first, last), whose order it changes.
std::uint32_t select(std::uint32_t* first, std::uint32_t* last, std::size_t rank) noexcept {
  std::uint32_t* const chosen = first + rank;
  std::nth_element(first, chosen, last);
  return *chosen;
}

}  // namespace

OrderStatistics order_statistics(std::span<std::uint32_t> values) noexcept {
  if (values.empty()) return {};
  const Range range = range_of(values);
  const std::uint32_t minimum = range.minimum;
  const std::uint32_t maximum = range.maximum;
  OrderStatistics statistics{.minimum = minimum, .maximum = maximum, .sum = range.sum};
  const std::size_t median_rank = percentile_index(values.size(), 50);
  const std::size_t p95_rank = percentile_index(values.size(), 95);
  std::uint32_t* const begin = values.data();
  std::uint32_t* const end = begin + values.size();
  if (minimum == maximum || values.size() < small_selection ||
      values.size() > std::numeric_limits<std::uint32_t>::max()) {
    // Equal values, too few for a histogram pass, or too many for its counts: a comparison
    // selection, as the ranks ask.
    statistics.p95 = select(begin, end, p95_rank);
    statistics.median = select(begin, begin + p95_rank, median_rank);
    return statistics;
  }
  // Every value shares the bits above the highest bit in which the extremes differ, so the digit
  // ends at that bit; it has two bits fewer than the list's length, from 8 up to widest_digit,
  // since a pass costs its histogram besides the list. One histogram serves both ranks.
  const auto differing_bits = static_cast<unsigned>(std::bit_width(minimum ^ maximum));
  const auto length_bits = static_cast<unsigned>(std::bit_width(values.size()));
  const unsigned width = std::min({differing_bits, widest_digit, std::max(8U, length_bits - 2)});
  const Digit digit{.shift = differing_bits - width, .width = width};
  Histogram counts;
  std::fill_n(counts.begin(), std::size_t{1} << width, 0U);
  for (const std::uint32_t value : values) ++counts[digit.of(value)];
  const std::pair<Bucket, Bucket> buckets = buckets_of(counts, median_rank, p95_rank);
  const Bucket median = buckets.first;
  const Bucket p95 = buckets.second;
  const std::uint32_t high_bits = minimum >> digit.shift >> width << width;
  if (digit.shift == 0) {
    statistics.median = high_bits | median.digit;
    statistics.p95 = high_bits | p95.digit;
    return statistics;
  }
  // The values of the median's digit move to the front and those of the 95th percentile's to the
  // back, in one pass; each rank is then selected by comparison among its digit's values only.
  if (median.digit == p95.digit) {
    std::uint32_t* const candidates_end = std::partition(
        begin, end, [&](std::uint32_t value) { return digit.of(value) == p95.digit; });
    statistics.p95 = select(begin, candidates_end, p95.rank);
    statistics.median = select(begin, begin + p95.rank, median.rank);
    return statistics;
  }
  std::uint32_t* low = begin;
  std::uint32_t* high = end;
  for (std::uint32_t* at = begin; at < high;) {
    const std::uint32_t of = digit.of(*at);
    if (of == median.digit) {
      std::swap(*at++, *low++);
    } else if (of == p95.digit) {
      std::swap(*at, *--high);
    } else {
      ++at;
    }
  }
  statistics.median = select(begin, low, median.rank);
  statistics.p95 = select(high, end, p95.rank);
  return statistics;
}

}  // namespace mosa_profile::detail
