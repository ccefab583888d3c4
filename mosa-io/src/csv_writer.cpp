/*
 * Builds CSV text into out_, quoting a cell by doubling its quotes and ending each row with CRLF.
 * row_started_ records whether the current row already has a cell, so separate() puts a comma
 * before every cell except the first.
 */
#include <array>
#include <charconv>
#include <cmath>

#include <mosa_io/csv_writer.hpp>

namespace mosa_io {
namespace {

template <typename Number>
void append_number(std::string& out, Number number) {
  // Thirty-two characters hold any 64-bit integer and the shortest round-trip form of a double.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  out.append(buffer.data(), result.ptr);
}

}  // namespace

void CsvWriter::separate() {
  if (row_started_) out_ += ',';
  row_started_ = true;
}

void CsvWriter::cell(std::string_view text) {
  separate();
  // Only a cell holding a comma, quote, CR or LF is quoted; inside it each quote is doubled, so
  // a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out_ += text;
    return;
  }
  out_ += '"';
  for (const char c : text) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

void CsvWriter::cell(double number) {
  separate();
  // A NaN or an infinity leaves an empty cell instead of text such as inf.
  if (std::isfinite(number)) append_number(out_, number);
}

void CsvWriter::unsigned_cell(std::uint64_t number) {
  separate();
  append_number(out_, number);
}

void CsvWriter::signed_cell(std::int64_t number) {
  separate();
  append_number(out_, number);
}

void CsvWriter::empty_cell() {
  separate();
}

void CsvWriter::end_row() {
  out_ += "\r\n";
  row_started_ = false;
}

}  // namespace mosa_io
