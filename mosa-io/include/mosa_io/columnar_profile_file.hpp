#pragma once

// The columnar profile file, version 1 (docs/columnar-profile-format.md): the columns of
// <mosa_package/profile_columns.hpp>, little-endian, each starting at a multiple of 8 bytes, with
// an XXH3 checksum per section. Opening maps the file and validates every size, offset, range,
// reference, enumeration value and checksum before anything reads through the view, so no later
// read can leave the file or meet a damaged value. Every fault is a FileError of one line naming
// the file, the section and the byte offset, e.g.
// run.mosa: section sample_step at byte 4096: step 7 is beyond the 5 rows of the step table

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include <mosa_io/file_bytes.hpp>
#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>

namespace mosa_io {

// The first eight bytes of every columnar profile file.
inline constexpr std::string_view columnar_profile_magic{"\x89MOSA\r\n\x1a", 8};

// True when `bytes` starts with columnar_profile_magic.
bool starts_as_columnar_profile(std::string_view bytes) noexcept;

// Whether the file at `path` starts with columnar_profile_magic: its format told by its first
// bytes, never by its name. False when it cannot be read, for the caller's reader to say why.
bool is_columnar_profile_file(const std::filesystem::path& path);

// The view of an opened file and the owner of the bytes that its spans point into (the mapping
// of a columnar file, or storage built from a JSON file's records): the spans stay valid as long
// as `mapping` (or a copy of it) lives.
struct MappedProfile {
  std::shared_ptr<const void> mapping;
  mosa_package::ProfileColumns columns;
  std::uint64_t file_bytes = 0;
  // False when the columns were built from a JSON file's records.
  bool columnar = true;
};

// The columnar profile file at `path`, mapped read-only and validated; `progress` hears of the
// reading of its pages. Throws FileError.
MappedProfile open_columnar_profile(const std::filesystem::path& path,
                                    const ProgressCallback& progress = {});

// The columns of the profile file at `path` of either format, told by its first bytes: a
// columnar file is mapped (open_columnar_profile), a JSON one loaded (load_profile) and its
// records stored as columns. Throws FileError.
MappedProfile open_profile_columns(const std::filesystem::path& path,
                                   const ProgressCallback& progress = {});

// The view of the columnar profile held by `bytes`, validated as open_columnar_profile does;
// `source` names it in messages. `bytes` must start at a multiple of 8 bytes and outlive the view.
mosa_package::ProfileColumns read_columnar_profile(std::span<const std::byte> bytes,
                                                   std::string_view source);

// Writes a columnar profile file tile by tile, holding the steps, texts and tiles of the whole
// profile but the samples of one tile only: the samples' columns go to temporary files beside
// the output as they come, and finish() joins everything into a temporary file that it renames
// onto the path. Destroyed unfinished, or on any fault, it leaves no file behind (an existing file
// at the path stays as it was). Throws FileError naming the file.
class ColumnarProfileWriter {
 public:
  ColumnarProfileWriter(const std::filesystem::path& path, std::uint64_t clock_hz);
  ColumnarProfileWriter(const ColumnarProfileWriter&) = delete;
  ColumnarProfileWriter& operator=(const ColumnarProfileWriter&) = delete;
  ~ColumnarProfileWriter();

  // Appends `tile` after the tiles added before.
  void add_tile(const mosa_package::TileProfile& tile);

  // Writes the file and renames it into place; nothing may be added afterwards.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole of `report` through ColumnarProfileWriter.
void save_columnar_profile(const mosa_package::ProfileReport& report,
                           const std::filesystem::path& path);

}  // namespace mosa_io
