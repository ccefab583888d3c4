#pragma once

#include <cstdint>
#include <filesystem>

#include <mosa_package/profile.hpp>

namespace mosa_cli {

// Above this size a load reports its stages on standard error, when that is a terminal.
inline constexpr std::uintmax_t progress_threshold_bytes = 64U << 20U;

// The profile in `path` (gzip-compressed when the name ends in ".gz"). When the file or its JSON
// text is larger than progress_threshold_bytes and standard error is a terminal, one line there
// shows how far reading and parsing have come; nothing is shown otherwise. Throws FileError.
mosa_package::ProfileReport load_profile_file(const std::filesystem::path& path);

}  // namespace mosa_cli
