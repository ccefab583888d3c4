/*
 * Unit tests for JsonWriter, which builds compact JSON text through begin/end calls for objects
 * and arrays, key and member for object members, and value for scalars. Commas and nesting follow
 * from the order of those calls. The tests pin escaping, exact integer and shortest round-trip
 * double output, null for empty optionals and non-finite doubles, and a FileError on invalid UTF-8
 * whose message names the member path being written.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <mosa_io/file_error.hpp>
#include <mosa_io/json_writer.hpp>

namespace {

using mosa_io::JsonWriter;

TEST(JsonWriter, NestsObjectsAndArraysWithoutWhiteSpace) {
  JsonWriter json;
  json.begin_object();
  // Commas appear only between siblings, and an empty object or array prints as {} or [].
  json.member("a", 1U);
  json.key("list");
  json.begin_array();
  json.value(-2);
  json.begin_object();
  json.end_object();
  json.begin_array();
  json.end_array();
  json.value(true);
  json.value(std::optional<std::uint32_t>{});
  json.value(std::optional<std::uint32_t>{7U});
  json.end_array();
  json.member("last", "x");
  json.end_object();
  // Calling text() on an rvalue takes the finished text out of the writer.
  EXPECT_EQ(std::move(json).text(), R"({"a":1,"list":[-2,{},[],true,null,7],"last":"x"})");
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharacters) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\x1f\x7f", "\"\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    JsonWriter json;
    json.value(c.text);
    EXPECT_EQ(json.text(), c.expected);
  }
}

TEST(JsonWriter, IntegersSpanTheirRanges) {
  JsonWriter json;
  json.begin_array();
  json.value(std::numeric_limits<std::uint64_t>::max());
  json.value(std::numeric_limits<std::int64_t>::min());
  json.value(std::uint16_t{65535});
  json.value(std::size_t{0});
  json.end_array();
  // The extremes of both 64-bit types print exactly, with no trip through a double.
  EXPECT_EQ(json.text(), "[18446744073709551615,-9223372036854775808,65535,0]");
}

// A double prints as the shortest text that reads back to it, and -0 keeps its sign. JSON has no
// infinity or NaN, so those print as null.
TEST(JsonWriter, DoublesAreShortestAndNonFiniteIsNull) {
  const struct {
    double number;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e20, "1e+20"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    JsonWriter json;
    json.value(c.number);
    EXPECT_EQ(json.text(), c.expected);
  }
}

// Every finite double, drawn as random bit patterns, reads back to itself from its text.
TEST(JsonWriter, RandomDoublesReadBackEqual) {
  // A fixed seed keeps the 100000 draws the same on every run.
  std::mt19937_64 rng{20261212};
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = rng();
    double number = 0.0;
    static_assert(sizeof number == sizeof bits);
    std::memcpy(&number, &bits, sizeof number);
    // Bit patterns for infinity or NaN are skipped, since they print as null.
    if (!std::isfinite(number)) continue;
    JsonWriter json;
    json.value(number);
    const double back = std::strtod(json.text().c_str(), nullptr);
    // Comparing bytes rather than values tells -0 apart from 0.
    ASSERT_EQ(std::memcmp(&back, &number, sizeof number), 0) << json.text();
  }
}

TEST(JsonWriter, InvalidUtf8NamesTheMemberPath) {
  const struct {
    const char* text;
  } invalid[] = {{"\xff"}, {"\xc3"}, {"\xc0\xaf"}, {"\xed\xa0\x80"}, {"ok\xf4\x90\x80\x80"}};
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.text);
    JsonWriter json;
    json.begin_object();
    json.key("groups");
    json.begin_array();
    json.begin_object();
    json.end_object();
    json.begin_object();
    json.member("name", "fine");
    try {
      json.member("kernel", c.text);
      ADD_FAILURE() << "no error";
    } catch (const mosa_io::FileError& error) {
      // The index 1 counts the empty object before it, so the path names the second element of
      // groups.
      EXPECT_STREQ(error.what(), "groups[1].kernel: text is not valid UTF-8");
    }
  }
  JsonWriter array;
  array.begin_array();
  array.value("a");
  // The check also applies to a bare array element, outside any object.
  EXPECT_THROW(array.value("\xff"), mosa_io::FileError);
}

}  // namespace
