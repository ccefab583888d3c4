#pragma once

// A writer of one CSV table (RFC 4180): rows of cells separated by commas, each row ended by
// CRLF. A cell holding a comma, a double quote, CR or LF is enclosed in double quotes, its
// double quotes doubled: `say "hi", twice` -> `"say ""hi"", twice"`. Numbers are written like the
// JSON writer writes them (shortest round-trip doubles); an absent optional and a double that is
// not finite leave the cell empty. Bytes are written as given.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mosa_io {

class CsvWriter {
 public:
  void cell(std::string_view text);
  void cell(const char* text) { cell(std::string_view(text)); }
  void cell(const std::string& text) { cell(std::string_view(text)); }
  void cell(double number);
  template <std::unsigned_integral Number>
  requires(!std::same_as<Number, bool>) void cell(Number number) { unsigned_cell(number); }
  template <std::signed_integral Number>
  void cell(Number number) {
    signed_cell(number);
  }
  template <typename Value>
  void cell(const std::optional<Value>& optional) {
    if (optional) {
      cell(*optional);
    } else {
      empty_cell();
    }
  }
  void empty_cell();
  void end_row();

  std::string text() && noexcept { return std::move(out_); }

 private:
  void unsigned_cell(std::uint64_t number);
  void signed_cell(std::int64_t number);
  void separate();

  std::string out_;
  bool row_started_ = false;
};

}  // namespace mosa_io
