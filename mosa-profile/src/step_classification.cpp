#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <mosa_profile/step_classification.hpp>

#include "step_view.hpp"
#include "text_words.hpp"

namespace mosa_profile {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the run of decimal digits at the front of `text`.
std::size_t digit_run(std::string_view text) {
  return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), is_digit) -
                                  text.begin());
}

// The parts of a plain decimal number: digits, an optional point with more digits, and an
// optional exponent. The sign is not part of it.
struct DecimalText {
  std::string_view integer;
  std::string_view fraction;
  bool exponent_negative = false;
  std::string_view exponent;
};

// Splits `text` by the grammar digits [ "." digits* ] | "." digits, then [ (e|E) [+|-] digits ],
// with nothing after it; absent for any other text.
std::optional<DecimalText> split_decimal(std::string_view text) {
  DecimalText parts;
  parts.integer = text.substr(0, digit_run(text));
  text.remove_prefix(parts.integer.size());
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    parts.fraction = text.substr(0, digit_run(text));
    text.remove_prefix(parts.fraction.size());
  }
  if (parts.integer.empty() && parts.fraction.empty()) return std::nullopt;
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      parts.exponent_negative = text.front() == '-';
      text.remove_prefix(1);
    }
    parts.exponent = text.substr(0, digit_run(text));
    text.remove_prefix(parts.exponent.size());
    if (parts.exponent.empty()) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  return parts;
}

// Whether a non-zero number whose conversion left the double range lies above it (overflow) rather
// than below it (underflow): the power of ten of its leading digit is positive. The out-of-range
// magnitudes are near 10^308 and 10^-324, so the sign of that power decides. The written exponent
// saturates far beyond the length of any text, so that no run of leading or trailing digits can
// bring a saturated exponent back across zero.
bool beyond_double_range(const DecimalText& parts) {
  constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 4;
  std::int64_t exponent = 0;
  for (const char c : parts.exponent) {
    exponent = exponent > (cap - 9) / 10 ? cap : exponent * 10 + (c - '0');
  }
  if (parts.exponent_negative) exponent = -exponent;

  const std::size_t leading_integer = parts.integer.find_first_not_of('0');
  if (leading_integer != std::string_view::npos) {
    return exponent + static_cast<std::int64_t>(parts.integer.size() - leading_integer) > 0;
  }
  const std::size_t leading_fraction = parts.fraction.find_first_not_of('0');
  if (leading_fraction == std::string_view::npos) return false;
  return exponent - static_cast<std::int64_t>(leading_fraction) > 0;
}

// Work figures are mostly plain integers. Up to 15 digits they are below 2^53, where a double
// holds every integer exactly, so summing the digits gives the correctly rounded value directly.
bool is_small_integer(std::string_view text) {
  return !text.empty() && text.size() <= 15 && digit_run(text) == text.size();
}

double small_integer_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return static_cast<double>(value);
}

// The value of a plain decimal text with an optional sign, rounded to the nearest double; infinite
// beyond the double range, zero of the same sign below it. Absent for any other text, including
// the words inf, infinity and nan, which never give a usable work figure.
std::optional<double> parse_decimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view unsigned_text =
      !text.empty() && (text.front() == '+' || text.front() == '-') ? text.substr(1) : text;
  if (is_small_integer(unsigned_text)) {
    const double value = small_integer_value(unsigned_text);
    return negative ? -value : value;
  }
  const std::optional<DecimalText> parts = split_decimal(unsigned_text);
  if (!parts) return std::nullopt;

  double value = 0.0;
  const auto [end, error] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = beyond_double_range(*parts) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc{} || end != unsigned_text.data() + unsigned_text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

constexpr std::string_view useful_key = "usefulCycles";
constexpr std::string_view physical_key = "physicalWorkCycles";

// The value of one to eight decimal digits, all read as one word: right-aligned behind '0' bytes,
// checked together, then joined in pairs, fours and eights. Absent when any byte is not a digit.
std::optional<std::uint64_t> short_digits_value(std::string_view text) noexcept {
  constexpr std::uint64_t zeros = 0x3030'3030'3030'3030U;
  constexpr std::uint64_t high_nibbles = 0xF0F0'F0F0'F0F0'F0F0U;
  const std::size_t size = text.size();
  std::uint64_t word = detail::word_of(text.data(), size);
  if (size < 8) word = word << (8 * (8 - size)) | zeros >> (8 * size);
  // Every byte is 0x30 to 0x3F, and stays below 0x40 once 6 is added: '0' to '9'.
  if ((word & high_nibbles) != zeros || ((word + 0x0606'0606'0606'0606U) & high_nibbles) != zeros) {
    return std::nullopt;
  }
  // The first digit is the lowest byte and the most significant.
  std::uint64_t value = word - zeros;
  value = (value * 10 + (value >> 8)) & 0x00FF'00FF'00FF'00FFU;
  value = (value * 100 + (value >> 16)) & 0x0000'FFFF'0000'FFFFU;
  return (value * 10000 + (value >> 32)) & 0xFFFF'FFFFU;
}

// read_work_figure for any text: the general parser, which reads plain integers of up to 15
// digits in one loop. Out of line, so that the common case inlines into its callers.
[[gnu::noinline]] bool read_any_work_figure(std::string_view text, double& value) {
  const std::optional<double> parsed = parse_decimal(text);
  // -0.0 compares equal to 0.0 and is kept; infinity fails the first test, NaN both.
  if (!parsed || !(*parsed <= std::numeric_limits<double>::max() && *parsed >= 0.0)) return false;
  value = *parsed;
  return true;
}

// Sets `value` to the value of a work figure's text and says whether it is usable: finite and not
// below zero, however large. Plain integers of up to 8 digits, the common case, are read as one
// word where its first byte is the lowest.
bool read_work_figure(std::string_view text, double& value) {
  if (std::endian::native == std::endian::little && !text.empty() && text.size() <= 8) {
    if (const std::optional<std::uint64_t> digits = short_digits_value(text)) {
      value = static_cast<double>(*digits);
      return true;
    }
  }
  return read_any_work_figure(text, value);
}

}  // namespace

StepKind kind_of(const mosa_package::CycleSample& sample) noexcept {
  return kind_of(sample.step.kind);
}

StepKind kind_of(mosa_package::ProfileStepKind kind) noexcept {
  switch (kind) {
    case mosa_package::ProfileStepKind::Exchange:
      return StepKind::Exchange;
    case mosa_package::ProfileStepKind::Compute:
      return StepKind::Compute;
    case mosa_package::ProfileStepKind::Synchronization:
      return StepKind::Synchronization;
    case mosa_package::ProfileStepKind::Idle:
      return StepKind::Idle;
  }
  // Only a value cast from outside the four members reaches here; it reads as idle.
  return StepKind::Idle;
}

std::string_view kind_name(StepKind kind) noexcept {
  switch (kind) {
    case StepKind::Exchange:
      return "exchange";
    case StepKind::Compute:
      return "compute";
    case StepKind::Synchronization:
      return "synchronization";
    case StepKind::Idle:
      return "idle";
  }
  return "idle";
}

std::string_view kind_name(const mosa_package::CycleSample& sample) noexcept {
  return kind_name(kind_of(sample));
}

std::optional<WorkEstimate> useful_work(const mosa_package::CycleSample& sample) noexcept {
  return detail::useful_work(detail::MetadataView(sample.step.metadata));
}

namespace detail {

std::optional<WorkEstimate> useful_work(const MetadataView& metadata) noexcept {
  // Most steps carry no estimate: they are told by the short name alone, which lies inside its
  // entry, and parse nothing.
  const std::size_t useful_entry = metadata.first_named(useful_key);
  if (useful_entry == metadata.size()) return std::nullopt;
  const std::size_t physical_entry = metadata.first_named(physical_key);
  if (physical_entry == metadata.size()) return std::nullopt;
  double useful = 0.0;
  double physical = 0.0;
  if (!read_work_figure(metadata.value(useful_entry), useful) ||
      !read_work_figure(metadata.value(physical_entry), physical) || physical < useful) {
    return std::nullopt;
  }
  return WorkEstimate{.useful = useful, .physical = physical};
}

}  // namespace detail

}  // namespace mosa_profile
