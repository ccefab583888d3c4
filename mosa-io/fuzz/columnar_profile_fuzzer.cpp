// The columnar profile reader over arbitrary bytes: every input either fails with one line that
// names the source and a byte inside the input (or just past it), or yields a view whose every
// column can be read and whose records, stored again as columns, give the same records.
// Inputs whose first byte is odd get their checksums recomputed before reading, so that mutations
// also reach the checks behind the checksums.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <xxhash.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "invariant.hpp"

namespace {

using mosa_fuzz::require;

constexpr std::size_t header_bytes = 88;
constexpr std::size_t sections = 23;
constexpr std::size_t table_end = header_bytes + sections * 32;

std::uint64_t word(std::span<const std::byte> bytes, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

void reseal(std::span<std::byte> bytes) {
  if (bytes.size() < table_end) return;
  for (std::size_t section = 0; section < sections; ++section) {
    const std::size_t at = header_bytes + section * 32;
    const std::uint64_t offset = word(bytes, at + 8);
    const std::uint64_t size = word(bytes, at + 16);
    if (offset <= bytes.size() && size <= bytes.size() - offset) {
      const std::uint64_t checksum = XXH3_64bits(bytes.data() + offset, size);
      std::memcpy(bytes.data() + at + 24, &checksum, sizeof checksum);
    }
  }
  const std::uint64_t checksum = XXH3_64bits(bytes.data() + 24, table_end - 24);
  std::memcpy(bytes.data() + 16, &checksum, sizeof checksum);
}

// "input.mosa: WHERE at byte N: WHAT" on one line, with N at most the input's size.
void check_message(std::size_t size, std::string_view message) {
  require(message.find('\n') == std::string_view::npos, "message is one line");
  require(message.starts_with("input.mosa: "), "message names the source");
  const std::size_t at = message.find(" at byte ");
  require(at != std::string_view::npos, "message names a byte");
  std::size_t offset = 0;
  std::size_t digit = at + 9;
  for (; digit < message.size() && message[digit] >= '0' && message[digit] <= '9'; ++digit) {
    offset = offset * 10 + static_cast<std::size_t>(message[digit] - '0');
  }
  require(digit < message.size() && message[digit] == ':', "byte offset then ':'");
  require(offset <= size, "byte inside the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader needs its bytes at a multiple of 8, as a mapping gives them.
  std::vector<std::uint64_t> words((size + 7) / 8);
  if (size != 0) std::memcpy(words.data(), data, size);
  const std::span<std::byte> bytes = std::as_writable_bytes(std::span(words)).first(size);
  if (size > 0 && (data[0] & 1U) == 1U) reseal(bytes);
  mosa_package::ProfileColumns columns;
  try {
    columns = mosa_io::read_columnar_profile(bytes, "input.mosa");
  } catch (const mosa_io::FileError& error) {
    check_message(size, error.what());
    return 0;
  }
  const mosa_package::ProfileReport report = mosa_profile::report_from_columns(columns);
  const auto stored = mosa_profile::columns_from_report(report);
  require(mosa_profile::report_from_columns(stored.view()) == report,
          "records stored as columns read back equal");
  return 0;
}
