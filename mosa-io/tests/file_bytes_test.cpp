/*
 * Exercises write_file and read_file against real files in a temporary folder. Names ending in .gz
 * are gzip-compressed on write and decompressed on read; all other names pass through unchanged.
 * The helpers read and write raw bytes around the library, so tests can inspect what actually
 * lands on disk or plant damaged files. Failures are checked by their exact FileError text, which
 * starts with the path. Folder listings after writes confirm that no stray entries remain.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include <mosa_io/file_bytes.hpp>
#include <mosa_io/file_error.hpp>

#include "fifo_reader.hpp"
#include "temporary_folder.hpp"

namespace {

using mosa_io::FileError;
using mosa_io::read_file;
using mosa_io::write_file;
using mosa_io_tests::TemporaryFolder;

// Returns the bytes exactly as stored, without gunzipping them, so tests see the on-disk form; a
// missing file gives an empty string.
std::string raw_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next line reads it.
void put_raw_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Text that compresses well but not trivially, with every byte value in it.
std::string sample_bytes(std::size_t size) {
  std::string bytes;
  // For example, i = 1 gives 7, and i = 256 gives (1792 + 1) & 0xFF = 1, so the i / 256 term
  // shifts each 256-byte round and the pattern does not simply repeat.
  for (std::size_t i = 0; bytes.size() < size; ++i)
    bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// Only FileError is caught; any other exception passes through and fails the test.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.what();
  }
  return "no error";
}

TEST(FileBytes, PlainAndGzipFilesRoundTripAndOnlyGzipNamesAreCompressed) {
  const TemporaryFolder folder;
  // Sizes of 0, 1 and 3 << 20 (3145728) bytes cover the empty text, a single byte and a text of
  // several MiB.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string bytes = sample_bytes(size);
    write_file(folder / "plain.json", bytes);
    write_file(folder / "packed.json.gz", bytes);
    EXPECT_EQ(raw_bytes(folder / "plain.json"), bytes);
    const std::string packed = raw_bytes(folder / "packed.json.gz");
    ASSERT_GE(packed.size(), 2U);
    // The compressed file must begin with the gzip magic bytes even for the empty text, while the
    // plain file must hold the text verbatim.
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(read_file(folder / "plain.json"), bytes);
    EXPECT_EQ(read_file(folder / "packed.json.gz"), bytes);
  }
  // Only the two target names exist after six writes, so rewriting a file leaves no temporary
  // entries behind.
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"plain.json", "packed.json.gz"}));
}

TEST(FileBytes, JoinedGzipMembersReadAsOneText) {
  const TemporaryFolder folder;
  write_file(folder / "a.gz", "first ");
  write_file(folder / "b.gz", "second");
  // Concatenating two separately written files gives one file with two gzip members, and reading
  // must decode both instead of stopping after the first.
  put_raw_bytes(folder / "ab.gz", raw_bytes(folder / "a.gz") + raw_bytes(folder / "b.gz"));
  EXPECT_EQ(read_file(folder / "ab.gz"), "first second");
}

TEST(FileBytes, PaddedReadEndsInZeroBytes) {
  const TemporaryFolder folder;
  write_file(folder / "a.json", "{}");
  write_file(folder / "a.json.gz", "{}");
  // Four zero bytes follow the content in either form, so the padding comes after decompression
  // and "{}" becomes six bytes.
  EXPECT_EQ(mosa_io::read_file_padded(folder / "a.json", 4), std::string("{}\0\0\0\0", 6));
  EXPECT_EQ(mosa_io::read_file_padded(folder / "a.json.gz", 4), std::string("{}\0\0\0\0", 6));
}

TEST(FileBytes, ReadingReportsProgressUpToTheFileSize) {
  const TemporaryFolder folder;
  const std::string bytes = sample_bytes(std::size_t{5} << 20);
  for (const std::string name : {"big.json", "big.json.gz"}) {
    SCOPED_TRACE(name);
    write_file(folder / name, bytes);
    std::vector<mosa_io::LoadProgress> reports;
    EXPECT_EQ(
        read_file(folder / name, [&](const mosa_io::LoadProgress& p) { reports.push_back(p); }),
        bytes);
    ASSERT_FALSE(reports.empty());
    for (const auto& report : reports) {
      EXPECT_EQ(report.step, "reading");
      EXPECT_LE(report.done, report.total);
    }
    // The last report's done equals the size on disk, which for the .gz file is the compressed
    // size, so progress counts bytes read from the file rather than bytes produced.
    EXPECT_EQ(reports.back().done, std::filesystem::file_size(folder / name));
  }
}

TEST(FileBytes, BadFilesAreErrorsNamingTheFile) {
  const TemporaryFolder folder;
  write_file(folder / "whole.gz", sample_bytes(100000));
  const std::string whole = raw_bytes(folder / "whole.gz");
  std::string corrupt = whole;
  // Flips bytes 20 to 59 by XOR with 0x5A; these lie past the 10 bytes that header_only.gz keeps,
  // so the damage lands in the data that follows the header.
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  const struct {
    std::string name;
    std::string bytes;
    std::string message;  // after "FOLDER/"
  } cases[] = {
      {"plain.json.gz", "{\"format\": \"mosa-profile\"}", "plain.json.gz: not a gzip file"},
      {"empty.gz", "", "empty.gz: not a gzip file: the file is empty"},
      {"cut.gz", whole.substr(0, whole.size() / 2),
       "cut.gz: truncated gzip stream: the file ends inside compressed data"},
      {"no_trailer.gz", whole.substr(0, whole.size() - 4),
       "no_trailer.gz: truncated gzip stream: the file ends inside compressed data"},
      {"header_only.gz", whole.substr(0, 10),
       "header_only.gz: truncated gzip stream: the file ends inside compressed data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_raw_bytes(folder / c.name, c.bytes);
    EXPECT_EQ(message_of([&] { read_file(folder / c.name); }), (folder / c.message).string());
  }
  put_raw_bytes(folder / "corrupt.gz", corrupt);
  EXPECT_EQ(message_of([&] {
              // rfind at position 0 checks only for a prefix, because the detail inside the
              // parentheses comes from zlib.
              read_file(folder / "corrupt.gz");
            }).rfind((folder / "corrupt.gz: corrupt gzip stream (").string(), 0),
            0U);
  EXPECT_EQ(message_of([&] { read_file(folder / "missing.json"); }),
            (folder / "missing.json: cannot open: No such file or directory").string());
  // A directory fails at reading, not at opening.
  EXPECT_EQ(message_of([&] { read_file(folder.path()); }),
            folder.path().string() + ": cannot read: Is a directory");
}

TEST(FileBytes, FailedWriteLeavesNothingBehindAndKeepsTheOldFile) {
  const TemporaryFolder folder;
  std::filesystem::create_directory(folder / "taken");
  write_file(folder / "kept.json", "old");
  // Writing onto an existing directory and writing into a folder that does not exist must both
  // fail, and the listing afterwards shows that neither left a partial or temporary file.
  EXPECT_EQ(message_of([&] { write_file(folder / "taken", "new"); }),
            (folder / "taken: cannot write: Is a directory").string());
  EXPECT_EQ(message_of([&] { write_file(folder / "taken.gz" / "x.json", "new"); }),
            (folder / "taken.gz" / "x.json: cannot write: No such file or directory").string());
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"taken", "kept.json"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "taken"));
  write_file(folder / "kept.json", "new");
  EXPECT_EQ(raw_bytes(folder / "kept.json"), "new");
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"taken", "kept.json"}));
}

TEST(FileBytes, APipeIsFilledInPlaceNotReplacedByAFile) {
  const TemporaryFolder folder;
  for (const char* name : {"pipe.json", "pipe.json.gz"}) {
    SCOPED_TRACE(name);
    // The reader opens the pipe before write_file runs and drains it on its own thread, so the
    // writer's open does not wait for a reader.
    mosa_io_tests::FifoReader pipe(folder / name);
    const std::string bytes = sample_bytes(std::size_t{3} << 20);
    write_file(folder / name, bytes);
    const std::string received = pipe.received();
    // The pipe's bytes are compared with regular files written from the same text, which for .gz
    // relies on write_file producing the same compressed output each time.
    write_file(folder / "file", bytes);
    write_file(folder / "file.gz", bytes);
    EXPECT_EQ(received,
              raw_bytes(folder / (std::string(name).ends_with(".gz") ? "file.gz" : "file")));
    // The path is still a FIFO, so the writer did not rename a regular file over it.
    EXPECT_TRUE(pipe.still_a_pipe());
  }
  EXPECT_EQ(folder.entries(),
            (std::set<std::string>{"pipe.json", "pipe.json.gz", "file", "file.gz"}));
}

}  // namespace
