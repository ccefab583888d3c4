#pragma once

// The profile file, version 1: a JSON document whose members are the fields of the profile
// records (see the README's "Profile files"). Reading is strict: every fault is a FileError whose
// message names the source, the line and column, the member path and what was expected and found,
// e.g. run.json:12:31: tiles[0].samples[4].step.kind: expected "Exchange", "Compute",
// "Synchronization" or "Idle", found "compute"

#include <filesystem>
#include <string>
#include <string_view>

#include <mosa_io/file_bytes.hpp>
#include <mosa_package/profile.hpp>

namespace mosa_io {

// The profile held by the JSON text `json`; `source` names it in error messages (a file name).
// Reads the text front to back without building a tree of it.
mosa_package::ProfileReport parse_profile(std::string_view json, std::string_view source);

// The JSON text of `report`, which parse_profile reads back equal: every member written, in the
// order of the record fields, one sample per line. Throws FileError naming the member path, e.g.
// tiles[0].samples[3].step.kernel, when a text is not valid UTF-8.
std::string format_profile(const mosa_package::ProfileReport& report);

// read_file + parse_profile without copying the file's bytes; `progress` hears of the reading and
// the parsing. Messages name the file by `path`. A columnar profile file (told by its first bytes,
// see columnar_profile_file.hpp) is read as well, its columns turned into records.
mosa_package::ProfileReport load_profile(const std::filesystem::path& path,
                                         const ProgressCallback& progress = {});

// format_profile + write_file: on any fault, nothing is written.
void save_profile(const mosa_package::ProfileReport& report, const std::filesystem::path& path);

}  // namespace mosa_io
