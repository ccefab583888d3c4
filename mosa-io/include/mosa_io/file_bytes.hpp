#pragma once

// Whole files in and out. A path whose name ends in ".gz" holds gzip-compressed bytes, for
// reading and for writing.

#include <filesystem>
#include <string>
#include <string_view>

namespace mosa_io {

// The bytes of `path`, decompressed when its name ends in ".gz". Throws FileError naming the
// file when it cannot be opened or read, or when a ".gz" file is not a whole gzip stream.
std::string read_file(const std::filesystem::path& path);

// Writes `bytes` to `path`, compressed when its name ends in ".gz", through a temporary file
// beside it that is renamed into place: on failure no file, and never a half-written one, is
// left at `path`. Throws FileError naming the file.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mosa_io
