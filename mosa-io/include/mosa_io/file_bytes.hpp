#pragma once

// Whole files in and out. A path whose name ends in ".gz" holds gzip-compressed bytes, for
// reading and for writing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mosa_io {

// How far a long load has come: `done` of `total` bytes of its current step, first "reading"
// (bytes of the file as stored, compressed or not), then "parsing" (bytes of the JSON text).
// Reported now and then, at least once per megabyte read; the library itself prints nothing.
struct LoadProgress {
  std::string_view step;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
using ProgressCallback = std::function<void(const LoadProgress&)>;

// The bytes of `path`, decompressed when its name ends in ".gz". Throws FileError naming the
// file when it cannot be opened or read, or when a ".gz" file is not a whole gzip stream (not
// gzip at all, corrupt, or truncated). A ".gz" file may hold several gzip members, read one
// after the other as gzip does.
std::string read_file(const std::filesystem::path& path, const ProgressCallback& progress = {});

// read_file followed by `padding` zero bytes, which the returned size includes: room for a parser
// that reads ahead past the end of its input, without copying the bytes once more.
std::string read_file_padded(const std::filesystem::path& path, std::size_t padding,
                             const ProgressCallback& progress = {});

// Writes `bytes` to `path`, compressed when its name ends in ".gz" (gzip's default level),
// through a temporary file beside it that is flushed to disk and renamed into place: on failure
// no file, and never a half-written one, is left at `path` (an existing file there stays as it
// was), and the temporary file is removed. Throws FileError naming the file.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mosa_io
