/*
 * Builds CLI11 validators that check an option's text: each returns an empty string to accept the
 * text, or a message naming the value and what was expected.
 */
#include "option_values.hpp"

#include <charconv>
#include <cmath>

namespace mosa_cli {

CLI::Validator whole_number(std::uint64_t maximum) {
  return CLI::Validator(
      [maximum](std::string& text) -> std::string {
        std::uint64_t number = 0;
        const char* end = text.data() + text.size();
        // For an unsigned type, from_chars accepts no sign or space. stop == end rejects trailing
        // text, so "12x" fails at the 'x', and a value too large for 64 bits comes back as an
        // error.
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (!text.empty() && error == std::errc{} && stop == end && number <= maximum) return {};
        return "'" + text + "' is not a whole number from 0 to " + std::to_string(maximum);
      },
      "");
}

CLI::Validator non_negative_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double number = 0;
        const char* end = text.data() + text.size();
        // from_chars also parses "inf" and "nan", so std::isfinite is what turns them away.
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (!text.empty() && error == std::errc{} && stop == end && std::isfinite(number) &&
            number >= 0) {
          return {};
        }
        return "'" + text + "' is not a number of 0 or more";
      },
      "");
}

}  // namespace mosa_cli
