#pragma once

// Checks of option values, so that every bad value is a usage error that names the option, the
// value and what was expected.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

namespace mosa_cli {

// Accepts a plain decimal number from 0 to `maximum`: digits only, no sign, no hexadecimal.
CLI::Validator whole_number(std::uint64_t maximum);

// Accepts a finite decimal number of 0 or more, such as 5, 2.5 or 1e3; no sign, no "inf" or
// "nan".
CLI::Validator non_negative_number();

// Accepts exactly one of the names of `choices` and hands its enumerator on to the option.
template <typename Enum>
CLI::Validator one_of(const std::map<std::string, Enum>& choices) {
  std::string names;
  for (const auto& choice : choices) names += (names.empty() ? "" : ", ") + choice.first;
  return CLI::Validator(
      [choices, names](std::string& text) -> std::string {
        const auto found = choices.find(text);
        if (found == choices.end()) return "'" + text + "' is not one of " + names;
        text = std::to_string(static_cast<std::underlying_type_t<Enum>>(found->second));
        return {};
      },
      "");
}

}  // namespace mosa_cli
