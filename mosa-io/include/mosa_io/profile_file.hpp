#pragma once

// The profile file, version 1: a JSON document whose members are the fields of the profile
// records (see the README's "Profile files"). Reading is strict: every fault is a FileError whose
// message names the source, the line and column, the member path and what was expected and found.

#include <filesystem>
#include <string>
#include <string_view>

#include <mosa_package/profile.hpp>

namespace mosa_io {

// The profile held by the JSON text `json`; `source` names it in error messages (a file name).
mosa_package::ProfileReport parse_profile(std::string_view json, std::string_view source);

// The JSON text of `report`. Throws FileError naming the member when a text is not valid UTF-8.
std::string format_profile(const mosa_package::ProfileReport& report);

// read_file + parse_profile, and format_profile + write_file.
mosa_package::ProfileReport load_profile(const std::filesystem::path& path);
void save_profile(const mosa_package::ProfileReport& report, const std::filesystem::path& path);

}  // namespace mosa_io
