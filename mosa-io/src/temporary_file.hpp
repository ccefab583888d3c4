#pragma once

#include <filesystem>

namespace mosa_io::detail {

// A name for a hidden temporary file beside `path` that no other writer picks: the writer
// creates it exclusively and renames it onto `path` once it is whole.
std::filesystem::path temporary_beside(const std::filesystem::path& path);

}  // namespace mosa_io::detail
