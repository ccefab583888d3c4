#pragma once

// Tables for people: columns padded to their widest cell, numbers aligned right, with thousands
// separators and milliseconds where they help reading.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mosa_cli {

enum class Align { Left, Right };

struct Column {
  std::string title;
  Align align = Align::Right;
};

class TextTable {
 public:
  explicit TextTable(std::vector<Column> columns);
  // One cell per column.
  void add_row(std::vector<std::string> cells);
  // Header, rule and rows, two spaces between columns, each line ended by '\n'.
  std::string render() const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// 1234567 -> "1,234,567".
std::string grouped(std::uint64_t number);
// A difference with its sign and separators: -1234 -> "-1,234", 5 -> "+5", 0 -> "0".
std::string signed_grouped(std::int64_t number);
// The unit of a table's time column: milliseconds, or microseconds when the longest time shown
// is below 10 ms, so that short profiles do not show a column of 0.001.
struct TimeUnit {
  std::string name;  // "ms" or "µs"
  double per_millisecond = 1.0;
};
TimeUnit time_unit(double longest_ms);
// `ms` milliseconds in `unit`, with three decimals and separators: 1234.5678 ms -> "1,234.568".
std::string time_in(double ms, const TimeUnit& unit);
// `ms` milliseconds with its unit, s, ms or µs, whichever keeps the number from 1 to 999.
std::string readable_time(double ms);
// A share as a percentage with one decimal, "-" when absent: 0.625 -> "62.5%".
std::string percentage(std::optional<double> share);
// A change as a signed percentage with one decimal, "-" when absent: 0.3 -> "+30.0%".
std::string signed_percentage(std::optional<double> change);
// A figure with two decimals and separators: 1234.5 -> "1,234.50".
std::string decimal(double number);
// A clock frequency for people: 1330000000 -> "1.33 GHz (1,330,000,000 Hz)", 0 -> "not recorded".
std::string frequency(std::uint64_t clock_hz);

// Name-value pairs as "name=value", separated by spaces: {{"n", "8"}} -> "n=8".
std::string name_value_text(const std::map<std::string, std::string>& pairs);

// Display width of a UTF-8 text: its code points.
std::size_t display_width(const std::string& text);

}  // namespace mosa_cli
