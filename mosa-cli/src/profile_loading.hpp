#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_package/profile.hpp>

namespace mosa_cli {

// Above this size a load reports its stages on standard error, when that is a terminal.
inline constexpr std::uintmax_t progress_threshold_bytes = 64U << 20U;

// The profile in `path`: a columnar profile file (told by its first bytes), or a JSON one
// (gzip-compressed when the name ends in ".gz"). When the file or its JSON text is larger than
// progress_threshold_bytes and standard error is a terminal, one line there shows how far reading
// and parsing have come; nothing is shown otherwise. Throws FileError.
mosa_package::ProfileReport load_profile_file(const std::filesystem::path& path);

// The columns of the profile in `path`, a columnar file mapped in place (no records built) or a
// JSON one loaded and stored as columns, with the same progress line as load_profile_file. Throws
// FileError.
mosa_io::MappedProfile open_profile_file_columns(const std::filesystem::path& path);

// The formats a profile file is written in, chosen by the output's name: ".mosa" for a columnar
// file, ".json" or ".json.gz" for JSON.
enum class ProfileFileFormat { Json, Columnar };

// The format `path` asks for; a CLI::ValidationError naming `option` for any other name.
ProfileFileFormat output_profile_format(const std::string& path, const std::string& option);

// Writes `report` to `path` in the format its name asks for, through a temporary file that is
// renamed into place. Throws FileError.
void save_profile_file(const mosa_package::ProfileReport& report, const std::string& path);

}  // namespace mosa_cli
