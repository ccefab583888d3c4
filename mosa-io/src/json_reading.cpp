/*
 * Reads a JSON document with simdjson's on-demand parser and turns every failure into a FileError
 * of the form "source:line:column: path: expected X, found Y". read_json_document parses the input
 * as it is and gives the root object to the caller's read_root, which walks it through
 * JsonReader's checked getters; each getter fails with the member path it was handed. When
 * simdjson refuses the input as a whole, diagnose parses a repaired copy wrapped in "[...]" with a
 * second-pass reader. In that reader shift_ maps offsets in the copy back to the input, check_text
 * checks texts against the original bytes, and a recorded InputFault takes the place of any later
 * fault at or past its offset.
 */
#include "json_reading.hpp"

#include <algorithm>
#include <cstring>

#include <mosa_io/file_error.hpp>

#include "json_text.hpp"

namespace mosa_io::detail {
namespace {

using simdjson::ondemand::document;
using simdjson::ondemand::object;

// Characters that end a bare token in token_at and are shown alone, in single quotes.
bool is_punctuation(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
}

bool is_json_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Shows a byte as two lowercase hex digits, for example "byte 0x1f".
std::string byte_text(unsigned char byte) {
  constexpr char hex[] = "0123456789abcdef";
  return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 15];
}

// The first byte that no JSON document may hold where it stands: a byte that is not part of
// valid UTF-8, or a control character other than the white space between tokens (those are
// faults only inside texts, which the reader checks text by text).
std::optional<InputFault> first_input_fault(std::string_view json) {
  // Finds both the end of the valid UTF-8 prefix and the first control byte that is not white
  // space. The earlier of the two wins, and a tie goes to UTF-8: with invalid UTF-8 at 7 and a
  // control byte at 3, the fault reported is the control byte at 3.
  const std::size_t invalid = valid_utf8_prefix(json);
  const auto control = std::find_if(json.begin(), json.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && !is_json_whitespace(c);
  });
  const auto control_offset = static_cast<std::size_t>(control - json.begin());
  if (invalid < json.size() && invalid <= control_offset) {
    return InputFault{.offset = invalid,
                      .location = invalid,
                      .expected = "UTF-8 text",
                      .found = byte_text(static_cast<unsigned char>(json[invalid]))};
  }
  if (control != json.end()) {
    return InputFault{.offset = control_offset,
                      .location = control_offset,
                      .expected = "valid JSON",
                      .found = byte_text(static_cast<unsigned char>(*control))};
  }
  return std::nullopt;
}

// `json` with every byte that simdjson refuses before reading replaced: invalid UTF-8 and
// control characters by '?', white space by ' ' (texts are checked for them separately), so
// that the copy parses and the reader reaches the offending member with its path.
void append_repaired(std::string& out, std::string_view json) {
  // Each byte where the valid UTF-8 prefix stops becomes '?', and scanning resumes right after it.
  // The second loop turns tab, LF and CR into spaces and other control bytes into '?'. Every
  // replacement is one byte for one byte, so offsets in the copy match the original's, apart from
  // the leading '['.
  const std::size_t start = out.size();
  out.append(json);
  std::size_t position = 0;
  while (position < json.size()) {
    position += valid_utf8_prefix(json.substr(position));
    if (position < json.size()) out[start + position++] = '?';
  }
  for (std::size_t i = start; i < out.size(); ++i) {
    const char c = out[i];
    if (is_json_whitespace(c)) {
      out[i] = ' ';
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out[i] = '?';
    }
  }
}

// The offset of the quote that opens the text left open at the end of `json`: the last quote
// not escaped by an odd number of backslashes.
std::size_t unclosed_text_start(std::string_view json) {
  // Scans quotes from the end, counting the backslashes before each one; an even count means the
  // quote is unescaped. In `"a\"` the final quote has one backslash and is skipped, so 0 is
  // returned. 0 also comes back when there is no quote at all.
  std::size_t position = json.size();
  while (position > 0) {
    position = json.rfind('"', position - 1);
    if (position == std::string_view::npos) return 0;
    std::size_t backslashes = 0;
    while (backslashes < position && json[position - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return position;
  }
  return 0;
}

// The line is 1 plus the newlines before the offset. The column counts the bytes in the line that
// are not UTF-8 continuation bytes (top bits 10), so it counts characters. In "ab\nçd" at 'd' this
// gives 2:2. Offsets past the end are clamped to it.
std::string location(std::string_view input, std::size_t offset) {
  offset = std::min(offset, input.size());
  const std::string_view before = input.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view line_text = before.substr(line_start);
  const std::size_t column =
      1 + static_cast<std::size_t>(std::count_if(line_text.begin(), line_text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
  return std::to_string(line) + ":" + std::to_string(column);
}

// Reports a fault with no member path, for cases where no reader exists or the parse gave no
// document.
[[noreturn]] void fail_whole(std::string_view source, std::string_view input, std::size_t offset,
                             std::string_view expected, std::string_view found) {
  throw FileError(std::string(source) + ":" + location(input, offset) + ": expected " +
                  std::string(expected) + ", found " + std::string(found));
}

// Second pass over an input that simdjson refused as a whole, or whose top object is not closed:
// the input is read again wrapped in "[...]" after its faulty bytes are replaced, so that the
// reader reaches the first fault with its member path; a truncated input ends at the added
// bracket. Always throws.
[[noreturn]] void diagnose(std::string_view source, std::string_view json,
                           const ReadRoot& read_root) {
  // The first bad byte of the original is found before repairing, since the copy no longer holds
  // it.
  std::optional<InputFault> fault = first_input_fault(json);
  std::string copy = "[";
  append_repaired(copy, json);
  copy += ']';
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(copy);
  auto result = parser.iterate(padded);
  if (result.error() == simdjson::UNCLOSED_STRING) {
    // The input ends inside a text: close it so that the reader reaches it, and report the end.
    const std::size_t open = std::max<std::size_t>(unclosed_text_start(copy), 1) - 1;
    // Keeps whichever comes first, the bad byte or the open text. The end of text is placed at the
    // input's end.
    if (!fault || open < fault->offset) {
      fault = InputFault{.offset = open,
                         .location = json.size(),
                         .expected = "the rest of the text",
                         .found = "the end of the input"};
    }
    // Closes the text just before the added ']', turning `["ab]` into `["ab"]`, so the reader can
    // reach the member holding it.
    copy.insert(copy.size() - 1, 1, '"');
    padded = simdjson::padded_string(copy);
    result = parser.iterate(padded);
  }
  document doc;
  simdjson::ondemand::array top;
  if (std::move(result).get(doc) != simdjson::SUCCESS ||
      doc.get_array().get(top) != simdjson::SUCCESS) {
    // The repaired copy still gives no array, so the fault is reported without a path: at the
    // recorded bad byte if there is one, otherwise as text that is not JSON.
    if (fault) fail_whole(source, json, fault->location, fault->expected, fault->found);
    fail_whole(source, json, 0, "a JSON document", "text that is not JSON");
  }
  const ProgressCallback no_progress;
  // The second-pass reader sees the copy with shift 1 for the added '[', carries the recorded
  // fault, checks texts itself and reports no progress.
  JsonReader reader(source, json, std::string_view(padded.data(), padded.size()), 1, doc, fault,
                    true, no_progress);
  const MemberPath root;
  bool first = true;
  // The first element is the original document. A second element means text after the root value,
  // reported as expected end of input; a failure on the first element is a syntax fault at the
  // root.
  for (auto element_result : top) {
    simdjson::ondemand::value element;
    if (std::move(element_result).get(element) != simdjson::SUCCESS) {
      if (first) reader.fail_syntax(root);
      const auto position = doc.current_location();
      const std::size_t offset =
          position.error() ? json.size() : reader.offset_of(position.value_unsafe());
      reader.fail(offset, root, "the end of the input", reader.token_at(offset));
    }
    const std::size_t offset = reader.offset_of(element);
    if (!first) reader.fail(offset, root, "the end of the input", reader.token_at(offset));
    first = false;
    object root_object = reader.object(element, root);
    // read_root walks the document as in the first pass; any fault it meets throws, with the
    // recorded bad byte taking the place of later faults.
    read_root(reader, root_object, offset);
  }
  // Reached only when the walk found nothing. Then the recorded fault is reported, or else the
  // input ended before its top object closed, which the added bracket had hidden.
  if (fault) reader.fail(fault->offset, root, fault->expected, fault->found);
  reader.fail(json.size(), root, "the rest of the document", "the end of the input");
}

}  // namespace

// Builds the path recursively through parent_, and the root gives an empty path. An element adds
// "[index]"; a member adds its name through shown_in_message, joined with '.' except at the start,
// so an element of the root reads "[3]".
std::string MemberPath::text() const {
  if (parent_ == nullptr) return {};
  std::string path = parent_->text();
  if (is_element_) {
    path += "[" + std::to_string(index_) + "]";
  } else {
    if (!path.empty()) path += '.';
    path += shown_in_message(name_);
  }
  return path;
}

// Quotes each name and joins them with commas, putting "or" before the last: three names give "a",
// "b" or "c", one name gives just "a", and none gives an empty text.
std::string quoted_alternatives(const std::string_view* names, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += '"' + std::string(names[i]) + '"';
  }
  return text;
}

void JsonReader::fail(std::size_t offset, const MemberPath& path, std::string_view expected,
                      std::string_view found) const {
  // A faulty byte before the place of this fault caused it: report the byte instead.
  if (fault_ && fault_->offset <= offset) {
    // The path stays the one at the current fault, but the place and texts are the bad byte's: a
    // bad byte at 5 turns a fault at 40 into a report at 5.
    offset = fault_->location;
    expected = fault_->expected;
    found = fault_->found;
  }
  const std::string path_text = path.text();
  throw FileError(std::string(source_) + ":" + location(input_, offset) + ": " +
                  (path_text.empty() ? std::string() : path_text + ": ") + "expected " +
                  std::string(expected) + ", found " + std::string(found));
}

void JsonReader::fail_syntax(const MemberPath& path) {
  // current_location fails once the parser is past the end, which is reported as a premature end
  // of input; otherwise the token at that place is shown as invalid JSON.
  const auto position = document_.current_location();
  const std::size_t offset = position.error() ? input_.size() : offset_of(position.value_unsafe());
  if (offset >= input_.size()) {
    fail(input_.size(), path, "the rest of the document", "the end of the input");
  }
  fail(offset, path, "valid JSON", token_at(offset));
}

std::size_t JsonReader::offset_of(const char* position) const {
  // Offsets before the parsed text become 0. shift_ is then removed and the result is clamped to
  // the input, so position 1 of the second-pass copy maps to 0.
  const auto in_parsed =
      static_cast<std::size_t>(std::max(position - parsed_.data(), std::ptrdiff_t{0}));
  return std::min(in_parsed < shift_ ? 0 : in_parsed - shift_, input_.size());
}

std::size_t JsonReader::offset_of(simdjson::ondemand::value& value) const {
  return offset_of(value.raw_json_token().data());
}

std::string JsonReader::token_at(std::size_t offset) const {
  if (offset >= input_.size()) return "the end of the input";
  // Reads from the parsed text, so in the second pass a repaired byte shows as '?'. The length
  // taken is the rest of the input past `offset`.
  const std::string_view rest = parsed_.substr(offset + shift_, input_.size() - offset);
  if (is_punctuation(rest.front())) return std::string("'") + rest.front() + "'";
  std::size_t end = 1;
  if (rest.front() == '"') {
    while (end < rest.size() && rest[end] != '"') end += rest[end] == '\\' ? 2U : 1U;
    end = std::min(end + 1, rest.size());
  } else {
    while (end < rest.size() && !is_punctuation(rest[end]) && !is_json_whitespace(rest[end]) &&
           rest[end] != '"') {
      ++end;
    }
  }
  return shown_in_message(rest.substr(0, end));
}

std::string JsonReader::describe(simdjson::ondemand::value& value) const {
  const std::string_view token = value.raw_json_token();
  // Objects and arrays are named by kind, since their raw token would run on past the first
  // character.
  if (!token.empty() && token.front() == '{') return "an object";
  if (!token.empty() && token.front() == '[') return "an array";
  return token_at(offset_of(token.data()));
}

std::uint64_t JsonReader::unsigned_integer(simdjson::ondemand::value& value, std::uint64_t maximum,
                                           const MemberPath& path) const {
  std::uint64_t number = 0;
  // Fails for negatives, fractions, non-numbers and values above `maximum`, with the message "an
  // integer from 0 to maximum".
  if (value.get_uint64().get(number) == simdjson::SUCCESS && number <= maximum) return number;
  fail(offset_of(value), path, "an integer from 0 to " + std::to_string(maximum), describe(value));
}

bool JsonReader::boolean(simdjson::ondemand::value& value, const MemberPath& path) const {
  bool truth = false;
  if (value.get_bool().get(truth) == simdjson::SUCCESS) return truth;
  fail(offset_of(value), path, "true or false", describe(value));
}

std::string_view JsonReader::text(simdjson::ondemand::value& value, const MemberPath& path) const {
  const std::string_view token = value.raw_json_token();
  const bool is_string = !token.empty() && token.front() == '"';
  // In the second pass the copy has been repaired, so the text's original bytes are checked before
  // anything is returned.
  if (is_string && second_pass_) check_text(token.data(), path);
  if (is_string && !second_pass_) {
    // A text without escapes is its bytes between the quotes, which simdjson has checked already
    // (valid UTF-8, no control characters): taken from the input, it leaves no decoded copy in
    // the parser's string buffer, which would otherwise grow with every text of the document.
    const std::size_t close = token.find_last_of('"');
    // When the only quote is the opening one, close is 0 and the fast path is skipped, leaving
    // get_string to judge the token.
    const std::string_view inside = token.substr(1, close > 0 ? close - 1 : 0);
    if (close > 0 && inside.find('\\') == std::string_view::npos) return inside;
  }
  std::string_view decoded;
  // Texts with escapes, and tokens that are not texts, are left to simdjson. A failure there is a
  // bad escape if the token began with a quote, or otherwise the wrong type.
  if (value.get_string().get(decoded) == simdjson::SUCCESS) return decoded;
  fail(offset_of(value), path, is_string ? "a string with valid escapes" : "a string",
       describe(value));
}

object JsonReader::object(simdjson::ondemand::value& value, const MemberPath& path) {
  simdjson::ondemand::object result;
  const auto error = value.get_object().get(result);
  if (error == simdjson::SUCCESS) return result;
  // A wrong type gets a message naming what was found; any other error is a syntax fault at the
  // parser's current place.
  if (error == simdjson::INCORRECT_TYPE) fail(offset_of(value), path, "an object", describe(value));
  fail_syntax(path);
}

simdjson::ondemand::array JsonReader::array(simdjson::ondemand::value& value,
                                            const MemberPath& path) {
  simdjson::ondemand::array result;
  const auto error = value.get_array().get(result);
  if (error == simdjson::SUCCESS) return result;
  // Works as object() does, for arrays.
  if (error == simdjson::INCORRECT_TYPE) fail(offset_of(value), path, "an array", describe(value));
  fail_syntax(path);
}

void JsonReader::require_member(bool present, std::size_t object_offset, const MemberPath& path,
                                std::string_view name) const {
  if (!present) {
    // The fault is placed at the object, since a missing member has no position of its own.
    fail(object_offset, path, "a member \"" + std::string(name) + "\"", "an object without it");
  }
}

void JsonReader::report_progress(simdjson::ondemand::value& value) const {
  // done is the value's offset in the input, against the input's full length.
  if (progress_) progress_({.step = "parsing", .done = offset_of(value), .total = input_.size()});
}

std::pair<std::size_t, std::size_t> JsonReader::member_index(simdjson::ondemand::field& field,
                                                             const MemberPath& path,
                                                             const std::string_view* names,
                                                             std::size_t count) const {
  // raw points just past the key's opening quote, and the quote's offset is what callers get back
  // along with the index into `names`.
  const char* raw = field.key().raw();
  const char* quote = raw - 1;
  if (second_pass_) check_text(quote, path);
  // Names as written, without escapes, match without decoding them (the input is padded, so
  // reading past a short name stays inside it).
  for (std::size_t i = 0; i < count; ++i) {
    // The byte after the name must be the closing quote, so the key "named" does not match the
    // name "name".
    if (std::memcmp(raw, names[i].data(), names[i].size()) == 0 && raw[names[i].size()] == '"') {
      return {i, offset_of(quote)};
    }
  }
  std::string_view name;
  if (field.unescaped_key().get(name) != simdjson::SUCCESS) {
    fail(offset_of(quote), path, "a member name with valid escapes", token_at(offset_of(quote)));
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (name == names[i]) return {i, offset_of(quote)};
  }
  // The path names the unknown member itself, and the message lists every accepted name.
  fail(offset_of(quote), path.member(name), quoted_alternatives(names, count), "an unknown member");
}

void JsonReader::check_text(const char* quote, const MemberPath& path) const {
  // The closing quote is found in the repaired copy, by skipping escaped characters. The bytes
  // checked come from the original input, where an invalid byte or a raw control character is
  // reported at its own offset, whichever comes first.
  const std::size_t start = offset_of(quote) + 1;
  // The copy being parsed holds no control characters, so its closing quote is found by skipping
  // escaped characters.
  std::size_t end = start;
  while (end < input_.size() && parsed_[end + shift_] != '"') {
    end += parsed_[end + shift_] == '\\' ? 2U : 1U;
  }
  end = std::min(end, input_.size());
  const std::string_view inside = input_.substr(start, end - start);
  const std::size_t invalid = valid_utf8_prefix(inside);
  const auto control = std::find_if(inside.begin(), inside.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  const auto control_offset = static_cast<std::size_t>(control - inside.begin());
  if (invalid < inside.size() && invalid <= control_offset) {
    fail(start + invalid, path, "UTF-8 text",
         byte_text(static_cast<unsigned char>(inside[invalid])));
  }
  if (control != inside.end()) {
    fail(start + control_offset, path, "a control character escaped",
         byte_text(static_cast<unsigned char>(*control)));
  }
}

void read_json_document(std::string_view source, std::string_view json, const ReadRoot& read_root,
                        const ProgressCallback& progress) {
  simdjson::ondemand::parser parser;
  // The third argument tells simdjson the buffer's capacity, so the caller must make at least
  // SIMDJSON_PADDING readable bytes follow the text.
  auto result = parser.iterate(json.data(), json.size(), json.size() + simdjson::SIMDJSON_PADDING);
  const auto error = result.error();
  // EMPTY means the input held only white space, reported at its end.
  if (error == simdjson::EMPTY) {
    fail_whole(source, json, json.size(), "a JSON object", "the end of the input");
  }
  if (error == simdjson::CAPACITY) {
    throw FileError(std::string(source) + ": too large for a JSON document (at most 4 GiB)");
  }
  if (error == simdjson::MEMALLOC) {
    throw FileError(std::string(source) + ": out of memory while reading JSON");
  }
  // Any other refusal of the whole input goes to diagnose, which throws.
  if (error != simdjson::SUCCESS) diagnose(source, json, read_root);
  document doc = std::move(result.value_unsafe());
  const std::optional<InputFault> no_fault;
  // The first-pass reader parses the input itself, with no shift, no recorded fault and no extra
  // text checks.
  JsonReader reader(source, json, json, 0, doc, no_fault, false, progress);
  const MemberPath root;
  simdjson::ondemand::object root_object;
  const auto object_error = doc.get_object().get(root_object);
  if (object_error == simdjson::INCORRECT_TYPE) {
    const auto position = doc.current_location();
    const std::size_t offset = position.error() ? 0 : reader.offset_of(position.value_unsafe());
    // A root array is named as such; any other wrong root is shown by its first token.
    const std::string found = json[offset] == '[' ? "an array" : reader.token_at(offset);
    reader.fail(offset, root, "an object", found);
  }
  if (object_error != simdjson::SUCCESS) diagnose(source, json, read_root);
  // The offset of the first non-white-space byte stands for the root object in missing-member
  // messages.
  const std::size_t start = static_cast<std::size_t>(
      std::find_if_not(json.begin(), json.end(), is_json_whitespace) - json.begin());
  read_root(reader, root_object, start);
  const auto trailing = doc.current_location();
  // A place still available after read_root means something follows the root object, which is
  // reported as expected end of input.
  if (!trailing.error()) {
    const std::size_t offset = reader.offset_of(trailing.value_unsafe());
    reader.fail(offset, root, "the end of the input", reader.token_at(offset));
  }
}

void read_json_text(std::string_view source, std::string_view json, const ReadRoot& read_root) {
  // Copies the text into a padded_string so the padding that read_json_document requires lies
  // after it; the view passed covers only the text.
  const simdjson::padded_string padded(json);
  read_json_document(source, std::string_view(padded.data(), padded.size()), read_root);
}

}  // namespace mosa_io::detail
