// Word-at-a-time comparison against byte-wise equality, at every length up to well past two words
// and with a difference at every position: each length takes its own path (under four bytes, two
// overlapping halves, two overlapping words, a loop).
#include "text_words.hpp"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "group_identity.hpp"
#include "group_table.hpp"

namespace {

std::string text_of_length(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST(TextWords, SameBytesAgreesWithByteWiseEqualityAtEveryLengthAndPosition) {
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string left = text_of_length(length);
    EXPECT_TRUE(mosa_profile::detail::same_bytes(left.data(), left.data(), length));
    for (std::size_t at = 0; at < length; ++at) {
      std::string right = left;
      right[at] = static_cast<char>(right[at] ^ 0x80);
      ASSERT_FALSE(mosa_profile::detail::same_bytes(left.data(), right.data(), length)) << at;
    }
  }
}

TEST(TextWords, WordsOfShortTextsDifferWhenTheirBytesDo) {
  for (std::size_t length = 1; length <= 8; ++length) {
    const std::string left = text_of_length(length);
    for (std::size_t at = 0; at < length; ++at) {
      std::string right = left;
      right[at] = 'Z';
      EXPECT_NE(mosa_profile::detail::word_of(left.data(), length),
                mosa_profile::detail::word_of(right.data(), length))
          << length << " " << at;
    }
  }
}

// Equal identities hash alike at every length, whatever buffer holds their text.
TEST(TextWords, EqualIdentitiesHashAlike) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string left = text_of_length(length);
    const std::string right = left;
    EXPECT_EQ(mosa_profile::detail::identity_hash({.text = left}),
              mosa_profile::detail::identity_hash({.text = right}))
        << length;
  }
}

}  // namespace
