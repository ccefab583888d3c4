#pragma once

// Pieces of JSON text shared by the file readers and writers: UTF-8 validity and string escaping.

#include <cstddef>
#include <string>
#include <string_view>

namespace mosa_io::detail {

// Length of the longest prefix of `text` that is valid UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); text.size() when all of it is valid.
std::size_t valid_utf8_prefix(std::string_view text) noexcept;

// Appends `text` as a JSON string: quotes, '"' and '\\' escaped, bytes below 0x20 escaped (short
// forms where JSON has them, \u00XX otherwise), every other byte as it is. The caller has checked
// that `text` is valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// At most `limit` bytes of `text`, cut at a character boundary, with bytes below 0x20 escaped as
// in JSON and "..." appended when cut: a piece of input that is safe to show in a one-line message.
std::string shown_in_message(std::string_view text, std::size_t limit = 40);

}  // namespace mosa_io::detail
