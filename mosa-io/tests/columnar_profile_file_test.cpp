/*
 * Checks the columnar profile file end to end: save_columnar_profile writes a report,
 * open_columnar_profile maps it back as ProfileColumns, and report_from_columns must rebuild the
 * same report. The helpers read and patch raw words at the layout these tests assume: an 88-byte
 * header, then 23 section entries of 32 bytes, each holding its section's offset at +8, size at
 * +16 and XXH3 checksum at +24. Damage cases change one field and then reseal, so the checksums
 * agree again and the open reaches the check meant to fail. Other tests cover where the bytes
 * land: no stray temporaries, an untouched target when writing stops early, and a FIFO filled in
 * place.
 */
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "fifo_reader.hpp"
#include "irregular_profile.hpp"
#include "synthetic_profile.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_io::FileError;
using mosa_io_tests::TemporaryFolder;
using mosa_package::ProfileReport;

// table_end is 88 + 23 × 32 = 824, the byte the truncated-table message names.
constexpr std::size_t header_bytes = 88;
constexpr std::size_t entry_bytes = 32;
constexpr std::size_t sections = 23;
constexpr std::size_t table_end = header_bytes + sections * entry_bytes;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Copies 8 bytes from at with memcpy, so the read needs no alignment and follows the machine's
// byte order; at plus 8 must lie within bytes.
std::uint64_t word(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

void put_word(std::string& bytes, std::size_t at, std::uint64_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::size_t entry_at(std::size_t section) {
  return header_bytes + section * entry_bytes;
}

std::size_t section_offset(const std::string& bytes, std::size_t section) {
  return static_cast<std::size_t>(word(bytes, entry_at(section) + 8));
}

// Recomputes every checksum, so that a damage made on purpose reaches the checks after them.
void reseal(std::string& bytes) {
  for (std::size_t section = 0; section < sections; ++section) {
    const std::size_t at = entry_at(section);
    const std::uint64_t offset = word(bytes, at + 8);
    const std::uint64_t size = word(bytes, at + 16);
    // An entry pointed outside the file keeps its old checksum, since hashing it would read past
    // the string; the open then stops at that entry's range.
    if (offset + size <= bytes.size()) {
      put_word(bytes, at + 24, XXH3_64bits(bytes.data() + offset, size));
    }
  }
  // The header checksum at byte 16 covers byte 24 to the table's end, so it is recomputed last,
  // after the entry checksums it includes have changed.
  put_word(bytes, 16, XXH3_64bits(bytes.data() + 24, table_end - 24));
}

// Returns the FileError message, or "no error" when the file opens, so a damage that goes
// unnoticed fails the prefix comparison.
std::string open_error(const std::filesystem::path& path) {
  try {
    mosa_io::open_columnar_profile(path);
  } catch (const FileError& error) {
    return error.what();
  }
  return "no error";
}

// Two tiles: tile 4 with three samples of two steps, one exchange with two activities; tile 9
// with one sample.
ProfileReport small_profile() {
  using mosa_package::ProfileStepKind;
  // The exchange sample holds 4294967290, six below 2^32, together with 10, so values at both ends
  // of the 32-bit range must survive the round trip.
  const mosa_package::ProfileStep exchange{
      .phase = 1,
      .operation = "exchange1",
      .kind = ProfileStepKind::Exchange,
      .exchange_activities = {{.fanout = 2, .end_cycle = 5}, {.fanout = 1, .end_cycle = 7}},
      .exchange_event_cycles = 9};
  const mosa_package::ProfileStep compute{
      .local_index = 1, .operation = "op", .kernel = "gemm", .metadata = {{"block", "3"}}};
  return {
      .clock_hz = 1'330'000'000,
      .tiles = {{.physical_tile = 4,
                 .samples = {{exchange, 4294967290U, 10}, {compute, 12, 40}, {compute, 40, 41}}},
                {.physical_tile = 9, .samples = {{compute, 5, 30}}}}};
}

TEST(ColumnarProfileFile, ProfilesRoundTripThroughAFile) {
  const TemporaryFolder folder;
  std::vector<ProfileReport> reports{
      small_profile(), ProfileReport{},
      mosa_synthetic::synthetic_profile({.tiles = 7, .samples_per_tile = 300})};
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    reports.push_back(mosa_synthetic::irregular_profile(seed));
  }
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    mosa_io::save_columnar_profile(reports[i], folder / "run.mosa");
    const auto opened = mosa_io::open_columnar_profile(folder / "run.mosa");
    EXPECT_EQ(opened.file_bytes, std::filesystem::file_size(folder / "run.mosa"));
    // The open reports the whole file size, and the writer pads the file to whole 8-byte words.
    EXPECT_EQ(opened.file_bytes % 8, 0U);
    ASSERT_EQ(mosa_profile::report_from_columns(opened.columns), reports[i]);
  }
  // Each save writes a temporary beside run.mosa and moves it into place, so only run.mosa may
  // remain.
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"run.mosa"})) << "temporaries left behind";
}

TEST(ColumnarProfileFile, TheViewOutlivesItsOpenCallThroughTheMapping) {
  const TemporaryFolder folder;
  mosa_io::save_columnar_profile(small_profile(), folder / "run.mosa");
  mosa_package::ProfileColumns columns;
  std::shared_ptr<const void> mapping;
  {
    auto opened = mosa_io::open_columnar_profile(folder / "run.mosa");
    columns = opened.columns;
    mapping = opened.mapping;
  }
  std::filesystem::remove(folder / "run.mosa");
  EXPECT_EQ(mosa_profile::report_from_columns(columns), small_profile());
}

TEST(ColumnarProfileFile, AnUnfinishedWriterLeavesNoFile) {
  const TemporaryFolder folder;
  write_bytes(folder / "run.mosa", "before");
  {
    mosa_io::ColumnarProfileWriter writer(folder / "run.mosa", 0);
    writer.add_tile(small_profile().tiles[0]);
  }
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"run.mosa"}));
  EXPECT_EQ(file_bytes(folder / "run.mosa"), "before");
}

TEST(ColumnarProfileFile, APipeIsFilledInPlaceNotReplacedByAFile) {
  const TemporaryFolder folder;
  const auto report = mosa_synthetic::synthetic_profile({.tiles = 7, .samples_per_tile = 300});
  // pipe makes pipe.mosa a FIFO and collects what is written into it. The bytes must equal those
  // of an ordinary save of the same report, and the FIFO must still be one afterwards rather than
  // replaced by a file.
  mosa_io_tests::FifoReader pipe(folder / "pipe.mosa");
  mosa_io::save_columnar_profile(report, folder / "pipe.mosa");
  const std::string received = pipe.received();
  mosa_io::save_columnar_profile(report, folder / "run.mosa");
  EXPECT_EQ(received, file_bytes(folder / "run.mosa"));
  EXPECT_TRUE(pipe.still_a_pipe());
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"pipe.mosa", "run.mosa"}));
}

TEST(ColumnarProfileFile, BadFilesAreOneMessageNamingTheSectionAndTheByte) {
  const TemporaryFolder folder;
  const auto path = folder / "run.mosa";
  mosa_io::save_columnar_profile(small_profile(), path);
  const std::string good = file_bytes(path);
  ASSERT_EQ(good.size() % 8, 0U);
  // Section numbers, from 0 in the order of the table.
  constexpr std::size_t tile_sample_offsets = 1;
  constexpr std::size_t sample_start_cycle = 2;
  constexpr std::size_t sample_step = 4;
  constexpr std::size_t sample_activity_offsets = 5;
  constexpr std::size_t step_kind = 15;
  constexpr std::size_t metadata_value = 20;
  constexpr std::size_t text_bytes = 22;
  const auto at = [&](std::size_t section) {
    return std::to_string(section_offset(good, section));
  };
  const auto entry = [](std::size_t section, std::size_t field) {
    return std::to_string(entry_at(section) + field);
  };
  // sample_step is laid out just before sample_activity_offsets, so its end, offset plus size, is
  // the byte the overlap message names.
  const std::string sample_step_end =
      std::to_string(section_offset(good, sample_step) + word(good, entry_at(sample_step) + 16));

  // Each expected message follows the path and ": " and is matched only as a prefix, so the
  // checksum cases end at "checksum " without quoting hash values. Truncations are caught by size:
  // 50 bytes is inside the 88-byte header, 300 is inside the 824-byte table, and losing 16 bytes
  // cuts into text_bytes.
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string message;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); },
       "header at byte 0: the file is empty or not a regular file"},
      {"truncated header", [](std::string& b) { b.resize(50); },
       "header at byte 0: the file ends after 50 bytes, inside the 88-byte header"},
      {"truncated table", [](std::string& b) { b.resize(300); },
       "section table at byte 88: the file ends after 300 bytes, inside the table that ends at "
       "byte 824"},
      {"truncated sections", [](std::string& b) { b.resize(b.size() - 16); },
       "section table entry of text_bytes at byte " + entry(text_bytes, 16) + ": " +
           std::to_string(word(good, entry_at(text_bytes) + 16)) + " bytes at byte " +
           at(text_bytes) + " reach beyond the end of the file at " +
           std::to_string(good.size() - 16)},
      {"bytes after the last section", [](std::string& b) { b += std::string(8, '\0'); },
       "section table at byte 88: the sections end at byte " + std::to_string(good.size()) +
           ", but the file has " + std::to_string(good.size() + 8) + " bytes"},
      {"wrong magic", [](std::string& b) { b[1] = 'N'; },
       "header at byte 0: not a columnar profile file (its first 8 bytes are not the magic)"},
      {"a JSON file",
       [](std::string& b) {
         // About 140 bytes of JSON, more than a header but less than the table, is rejected by the
         // magic, so the magic is checked before the table's size.
         b = R"({"format": "mosa-profile", "version": 1, )" + std::string(100, ' ') + "}";
       },
       "header at byte 0: not a columnar profile file (its first 8 bytes are not the magic)"},
      {"wrong version", [](std::string& b) { b[8] = 2; },
       "header at byte 8: version 2, expected 1"},
      {"wrong section count", [](std::string& b) { b[12] = 24; },
       "header at byte 12: 24 sections, expected 23"},
      {"damaged header", [](std::string& b) { b[24] ^= 1; }, "header at byte 16: checksum "},
      {"section beyond the end",
       [](std::string& b) {
         // 1 << 40 is 1099511627776, the offset in the message; reseal skips this entry's checksum
         // because the range lies past the end.
         put_word(b, entry_at(sample_step) + 8, std::uint64_t{1} << 40);
         reseal(b);
       },
       "section table entry of sample_step at byte " + entry(sample_step, 16) + ": " +
           std::to_string(word(good, entry_at(sample_step) + 16)) +
           " bytes at byte 1099511627776 "
           "reach beyond the end of the file at " +
           std::to_string(good.size())},
      {"overlapping sections",
       [&](std::string& b) {
         // Points sample_activity_offsets at sample_step's start, which lies before the byte where
         // sample_step ends.
         put_word(b, entry_at(sample_activity_offsets) + 8, section_offset(good, sample_step));
         reseal(b);
       },
       "section table entry of sample_activity_offsets at byte " +
           entry(sample_activity_offsets, 8) + ": offset " + at(sample_step) +
           " overlaps what comes before, which ends at byte " + sample_step_end},
      {"misaligned section",
       [](std::string& b) {
         // An offset 4 past the original breaks the 8-byte alignment that a section offset must
         // keep.
         put_word(b, entry_at(text_bytes) + 8, word(b, entry_at(text_bytes) + 8) + 4);
         reseal(b);
       },
       "section table entry of text_bytes at byte " + entry(text_bytes, 8) + ": offset " +
           std::to_string(section_offset(good, text_bytes) + 4) + " is not a multiple of 8"},
      {"section size against the header's count",
       [](std::string& b) {
         // The header word at byte 40 is a row count that sample_start_cycle is held to: 5 rows of
         // 4 bytes need 20, but small_profile's four samples fill 16.
         put_word(b, 40, 5);
         reseal(b);
       },
       "section table entry of sample_start_cycle at byte " + entry(sample_start_cycle, 16) +
           ": 16 bytes, but 5 rows of 4 bytes need 20"},
      {"checksum mismatch",
       [&](std::string& b) { b[section_offset(good, sample_start_cycle) + 1] ^= 0x40; },
       "section sample_start_cycle at byte " + at(sample_start_cycle) + ": checksum "},
      {"unordered ranges",
       [&](std::string& b) {
         // tile_sample_offsets holds boundaries as 8-byte words, 0, 3, 4, for tiles of three
         // samples and one. Setting the second word to 5 leaves range 1 running from 5 to 4, and
         // the error is reported at the word that ends it.
         put_word(b, section_offset(good, tile_sample_offsets) + 8, 5);
         reseal(b);
       },
       "section tile_sample_offsets at byte " +
           std::to_string(section_offset(good, tile_sample_offsets) + 16) +
           ": range 1 ends at 4, before it starts at 5: the ranges are not in order"},
      {"first range not at 0",
       [&](std::string& b) {
         put_word(b, section_offset(good, sample_activity_offsets), 1);
         reseal(b);
       },
       "section sample_activity_offsets at byte " + at(sample_activity_offsets) +
           ": the first range starts at 1, not at 0"},
      {"step beyond its table",
       [&](std::string& b) {
         // small_profile has two distinct steps, so setting the second sample's 4-byte step index
         // to 7 points past the step table.
         b[section_offset(good, sample_step) + 4] = 7;
         reseal(b);
       },
       "section sample_step at byte " + std::to_string(section_offset(good, sample_step) + 4) +
           ": 7 is beyond the 2 rows of the step table"},
      {"text beyond its table",
       [&](std::string& b) {
         // The first metadata value's index into the 6-row text table is set to 9.
         b[section_offset(good, metadata_value)] = 9;
         reseal(b);
       },
       "section metadata_value at byte " + at(metadata_value) +
           ": 9 is beyond the 6 rows of the text table"},
      {"unknown step kind",
       [&](std::string& b) {
         b[section_offset(good, step_kind)] = 4;
         reseal(b);
       },
       "section step_kind at byte " + at(step_kind) +
           ": 4 is beyond the 4 rows of the step kinds (Exchange, Compute, Synchronization, "
           "Idle)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    write_bytes(path, bytes);
    const std::string message = open_error(path);
    // Every message starts with the path and stays on a single line.
    EXPECT_TRUE(message.starts_with(path.string() + ": " + c.message)) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

}  // namespace
