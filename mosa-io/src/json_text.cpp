/*
 * Checks UTF-8 one character at a time and escapes bytes for JSON text. The same rules serve three
 * callers: valid_utf8_prefix finds where the valid text ends, append_json_string writes a quoted
 * string, and shown_in_message makes a short one-line view of raw input. valid_utf8_prefix and
 * shown_in_message both use character_length, which accepts only the shortest encoding of a code
 * point. append_json_string and shown_in_message both use append_escaped_byte, which writes
 * control bytes in JSON form.
 */
#include "json_text.hpp"

#include <array>
#include <cstdint>

namespace mosa_io::detail {
namespace {

// True for bytes of the form 10xxxxxx, which every byte after the first of a multi-byte UTF-8
// character must be.
bool is_continuation(unsigned char byte) noexcept {
  return (byte & 0xC0) == 0x80;
}

// Bytes of the valid UTF-8 character at the start of `text`, or 0 when there is none.
std::size_t character_length(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte must lie in 0x80..0xBF, and this range is narrowed below for leads E0, ED, F0
  // and F4. For example, E0 A0 80 gives 3, but E0 80 80 gives 0 because 0x80 is below 0xA0.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Leads C0, C1 and F5..FF, and stray continuation bytes, start no character.
    return 0;
  }
  // The size test comes first, so a character cut off at the end of the text gives 0 without
  // reading past it.
  if (text.size() < length || byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

void append_escaped_byte(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                     '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\u00";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

bool needs_escape(unsigned char byte) noexcept {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) noexcept {
  std::size_t position = 0;
  while (position < text.size()) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    const std::size_t length = character_length(text.substr(position));
    if (length == 0) return position;
    position += length;
  }
  return position;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    // Bytes that need no escape are appended in runs, not one at a time.
    out.append(text.data() + run, i - run);
    append_escaped_byte(out, byte);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

std::string shown_in_message(std::string_view text, std::size_t limit) {
  std::string shown;
  std::size_t position = 0;
  // The limit is checked only where a character starts, so a multi-byte character that starts
  // before it is kept whole. Escapes also make the result longer than the bytes it covers.
  while (position < text.size() && position < limit) {
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x20) {
      append_escaped_byte(shown, byte);
      ++position;
      continue;
    }
    const std::size_t length = byte < 0x80 ? 1 : character_length(text.substr(position));
    if (length == 0) {
      // A byte that starts no valid character is shown as '?', and the next byte is tried on its
      // own.
      shown += '?';
      ++position;
      continue;
    }
    shown.append(text.substr(position, length));
    position += length;
  }
  if (position < text.size()) shown += "...";
  return shown;
}

}  // namespace mosa_io::detail
