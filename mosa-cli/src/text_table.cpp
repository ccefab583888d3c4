/*
 * Renders plain-text tables and formats numbers, times and frequencies for them. TextTable stores
 * rows padded or cut to its column count. render measures each column in code points, then writes
 * the header, a dash rule and the rows. Grouped numbers go through one shared classic locale whose
 * only change is comma thousands grouping, so the output never depends on the user's locale.
 */
#include "text_table.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <locale>
#include <utility>

namespace mosa_cli {
namespace {

// Groups of three digits separated by commas, whatever the user's locale.
class GroupedDigits : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

const std::locale& grouping_locale() {
  // Built once on first use. The locale takes ownership of the GroupedDigits facet, so it is not
  // deleted here.
  static const std::locale locale(std::locale::classic(), new GroupedDigits);
  return locale;
}

}  // namespace

TextTable::TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

void TextTable::add_row(std::vector<std::string> cells) {
  // Extra cells are dropped and missing ones become empty strings, so render can index row[c] for
  // every column.
  cells.resize(columns_.size());
  rows_.push_back(std::move(cells));
}

std::string TextTable::render() const {
  std::vector<std::size_t> widths(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    widths[c] = display_width(columns_[c].title);
    for (const auto& row : rows_) widths[c] = std::max(widths[c], display_width(row[c]));
  }
  std::string out;
  const auto append_line = [&](const auto& cell_of) {
    std::string line;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const std::string& cell = cell_of(c);
      // widths[c] is at least every cell's display width, so this subtraction cannot underflow.
      const std::string padding(widths[c] - display_width(cell), ' ');
      if (c > 0) line += "  ";
      line += columns_[c].align == Align::Right ? padding + cell : cell + padding;
    }
    // Removes the trailing padding of a left-aligned last column. On an all-blank line
    // find_last_not_of gives npos, npos + 1 wraps to 0, and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  };
  append_line([&](std::size_t c) -> const std::string& { return columns_[c].title; });
  std::vector<std::string> rules(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) rules[c].assign(widths[c], '-');
  append_line([&](std::size_t c) -> const std::string& { return rules[c]; });
  for (const auto& row : rows_) {
    append_line([&](std::size_t c) -> const std::string& { return row[c]; });
  }
  return out;
}

std::string grouped(std::uint64_t number) {
  return fmt::format(grouping_locale(), "{:L}", number);
}

std::string signed_grouped(std::int64_t number) {
  // The magnitude in unsigned arithmetic, where the most negative number has one too.
  const std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  const char* sign = number < 0 ? "-" : number > 0 ? "+" : "";
  return sign + grouped(magnitude);
}

TimeUnit time_unit(double longest_ms) {
  // Example: a longest time of 9.5 ms selects µs, so 0.25 ms shows as 250.000.
  return longest_ms >= 10.0 ? TimeUnit{"ms", 1.0} : TimeUnit{"µs", 1000.0};
}

std::string time_in(double ms, const TimeUnit& unit) {
  return fmt::format(grouping_locale(), "{:.3Lf}", ms * unit.per_millisecond);
}

std::string readable_time(double ms) {
  if (ms >= 1000.0) return fmt::format(grouping_locale(), "{:.3Lf} s", ms / 1000.0);
  // Below one second the number has at most three digits before the point, so no grouping locale
  // is needed.
  if (ms >= 1.0) return fmt::format("{:.3f} ms", ms);
  return fmt::format("{:.3f} µs", ms * 1000.0);
}

std::string decimal(double number) {
  return fmt::format(grouping_locale(), "{:.2Lf}", number);
}

std::string percentage(std::optional<double> share) {
  return share ? fmt::format("{:.1f}%", *share * 100.0) : std::string("-");
}

std::string signed_percentage(std::optional<double> change) {
  return change ? fmt::format("{:+.1f}%", *change * 100.0) : std::string("-");
}

std::string name_value_text(const std::map<std::string, std::string>& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) {
    if (!text.empty()) text += ' ';
    text += name + '=' + value;
  }
  return text;
}

std::string frequency(std::uint64_t clock_hz) {
  if (clock_hz == 0) return "not recorded";
  const double hz = static_cast<double>(clock_hz);
  // Example: 1330000000 Hz scales to 1.33 GHz. {:g} keeps up to six significant digits and drops
  // trailing zeros.
  const auto scaled = hz >= 1e9   ? std::pair{hz / 1e9, "GHz"}
                      : hz >= 1e6 ? std::pair{hz / 1e6, "MHz"}
                      : hz >= 1e3 ? std::pair{hz / 1e3, "kHz"}
                                  : std::pair{hz, "Hz"};
  return fmt::format("{:g} {} ({} Hz)", scaled.first, scaled.second, grouped(clock_hz));
}

std::size_t display_width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code
    // point; "µs" gives 2.
    return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U;
  }));
}

}  // namespace mosa_cli
