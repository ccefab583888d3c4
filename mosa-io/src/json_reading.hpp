#pragma once

// Strict reading of one JSON document with simdjson On-Demand, shared by the profile and the
// calibration readers. The document is read front to back without building a tree; the first
// fault, in document order, throws a FileError with the message
//   SOURCE:LINE:COL: member.path[3]: expected WHAT, found WHAT
// where LINE and COLUMN (in characters, from 1) locate the offending member or byte, and the
// member path is left out for a fault at the top of the document.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>

#include <mosa_io/file_bytes.hpp>

namespace mosa_io::detail {

// The path of a member inside the document, e.g. tiles[3].samples[17].step.kind: built on the
// stack as the reader descends (each path refers to its parent, so it must outlive its children),
// turned into text only for an error message.
class MemberPath {
 public:
  MemberPath() = default;  // the document itself
  MemberPath member(std::string_view name) const { return MemberPath(this, name, 0, false); }
  MemberPath element(std::size_t index) const { return MemberPath(this, {}, index, true); }
  std::string text() const;

 private:
  MemberPath(const MemberPath* parent, std::string_view name, std::size_t index, bool is_element)
      : parent_(parent), name_(name), index_(index), is_element_(is_element) {}
  const MemberPath* parent_ = nullptr;
  std::string_view name_;
  std::size_t index_ = 0;
  bool is_element_ = false;
};

// A fault that simdjson reports for the whole input before reading any value (invalid UTF-8, a
// control character, a text left open at the end), located by the reader on a second pass.
struct InputFault {
  std::size_t offset = 0;    // a fault found at or after this offset is this one
  std::size_t location = 0;  // where the message points
  std::string expected;
  std::string found;
};

class JsonReader {
 public:
  // `parsed` is the text simdjson iterates; its byte `shift` is byte 0 of `input`, the text that
  // messages locate in (they differ only when a faulty input is read a second time).
  JsonReader(std::string_view source, std::string_view input, std::string_view parsed,
             std::size_t shift, simdjson::ondemand::document& document,
             const std::optional<InputFault>& fault, bool second_pass,
             const ProgressCallback& progress)
      : source_(source),
        input_(input),
        parsed_(parsed),
        shift_(shift),
        document_(document),
        fault_(fault),
        second_pass_(second_pass),
        progress_(progress) {}

  [[noreturn]] void fail(std::size_t offset, const MemberPath& path, std::string_view expected,
                         std::string_view found) const;
  // A fault of the JSON syntax where the iteration stopped.
  [[noreturn]] void fail_syntax(const MemberPath& path);

  std::size_t offset_of(const char* position) const;
  std::size_t offset_of(simdjson::ondemand::value& value) const;
  // The token at `offset` as the message's "found": a value, a punctuation mark, or "the end of
  // the input".
  std::string token_at(std::size_t offset) const;
  std::string describe(simdjson::ondemand::value& value) const;

  std::uint64_t unsigned_integer(simdjson::ondemand::value& value, std::uint64_t maximum,
                                 const MemberPath& path) const;
  template <typename Integer>
  Integer integer(simdjson::ondemand::value& value, const MemberPath& path) const {
    return static_cast<Integer>(unsigned_integer(value, std::numeric_limits<Integer>::max(), path));
  }
  bool boolean(simdjson::ondemand::value& value, const MemberPath& path) const;
  // The decoded text; valid until the next text is read.
  std::string_view text(simdjson::ondemand::value& value, const MemberPath& path) const;
  // The index of the text among `names`; `expected` lists them for the message.
  template <std::size_t N>
  std::size_t choice(simdjson::ondemand::value& value, const MemberPath& path,
                     const std::array<std::string_view, N>& names,
                     std::string_view expected) const {
    const std::string_view found = text(value, path);
    for (std::size_t i = 0; i < N; ++i) {
      if (found == names[i]) return i;
    }
    fail(offset_of(value), path, expected, describe(value));
  }

  simdjson::ondemand::object object(simdjson::ondemand::value& value, const MemberPath& path);
  simdjson::ondemand::array array(simdjson::ondemand::value& value, const MemberPath& path);

  // Calls on_member(index in `names`, value, member path) for each member in document order; a
  // name not among `names`, or one seen before, is a fault. Returns the names present.
  template <std::size_t N, typename OnMember>
  std::bitset<N> members(simdjson::ondemand::object& object, const MemberPath& path,
                         const std::array<std::string_view, N>& names, OnMember&& on_member) {
    std::bitset<N> seen;
    for (auto result : object) {
      simdjson::ondemand::field field;
      if (std::move(result).get(field) != simdjson::SUCCESS) fail_syntax(path);
      const auto [index, name_offset] = member_index(field, path, names.data(), N);
      const MemberPath member_path = path.member(names[index]);
      if (seen[index]) {
        fail(name_offset, member_path, "each member once",
             "a second \"" + std::string(names[index]) + "\"");
      }
      seen.set(index);
      on_member(index, field.value(), member_path);
    }
    return seen;
  }

  // Calls on_element(value, element path, index) for each element in order.
  template <typename OnElement>
  void elements(simdjson::ondemand::array& array, const MemberPath& path, OnElement&& on_element) {
    std::size_t index = 0;
    for (auto result : array) {
      const MemberPath element_path = path.element(index);
      simdjson::ondemand::value element;
      if (std::move(result).get(element) != simdjson::SUCCESS) fail_syntax(element_path);
      on_element(element, element_path, index);
      ++index;
    }
  }

  // A fault unless `present`: the object at `object_offset` lacks the member `name`.
  void require_member(bool present, std::size_t object_offset, const MemberPath& path,
                      std::string_view name) const;

  // Reports how far the reading has come, at `value`.
  void report_progress(simdjson::ondemand::value& value) const;

 private:
  // The index of the member's name among `names`, and the offset of the name.
  std::pair<std::size_t, std::size_t> member_index(simdjson::ondemand::field& field,
                                                   const MemberPath& path,
                                                   const std::string_view* names,
                                                   std::size_t count) const;
  // On a second pass over a faulty input: a fault inside the text that starts at `quote`.
  void check_text(const char* quote, const MemberPath& path) const;

  std::string_view source_;
  std::string_view input_;
  std::string_view parsed_;
  std::size_t shift_;
  simdjson::ondemand::document& document_;
  const std::optional<InputFault>& fault_;
  bool second_pass_;
  const ProgressCallback& progress_;
};

// Reads the JSON document `json` whose top is an object: read_root(reader, object, offset of its
// '{') reads the members, and anything after the object is a fault. `json` must be followed by
// simdjson::SIMDJSON_PADDING readable bytes. `progress`, when set, hears of the parsing.
using ReadRoot = std::function<void(JsonReader&, simdjson::ondemand::object&, std::size_t)>;
void read_json_document(std::string_view source, std::string_view json, const ReadRoot& read_root,
                        const ProgressCallback& progress = {});

// read_json_document over a copy of `json` with the padding simdjson needs.
void read_json_text(std::string_view source, std::string_view json, const ReadRoot& read_root);

// The texts "a", "b" or "c" of `names`, each in quotes, for a message's "expected".
std::string quoted_alternatives(const std::string_view* names, std::size_t count);

}  // namespace mosa_io::detail
