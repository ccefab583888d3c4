// The distinct counters of the query's walk against ordered sets: numbering of keys by first
// appearance, and per-group counts that move from one inline number to a bitset and to a set.
#include "distinct_ids.hpp"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "group_table.hpp"

namespace {

TEST(KeyNumbers, NumbersKeysInOrderOfFirstAppearance) {
  std::mt19937_64 rng{0x6e756d62657273};
  mosa_profile::detail::KeyNumbers numbers;
  std::map<std::uint64_t, std::uint32_t> reference;
  for (int i = 0; i < 50'000; ++i) {
    // Runs of one key, few keys or many, and the top key.
    const std::uint64_t key = i % 1000 == 0 ? UINT64_MAX : (i % 7 == 0 ? rng() : rng() % 3000);
    const auto expected = reference.try_emplace(key, static_cast<std::uint32_t>(reference.size()));
    ASSERT_EQ(numbers.number(key), expected.first->second);
    ASSERT_EQ(numbers.number(key), expected.first->second);
  }
}

TEST(DistinctIds, CountsLikeAnOrderedSetThroughBitsetAndSet) {
  std::mt19937_64 rng{0x6469737469};
  for (int iteration = 0; iteration < 400; ++iteration) {
    SCOPED_TRACE(iteration);
    mosa_profile::detail::DistinctIds ids;
    std::set<std::uint32_t> reference;
    // One repeated number, numbers small enough for the bitset, or large ones that force the set
    // early or late.
    const std::uint32_t top = iteration % 4 == 0 ? 0 : (iteration % 4 == 1 ? 200 : 100'000);
    const std::size_t inserts = std::uniform_int_distribution<std::size_t>{0, 600}(rng);
    for (std::size_t i = 0; i < inserts; ++i) {
      const std::uint32_t id = std::uniform_int_distribution<std::uint32_t>{0, top}(rng);
      ids.insert(id, i + 1);
      reference.insert(id);
      ASSERT_EQ(ids.size(), reference.size());
    }
  }
}

TEST(GroupTable, GivesEachIdentityOnePositionInOrderOfFirstAppearance) {
  std::mt19937_64 rng{0x7461626c65};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 3000; ++i) {
    texts.push_back(std::string(i % 23, 'k') + std::to_string(i % 1500));
  }
  mosa_profile::detail::GroupTable table;
  std::map<std::pair<std::string, std::uint64_t>, std::size_t> reference;
  for (int i = 0; i < 40'000; ++i) {
    const std::string& text = texts[rng() % texts.size()];
    const std::uint64_t number = rng() % 3;
    const auto expected = reference.try_emplace({text, number}, reference.size());
    const auto [position, inserted] = table.find_or_insert({.text = text, .number = number});
    ASSERT_EQ(position, expected.first->second);
    ASSERT_EQ(inserted, expected.second);
  }
}

}  // namespace
