#pragma once

// A streaming writer of one compact JSON text (RFC 8259, no white space between tokens), the
// building block of every result writer: a record's writer opens an object, writes one member per
// field and closes it, so a record that holds another calls that record's writer.
//
//   JsonWriter json;
//   json.begin_object();
//   json.member("epoch", 3);            // "epoch":3
//   json.member("ratio", 0.1);          // "ratio":0.1
//   json.member("limit", std::nullopt); // "limit":null
//   json.end_object();
//   std::move(json).text()              // {"epoch":3,"ratio":0.1,"limit":null}
//
// Values: integers as written in decimal; doubles in the shortest form that reads back to the
// same double, a double that is not finite as null; absent optionals as null; texts as JSON
// strings with '"', '\\' and the control characters below U+0020 escaped and every other byte
// kept. A text that is not valid UTF-8 cannot be written: FileError names its member path
// (`groups[2].name: text is not valid UTF-8`; for a member name, the object's path). The caller
// nests begin/end calls properly and names every value inside an object; the writer does not check
// that.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mosa_io {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // Names the next value of the enclosing object.
  void key(std::string_view name);

  void string(std::string_view text);
  void unsigned_integer(std::uint64_t number);
  void signed_integer(std::int64_t number);
  void floating(double number);
  void boolean(bool truth);
  void null();

  // One value of any of the kinds above, chosen by its type.
  void value(std::string_view text) { string(text); }
  void value(const char* text) { string(text); }
  void value(const std::string& text) { string(text); }
  void value(bool truth) { boolean(truth); }
  void value(double number) { floating(number); }
  void value(std::nullopt_t) { null(); }
  template <std::unsigned_integral Number>
  requires(!std::same_as<Number, bool>) void value(Number number) { unsigned_integer(number); }
  template <std::signed_integral Number>
  void value(Number number) {
    signed_integer(number);
  }
  template <typename Value>
  void value(const std::optional<Value>& optional) {
    if (optional) {
      value(*optional);
    } else {
      null();
    }
  }

  // key(name) followed by value(v).
  template <typename Value>
  void member(std::string_view name, const Value& v) {
    key(name);
    value(v);
  }

  // The text written so far.
  const std::string& text() const& noexcept { return out_; }
  std::string text() && noexcept { return std::move(out_); }

 private:
  // One open object or array: how many values it holds so far and, in an object, the name of
  // the latest member (for error messages).
  struct Level {
    bool object = false;
    std::size_t count = 0;
    std::string key;
  };

  void before_value();
  void open(bool object, char bracket);
  void close(char bracket);
  std::string member_path(bool with_key) const;

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace mosa_io
