#include "order_statistics.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace mosa_profile::detail {
namespace {

// Below this many values a comparison selection finishes faster than a histogram pass.
constexpr std::size_t small_selection = 48;
constexpr unsigned widest_digit = 12;
// One count per digit, and one more that the values outside the candidates fall into, so that
// a pass counts without a branch.
using Histogram = std::array<std::uint32_t, (1U << widest_digit) + 1>;

// The digit of a pass: the `width` bits from `shift` up. The candidates are the values whose bits
// above the digit read `prefix`.
struct Digit {
  unsigned shift = 0;
  unsigned width = 0;
  std::uint64_t prefix = 0;
};

void count_digits(std::span<const std::uint32_t> values, const Digit& digit, Histogram& counts) {
  const std::uint64_t mask = (std::uint64_t{1} << digit.width) - 1;
  const auto outside = static_cast<std::uint32_t>(mask + 1);
  std::fill_n(counts.begin(), outside + 1, 0U);
  for (const std::uint32_t value : values) {
    const bool candidate = value >> digit.shift >> digit.width == digit.prefix;
    ++counts[candidate ? static_cast<std::uint32_t>(value >> digit.shift & mask) : outside];
  }
}

// The value of rank `rank` (0-based, ascending) among the candidates of `digit`, whose digits
// `first` holds: digit by digit, each later pass counting into `work` the candidates that agree
// on the bits chosen so far. `first` stays as it is, for the next rank.
std::uint32_t select_rank(std::span<const std::uint32_t> values, std::size_t rank, Digit digit,
                          const Histogram& first, Histogram& work) {
  const Histogram* counts = &first;
  for (;;) {
    std::uint32_t chosen = 0;
    while (rank >= (*counts)[chosen]) rank -= (*counts)[chosen++];
    const std::uint64_t prefix = digit.prefix << digit.width | chosen;
    if (digit.shift == 0) return static_cast<std::uint32_t>(prefix);
    const unsigned width = std::min(digit.shift, widest_digit);
    digit = {.shift = digit.shift - width, .width = width, .prefix = prefix};
    count_digits(values, digit, work);
    counts = &work;
  }
}

}  // namespace

OrderStatistics order_statistics(std::span<std::uint32_t> values) noexcept {
  if (values.empty()) return {};
  std::uint32_t minimum = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t maximum = 0;
  std::uint64_t sum = 0;
  for (const std::uint32_t value : values) {
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
    sum += value;
  }
  OrderStatistics statistics{.minimum = minimum, .maximum = maximum, .sum = sum};
  const std::size_t median_rank = percentile_index(values.size(), 50);
  const std::size_t p95_rank = percentile_index(values.size(), 95);
  if (minimum == maximum || values.size() < small_selection ||
      values.size() > std::numeric_limits<std::uint32_t>::max()) {
    // Equal values, too few for histogram passes, or too many for their counts: a comparison
    // selection, as the ranks ask.
    const auto p95 = values.begin() + static_cast<std::ptrdiff_t>(p95_rank);
    const auto median = values.begin() + static_cast<std::ptrdiff_t>(median_rank);
    std::nth_element(values.begin(), p95, values.end());
    std::nth_element(values.begin(), median, p95);
    statistics.median = *median;
    statistics.p95 = *p95;
    return statistics;
  }
  // Every value shares the bits above the highest bit in which the extremes differ, so the first
  // digit ends at that bit; it is as wide as the list is long, up to widest_digit bits, since a
  // pass costs its histogram besides the list. One histogram serves both ranks.
  const auto differing_bits = static_cast<unsigned>(std::bit_width(minimum ^ maximum));
  const unsigned width =
      std::min({differing_bits, widest_digit,
                std::max(8U, static_cast<unsigned>(std::bit_width(values.size())))});
  const unsigned shift = differing_bits - width;
  const Digit first{
      .shift = shift, .width = width, .prefix = std::uint64_t{minimum} >> shift >> width};
  Histogram counts;
  Histogram work;
  count_digits(values, first, counts);
  statistics.p95 = select_rank(values, p95_rank, first, counts, work);
  statistics.median = select_rank(values, median_rank, first, counts, work);
  return statistics;
}

}  // namespace mosa_profile::detail
