#include "order_statistics.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/cycle_arithmetic.hpp>

#include "flat_set.hpp"

namespace {

// Checks order_statistics(values) against the sorted list, which it returns; `values` is left as
// order_statistics leaves it.
std::vector<std::uint32_t> expect_matches_sorted(std::vector<std::uint32_t>& values) {
  std::vector<std::uint32_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const auto statistics = mosa_profile::detail::order_statistics(values);
  EXPECT_EQ(statistics.minimum, sorted.empty() ? 0 : sorted.front());
  EXPECT_EQ(statistics.median, mosa_profile::percentile(sorted, 50));
  EXPECT_EQ(statistics.p95, mosa_profile::percentile(sorted, 95));
  EXPECT_EQ(statistics.maximum, sorted.empty() ? 0 : sorted.back());
  EXPECT_EQ(statistics.sum, std::accumulate(sorted.begin(), sorted.end(), std::uint64_t{0}));
  return sorted;
}

TEST(OrderStatistics, MatchesPercentilesOfTheSortedList) {
  std::mt19937_64 rng{0x73656c656374};
  for (int iteration = 0; iteration < 2000; ++iteration) {
    SCOPED_TRACE(iteration);
    std::vector<std::uint32_t> values(std::uniform_int_distribution<std::size_t>{0, 300}(rng));
    // Narrow ranges make many equal values, wide ones reach the 32-bit extremes.
    const std::uint32_t top = iteration % 2 == 0 ? 5 : UINT32_MAX;
    for (auto& value : values) value = std::uniform_int_distribution<std::uint32_t>{0, top}(rng);
    expect_matches_sorted(values);
  }
}

// Long lists whose values share their high bits and differ in a few low ones, or spread over all
// 32: the digit passes start at different digits and end in few candidates or many equal ones.
TEST(OrderStatistics, MatchesPercentilesOfLongListsOfEveryRange) {
  std::mt19937_64 rng{0x7261646978};
  for (std::uint32_t iteration = 0; iteration < 300; ++iteration) {
    SCOPED_TRACE(iteration);
    std::vector<std::uint32_t> values(std::uniform_int_distribution<std::size_t>{48, 5000}(rng));
    const std::uint32_t base = iteration % 3 == 0 ? 0 : 0x8000'0000U + (iteration % 7) * 977U;
    const std::uint32_t spread = iteration % 5 == 0 ? 1 : (iteration % 5 == 1 ? 300 : 70'000);
    for (auto& value : values) {
      value = iteration % 11 == 0
                  ? static_cast<std::uint32_t>(rng())
                  : base + std::uniform_int_distribution<std::uint32_t>{0, spread}(rng);
    }
    expect_matches_sorted(values);
  }
}

// Most values close together and a few outliers far below and above: the digit spans the whole
// range, so both percentiles fall among the close values, in one digit or in two neighbouring
// ones, which hold many equal values.
TEST(OrderStatistics, MatchesPercentilesWhenOutliersStretchTheRange) {
  std::mt19937_64 rng{0x6f75746c6965};
  for (std::uint32_t iteration = 0; iteration < 300; ++iteration) {
    SCOPED_TRACE(iteration);
    std::vector<std::uint32_t> values(std::uniform_int_distribution<std::size_t>{48, 4000}(rng));
    const std::uint32_t centre = std::uniform_int_distribution<std::uint32_t>{1000, 1U << 30}(rng);
    const std::uint32_t spread = iteration % 3 == 0 ? 0 : (iteration % 3 == 1 ? 7 : 5000);
    for (auto& value : values) {
      const std::uint32_t outlier = std::uniform_int_distribution<std::uint32_t>{0, 40}(rng);
      value = outlier == 0 ? std::uniform_int_distribution<std::uint32_t>{0, 999}(rng)
              : outlier == 1
                  ? UINT32_MAX - std::uniform_int_distribution<std::uint32_t>{0, 9}(rng)
                  : centre + std::uniform_int_distribution<std::uint32_t>{0, spread}(rng);
    }
    const std::vector<std::uint32_t> sorted = expect_matches_sorted(values);
    // The values themselves are only reordered.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, sorted);
  }
}

TEST(FlatSet64, CountsDistinctKeysLikeAnOrderedSet) {
  std::mt19937_64 rng{0x666c6174};
  for (int iteration = 0; iteration < 200; ++iteration) {
    SCOPED_TRACE(iteration);
    mosa_profile::detail::FlatSet64 flat;
    std::set<std::uint64_t> reference;
    const std::size_t inserts = std::uniform_int_distribution<std::size_t>{0, 3000}(rng);
    for (std::size_t i = 0; i < inserts; ++i) {
      // Few distinct keys or many; the top key is the table's free-slot marker.
      std::uint64_t key = iteration % 3 == 0 ? rng() : rng() % 64;
      if (i % 97 == 0) key = UINT64_MAX;
      flat.insert(key);
      reference.insert(key);
      ASSERT_EQ(flat.size(), reference.size());
    }
  }
}

}  // namespace
