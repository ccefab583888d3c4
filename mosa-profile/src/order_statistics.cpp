#include "order_statistics.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace mosa_profile::detail {
namespace {

// Below this many candidates a comparison selection finishes faster than another digit pass.
constexpr std::size_t small_selection = 48;
constexpr unsigned digit_bits = 8;
constexpr std::uint32_t digit_mask = (1U << digit_bits) - 1;

using Histogram = std::array<std::size_t, 1U << digit_bits>;

Histogram histogram(std::span<const std::uint32_t> values, unsigned shift) {
  Histogram counts{};
  for (const std::uint32_t value : values) ++counts[(value >> shift) & digit_mask];
  return counts;
}

// The digit of the element of rank `rank` and the number of elements of smaller digits.
std::pair<std::uint32_t, std::size_t> digit_of_rank(const Histogram& counts, std::size_t rank) {
  std::size_t below = 0;
  std::uint32_t digit = 0;
  while (below + counts[digit] <= rank) below += counts[digit++];
  return {digit, below};
}

// The next digit down: it may overlap the one just chosen, whose bits the candidates all share.
unsigned next_shift(unsigned shift) noexcept {
  return shift > digit_bits ? shift - digit_bits : 0;
}

// Swaps the elements whose digit at `shift` is `digit` to the front, keeping every element, and
// returns their count. Without a branch on the digit: it follows no pattern.
std::size_t move_digit_to_front(std::span<std::uint32_t> values, unsigned shift,
                                std::uint32_t digit) noexcept {
  std::size_t kept = 0;
  for (std::uint32_t& value : values) {
    const bool match = ((value >> shift) & digit_mask) == digit;
    const std::uint32_t front = values[kept];
    const std::uint32_t moved = value;
    value = match ? front : moved;
    values[kept] = match ? moved : front;
    kept += match ? 1 : 0;
  }
  return kept;
}

// The element of rank `rank` (0-based, ascending) of `values`, whose elements all share their
// bits above `shift` + digit_bits and whose digit histogram at `shift` is `counts`. Moves the
// elements of each chosen digit to the front, so the list keeps its elements, in another order.
std::uint32_t select_rank(std::span<std::uint32_t> values, std::size_t rank, unsigned shift,
                          Histogram counts) {
  for (;;) {
    const auto [digit, below] = digit_of_rank(counts, rank);
    const std::size_t kept = move_digit_to_front(values, shift, digit);
    values = values.first(kept);
    rank -= below;
    // Every remaining element agrees on every bit down to `shift`: with shift 0 they are equal.
    if (shift == 0) return values.front();
    shift = next_shift(shift);
    if (values.size() < small_selection) break;
    counts = histogram(values, shift);
  }
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

}  // namespace

OrderStatistics order_statistics(std::span<std::uint32_t> values) noexcept {
  if (values.empty()) return {};
  const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
  OrderStatistics statistics{.minimum = *smallest, .maximum = *largest};
  const std::size_t median_rank = percentile_index(values.size(), 50);
  const std::size_t p95_rank = percentile_index(values.size(), 95);
  if (statistics.minimum == statistics.maximum || values.size() < small_selection) {
    // Equal values, or too few for digit passes: a comparison selection, as the ranks ask.
    const auto p95 = values.begin() + static_cast<std::ptrdiff_t>(p95_rank);
    const auto median = values.begin() + static_cast<std::ptrdiff_t>(median_rank);
    std::nth_element(values.begin(), p95, values.end());
    std::nth_element(values.begin(), median, p95);
    statistics.median = *median;
    statistics.p95 = *p95;
    return statistics;
  }
  // Every element shares the bits above the highest bit in which the extremes differ, so the
  // digit passes start at the digit whose top bit is that one. One histogram serves both ranks.
  const auto top_bit =
      static_cast<unsigned>(std::bit_width(statistics.minimum ^ statistics.maximum) - 1);
  const unsigned shift = top_bit >= digit_bits ? top_bit + 1 - digit_bits : 0;
  const Histogram counts = histogram(values, shift);
  statistics.p95 = select_rank(values, p95_rank, shift, counts);
  statistics.median = select_rank(values, median_rank, shift, counts);
  return statistics;
}

}  // namespace mosa_profile::detail
