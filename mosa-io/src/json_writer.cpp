/*
 * Builds JSON text by appending to out_ as calls arrive. Begin and end calls push and pop a Level
 * for each open object or array. key() records the member name, and each value call first goes
 * through before_value, which places commas. Texts and names are checked for UTF-8 before anything
 * is appended; on failure a FileError is thrown naming the path from member_path. Callers must
 * call key before each member value and close levels in the order they opened them.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <simdjson.h>

#include <mosa_io/file_error.hpp>
#include <mosa_io/json_writer.hpp>

namespace mosa_io {
namespace {

template <typename Number>
void append_number(std::string& out, Number number) {
  // 32 characters hold any 64-bit integer (at most 20) and the shortest form of a double. The end
  // pointer that to_chars returns marks how much to append.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  out.append(buffer.data(), result.ptr);
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

bool is_valid_utf8(std::string_view text) noexcept {
  return simdjson::validate_utf8(text.data(), text.size());
}

}  // namespace

void JsonWriter::before_value() {
  // A value after a key takes no comma, because key() already counted the member and wrote its
  // comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!levels_.empty()) {
    // count is the number of values or members written at this level, so a comma goes before every
    // one but the first.
    if (levels_.back().count > 0) out_ += ',';
    ++levels_.back().count;
  }
}

void JsonWriter::open(bool object, char bracket) {
  before_value();
  out_ += bracket;
  levels_.push_back({.object = object, .count = 0, .key = {}});
}

void JsonWriter::close(char bracket) {
  out_ += bracket;
  levels_.pop_back();
}

void JsonWriter::begin_object() {
  open(true, '{');
}
void JsonWriter::end_object() {
  close('}');
}
void JsonWriter::begin_array() {
  open(false, '[');
}
void JsonWriter::end_array() {
  close(']');
}

void JsonWriter::key(std::string_view name) {
  if (!is_valid_utf8(name)) {
    // This is checked before the name is recorded, so the message gives the path of the enclosing
    // object without this name.
    throw FileError(member_path(false) + ": a member name is not valid UTF-8");
  }
  if (!levels_.empty()) levels_.back().key.assign(name);
  before_value();
  append_escaped(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  if (!is_valid_utf8(text)) throw FileError(member_path(true) + ": text is not valid UTF-8");
  before_value();
  append_escaped(out_, text);
}

void JsonWriter::unsigned_integer(std::uint64_t number) {
  before_value();
  append_number(out_, number);
}

void JsonWriter::signed_integer(std::int64_t number) {
  before_value();
  append_number(out_, number);
}

void JsonWriter::floating(double number) {
  before_value();
  // std::to_chars without a format gives the shortest text that reads back to the same double.
  if (std::isfinite(number)) {
    append_number(out_, number);
  } else {
    // JSON has no NaN or infinity, so such values are written as null.
    out_ += "null";
  }
}

void JsonWriter::boolean(bool truth) {
  before_value();
  out_ += truth ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

// The path of the value about to be written, `groups[2].name`: in the innermost array the next
// index, in the arrays around it the index of the value that holds it. Without `with_key`, the
// path of the innermost object rather than of its member.
std::string JsonWriter::member_path(bool with_key) const {
  std::string path;
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    const Level& level = levels_[i];
    if (level.object && !with_key && i + 1 == levels_.size()) break;
    if (level.object) {
      if (!path.empty()) path += '.';
      path += level.key;
    } else {
      // Take levels [object with key groups, array with count 3, object with key name], with
      // with_key set. The path is groups[2].name: the array has written 3 values, and the third,
      // index 2, is the open object.
      const bool innermost = i + 1 == levels_.size();
      path += '[';
      append_number(path, innermost ? level.count : level.count - 1);
      path += ']';
    }
  }
  // With nothing open, or only an outermost object with no key asked for, the path is empty and
  // shown as (document).
  return path.empty() ? std::string("(document)") : path;
}

}  // namespace mosa_io
