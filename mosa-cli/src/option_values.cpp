#include "option_values.hpp"

#include <charconv>

namespace mosa_cli {

CLI::Validator whole_number(std::uint64_t maximum) {
  return CLI::Validator(
      [maximum](std::string& text) -> std::string {
        std::uint64_t number = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (!text.empty() && error == std::errc{} && stop == end && number <= maximum) return {};
        return "'" + text + "' is not a whole number from 0 to " + std::to_string(maximum);
      },
      "");
}

}  // namespace mosa_cli
