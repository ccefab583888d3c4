// The profile file reader over arbitrary bytes: every input either fails with one line whose
// location lies inside the input (its end included), or yields a profile that is written and
// read back equal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>

#include "invariant.hpp"

namespace {

using mosa_fuzz::require;

// Reads the decimal number at the front of `text` and drops it with the ':' after it.
std::size_t take_number(std::string_view& text) {
  std::size_t number = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 12) {
    number = number * 10 + static_cast<std::size_t>(text[digits] - '0');
    ++digits;
  }
  require(digits > 0 && digits < text.size() && text[digits] == ':', "location is LINE:COLUMN:");
  text.remove_prefix(digits + 1);
  return number;
}

// The message is "input.json:LINE:COLUMN: ..." on one line, and LINE:COLUMN names a character
// of the input or the position just after its last one. Columns count characters: every byte
// that does not continue a UTF-8 sequence.
void check_message(std::string_view input, std::string_view message) {
  require(message.find('\n') == std::string_view::npos, "message is one line");
  constexpr std::string_view source = "input.json:";
  require(message.starts_with(source), "message names the source");
  message.remove_prefix(source.size());
  const std::size_t line = take_number(message);
  const std::size_t column = take_number(message);
  require(line >= 1 && column >= 1, "lines and columns count from 1");
  std::size_t line_start = 0;
  for (std::size_t i = 1; i < line; ++i) {
    line_start = input.find('\n', line_start);
    require(line_start != std::string_view::npos, "line inside the input");
    ++line_start;
  }
  std::string_view rest = input.substr(line_start);
  rest = rest.substr(0, rest.find('\n'));
  std::size_t characters = 0;
  for (const char c : rest) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1U : 0U;
  require(column <= characters + 1, "column inside the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  mosa_package::ProfileReport report;
  try {
    report = mosa_io::parse_profile(input, "input.json");
  } catch (const mosa_io::FileError& error) {
    check_message(input, error.what());
    return 0;
  }
  // Every text read is valid UTF-8, so writing cannot fail.
  const std::string written = mosa_io::format_profile(report);
  require(mosa_io::parse_profile(written, "written.json") == report, "written profile reads back");
  return 0;
}
