#pragma once

#include <filesystem>

namespace mosa_io::detail {

// A name for a hidden temporary file beside `path` that no other writer picks: the writer
// creates it exclusively and renames it onto `path` once it is whole.
std::filesystem::path temporary_beside(const std::filesystem::path& path);

// Puts the whole file `temporary` (made by temporary_beside(path)) in place at `path`: renamed
// onto it, or, when `path` is a device or a pipe (/dev/null, /dev/stdout, a FIFO), copied into it
// and removed, since a rename would replace the device with a plain file. Throws FileError
// naming `path`; `temporary` is then left for the caller to remove.
void put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& path);

}  // namespace mosa_io::detail
