/*
 * Reads and writes a versioned binary profile format built from column sections. The file has an
 * 88-byte header (magic, version, section count, header checksum, clock rate and the row counts of
 * seven tables), then one 32-byte table entry per section, then the sections, each starting at a
 * multiple of 8. Reading goes through Validation: it checks the header, then the table, then each
 * section's checksum and contents in file order, and finally returns spans that view the bytes in
 * place. Writing goes through ColumnarProfileWriter. Each add_tile streams the sample and activity
 * columns to temporary spools, and finish writes the whole file beside the output and then hands
 * it to detail::put_in_place.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xxhash.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_profile/profile_columns.hpp>

#include "mapped_file.hpp"
#include "temporary_file.hpp"

namespace mosa_io {
namespace {

// view returns spans that point straight at the file's bytes, so a big-endian host would misread
// every column; the build refuses such hosts instead.
static_assert(std::endian::native == std::endian::little,
              "the columns are read in place as little-endian arrays");

using mosa_package::ProfileColumns;

// Written at byte 8, and the only version the reader accepts.
constexpr std::uint32_t format_version = 1;
// Header layout: magic at 0, version (u32) at 8, section count (u32) at 12, header checksum at 16,
// clock_hz at 24, and seven u64 row counts from 32 to 88.
constexpr std::size_t header_bytes = 88;
// The header checksum covers byte 24 up to the first section: clock_hz, the counts and the whole
// section table, including every section checksum. It does not cover the magic, the version, the
// section count or the checksum itself.
constexpr std::size_t checksummed_from = 24;
// Entry layout: 1-based section number (u32) at 0, reserved u32 at 4 that must be 0, offset at 8,
// size at 16, section checksum at 24.
constexpr std::size_t table_entry_bytes = 32;

// The tables whose row counts the header gives, in the header's order.
enum class Table : std::uint8_t { Tiles, Samples, Activities, Steps, Metadata, Texts, TextBytes };
// Must equal the number of Table enumerators, since counts are indexed by Table.
constexpr std::size_t table_count = 7;
// The count of table t sits at 32 + 8t; for example, Texts (5) is at byte 72.
constexpr std::size_t counts_at = 32;

// A section's size must be rows × element_bytes, or (rows + 1) × element_bytes when it is an
// offsets column.
struct SectionLayout {
  std::string_view name;
  std::uint32_t element_bytes;
  Table rows;
  // An offsets column: one row more than its table, dividing `divides` into ranges.
  bool offsets = false;
  Table divides = Table::Tiles;
};

// Every section of version 1, in the order of the section table and of the file.
constexpr std::array<SectionLayout, 23> layouts{{
    {"tile_physical", 4, Table::Tiles},
    {"tile_sample_offsets", 8, Table::Tiles, true, Table::Samples},
    {"sample_start_cycle", 4, Table::Samples},
    {"sample_end_cycle", 4, Table::Samples},
    {"sample_step", 4, Table::Samples},
    {"sample_activity_offsets", 8, Table::Samples, true, Table::Activities},
    {"activity_fanout", 2, Table::Activities},
    {"activity_paired", 1, Table::Activities},
    {"activity_kind", 1, Table::Activities},
    {"activity_start_cycle", 4, Table::Activities},
    {"activity_end_cycle", 4, Table::Activities},
    {"step_local_index", 4, Table::Steps},
    {"step_phase", 4, Table::Steps},
    {"step_epoch", 4, Table::Steps},
    {"step_operation", 4, Table::Steps},
    {"step_kind", 1, Table::Steps},
    {"step_kernel", 4, Table::Steps},
    {"step_exchange_event_cycles", 4, Table::Steps},
    {"step_metadata_offsets", 8, Table::Steps, true, Table::Metadata},
    {"metadata_name", 4, Table::Metadata},
    {"metadata_value", 4, Table::Metadata},
    {"text_offsets", 8, Table::Texts, true, Table::TextBytes},
    {"text_bytes", 1, Table::TextBytes},
}};

// Indexes into layouts; the enumerators must stay in the same order as the layouts array.
enum Section : std::size_t {
  TilePhysical,
  TileSampleOffsets,
  SampleStartCycle,
  SampleEndCycle,
  SampleStep,
  SampleActivityOffsets,
  ActivityFanout,
  ActivityPaired,
  ActivityKind,
  ActivityStartCycle,
  ActivityEndCycle,
  StepLocalIndex,
  StepPhase,
  StepEpoch,
  StepOperation,
  StepKind,
  StepKernel,
  StepExchangeEventCycles,
  StepMetadataOffsets,
  MetadataName,
  MetadataValue,
  TextOffsets,
  TextBytes,
};

// 23 entries × 32 bytes = 736, so the first section starts at 88 + 736 = 824, which is 103 × 8.
constexpr std::size_t table_bytes = layouts.size() * table_entry_bytes;
constexpr std::size_t first_section_at = header_bytes + table_bytes;
static_assert(first_section_at % 8 == 0);

// Rounds up to a multiple of 8: 13 becomes 16, 16 stays 16, 0 stays 0.
constexpr std::uint64_t aligned(std::uint64_t offset) noexcept {
  return (offset + 7) / 8 * 8;
}

// memcpy avoids unaligned reads at any offset; the caller must have checked that offset +
// sizeof(T) lies inside bytes.
template <typename T>
T load(std::span<const std::byte> bytes, std::uint64_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The write-side twin of load; the caller sizes the span beforehand.
template <typename T>
void store(std::span<std::byte> bytes, std::uint64_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// ---- reading ----

struct SectionEntry {
  // Where a section lies, as read from its table entry; the size is in bytes.
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Hears that the bytes before an offset have been validated and will not be read again by the
// validation.
using PassedCallback = std::function<void(std::uint64_t)>;

// Holds a view of the file plus the counts and entries parsed from it. count, column and the
// content checks depend on check_header and check_table having filled counts_ and entries_, so the
// order inside run is required.
class Validation {
 public:
  Validation(std::span<const std::byte> bytes, std::string_view source)
      : bytes_(bytes), source_(source) {}

  // Each section is checked whole, checksum then contents, before the next: a large file's pages
  // can be handed back behind the check as it goes.
  ProfileColumns run(const PassedCallback& passed) {
    check_header();
    check_table();
    for (std::size_t section = 0; section < layouts.size(); ++section) {
      check_checksum(section);
      check_contents(section);
      // Reports the end of the section just checked, so that bytes before it can be released.
      if (passed) passed(entries_[section].offset + entries_[section].size);
    }
    // The spans point into bytes_, so they stay valid only as long as the caller's bytes do.
    return view();
  }

 private:
  // Messages read as "<source>: <where> at byte <offset>: <what>", for example "x.bin: header at
  // byte 8: version 2, expected 1".
  [[noreturn]] void fail(std::string_view where, std::uint64_t offset,
                         const std::string& what) const {
    throw FileError(fmt::format("{}: {} at byte {}: {}", source_, where, offset, what));
  }
  [[noreturn]] void fail_in(std::size_t section, std::uint64_t offset,
                            const std::string& what) const {
    fail(fmt::format("section {}", layouts[section].name), offset, what);
  }

  std::uint64_t count(Table table) const { return counts_[static_cast<std::size_t>(table)]; }

  void check_header() {
    // Checked before any load from the header, since each load reads fixed offsets below 88.
    if (bytes_.size() < header_bytes) {
      fail("header", 0,
           fmt::format("the file ends after {} bytes, inside the {}-byte header", bytes_.size(),
                       header_bytes));
    }
    if (std::memcmp(bytes_.data(), columnar_profile_magic.data(), 8) != 0) {
      fail("header", 0, "not a columnar profile file (its first 8 bytes are not the magic)");
    }
    if (const auto version = load<std::uint32_t>(bytes_, 8); version != format_version) {
      fail("header", 8, fmt::format("version {}, expected {}", version, format_version));
    }
    // The count must be exactly 23: check_table and view index all layouts without further checks.
    if (const auto sections = load<std::uint32_t>(bytes_, 12); sections != layouts.size()) {
      fail("header", 12, fmt::format("{} sections, expected {}", sections, layouts.size()));
    }
    // A second length check, because the checksum below reads the whole section table.
    if (bytes_.size() < first_section_at) {
      fail("section table", header_bytes,
           fmt::format("the file ends after {} bytes, inside the table that ends at byte {}",
                       bytes_.size(), first_section_at));
    }
    const auto expected = load<std::uint64_t>(bytes_, 16);
    // The checksum is verified before the counts are trusted, so a damaged count is caught here
    // and not later as a size mismatch.
    const std::uint64_t found =
        XXH3_64bits(bytes_.data() + checksummed_from, first_section_at - checksummed_from);
    if (found != expected) {
      fail("header", 16,
           fmt::format("checksum {:#018x} of bytes {} to {}, recorded {:#018x}: the header or the "
                       "section table is damaged",
                       found, checksummed_from, first_section_at, expected));
    }
    // Counts are stored in the order of the Table enum.
    for (std::size_t table = 0; table < table_count; ++table) {
      counts_[table] = load<std::uint64_t>(bytes_, counts_at + 8 * table);
    }
  }

  void check_table() {
    // The end of the previous section. Sections must come in table order without overlapping,
    // though gaps between them are allowed.
    std::uint64_t end = first_section_at;
    for (std::size_t section = 0; section < layouts.size(); ++section) {
      const std::uint64_t at = header_bytes + section * table_entry_bytes;
      const auto fail_entry = [&](std::uint64_t field, const std::string& what) {
        fail(fmt::format("section table entry of {}", layouts[section].name), at + field, what);
      };
      // Entries are numbered from 1, so entry 0 must read 1.
      if (const auto id = load<std::uint32_t>(bytes_, at); id != section + 1) {
        fail_entry(0, fmt::format("section number {}, expected {}", id, section + 1));
      }
      if (load<std::uint32_t>(bytes_, at + 4) != 0) fail_entry(4, "reserved field is not 0");
      SectionEntry& entry = entries_[section];
      entry.offset = load<std::uint64_t>(bytes_, at + 8);
      entry.size = load<std::uint64_t>(bytes_, at + 16);
      if (entry.offset % 8 != 0) {
        fail_entry(8, fmt::format("offset {} is not a multiple of 8", entry.offset));
      }
      if (entry.offset < end) {
        fail_entry(8, fmt::format("offset {} overlaps what comes before, which ends at byte {}",
                                  entry.offset, end));
      }
      // Written as two comparisons so that offset + size cannot overflow.
      if (entry.offset > bytes_.size() || entry.size > bytes_.size() - entry.offset) {
        fail_entry(16, fmt::format("{} bytes at byte {} reach beyond the end of the file at {}",
                                   entry.size, entry.offset, bytes_.size()));
      }
      const SectionLayout& layout = layouts[section];
      const std::uint64_t rows = count(layout.rows);
      // If rows is below limit, the size multiplication cannot overflow. Example: an offsets
      // column of 8-byte rows over 10 samples must be (10 + 1) × 8 = 88 bytes.
      const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / layout.element_bytes;
      const bool expected_size =
          rows < limit && entry.size == (rows + (layout.offsets ? 1U : 0U)) * layout.element_bytes;
      if (!expected_size) {
        fail_entry(16,
                   fmt::format("{} bytes, but {} rows of {} bytes{} need {}", entry.size, rows,
                               layout.element_bytes, layout.offsets ? " and one more" : "",
                               rows < limit ? std::to_string((rows + (layout.offsets ? 1U : 0U)) *
                                                             layout.element_bytes)
                                            : std::string("more than a file holds")));
      }
      end = entry.offset + entry.size;
    }
    // The file must end at the last section rounded up to 8. For example, if the last section ends
    // at 1001, the file must be 1008 bytes; longer and shorter files both fail.
    if (aligned(end) != bytes_.size()) {
      fail("section table", header_bytes,
           fmt::format("the sections end at byte {}, but the file has {} bytes", aligned(end),
                       bytes_.size()));
    }
  }

  void check_checksum(std::size_t section) {
    const SectionEntry& entry = entries_[section];
    // The section's checksum field, at byte 24 of its table entry.
    const std::uint64_t at = header_bytes + section * table_entry_bytes + 24;
    const auto expected = load<std::uint64_t>(bytes_, at);
    const std::uint64_t found = XXH3_64bits(bytes_.data() + entry.offset, entry.size);
    if (found != expected) {
      fail_in(section, entry.offset,
              fmt::format("checksum {:#018x} of its {} bytes, recorded {:#018x} at byte {}: the "
                          "section is damaged",
                          found, entry.size, expected, at));
    }
  }

  // Safe to cast only because each section offset is a multiple of 8 and the buffer's base
  // alignment is checked or mapped. The division is exact because check_table has matched the size
  // to the row count.
  template <typename T>
  std::span<const T> column(std::size_t section) const {
    const SectionEntry& entry = entries_[section];
    return {reinterpret_cast<const T*>(bytes_.data() + entry.offset),
            static_cast<std::size_t>(entry.size / sizeof(T))};
  }

  // The file position of a row, used only to locate errors.
  std::uint64_t row_offset(std::size_t section, std::size_t row) const {
    return entries_[section].offset + row * layouts[section].element_bytes;
  }

  // An offsets column: starts at 0, never decreases, ends at the size of the table it divides.
  void check_offsets(std::size_t section) const {
    // Never empty: an offsets column always has rows + 1 elements. Example: tile_sample_offsets
    // [0,3,3,7] over 7 samples gives tile 0 samples 0–2, tile 1 none and tile 2 samples 3–6.
    const auto offsets = column<std::uint64_t>(section);
    if (offsets.front() != 0) {
      fail_in(section, row_offset(section, 0),
              fmt::format("the first range starts at {}, not at 0", offsets.front()));
    }
    // Equal neighbours are allowed, which gives an empty range.
    for (std::size_t row = 1; row < offsets.size(); ++row) {
      if (offsets[row] < offsets[row - 1]) {
        fail_in(section, row_offset(section, row),
                fmt::format("range {} ends at {}, before it starts at {}: the ranges are not in "
                            "order",
                            row - 1, offsets[row], offsets[row - 1]));
      }
    }
    // The last element must equal the row count of the table it divides, so every range stays
    // inside that table.
    const std::uint64_t divided = count(layouts[section].divides);
    if (offsets.back() != divided) {
      fail_in(section, row_offset(section, offsets.size() - 1),
              fmt::format("the last range ends at {}, but its table has {} rows", offsets.back(),
                          divided));
    }
  }

  // Every row is a number below `limit`, the size of the table `what` names.
  template <typename T>
  void check_below(std::size_t section, std::uint64_t limit, std::string_view what) const {
    // Values are compared as unsigned numbers, so a limit of 0 rejects every row of a non-empty
    // column.
    const auto values = column<T>(section);
    for (std::size_t row = 0; row < values.size(); ++row) {
      if (values[row] >= limit) {
        fail_in(section, row_offset(section, row),
                fmt::format("{} is beyond the {} rows of the {}", values[row], limit, what));
      }
    }
  }

  // Ranges in order, references inside their tables, enumerations among their values.
  void check_contents(std::size_t section) const {
    // Sections not listed below, such as the cycle columns, get only their checksum and size
    // checks; any value is accepted.
    if (layouts[section].offsets) check_offsets(section);
    switch (section) {
      case SampleStep:
        // Each sample's step must index an existing step row.
        check_below<std::uint32_t>(section, count(Table::Steps), "step table");
        break;
      case StepOperation:
      case StepKernel:
      case MetadataName:
      case MetadataValue:
        // These four columns hold indexes into the text table, whose row count is the number of
        // strings, not of bytes.
        check_below<std::uint32_t>(section, count(Table::Texts), "text table");
        break;
      case ActivityPaired:
        // Only 0 and 1 are accepted.
        check_below<std::uint8_t>(section, 2, "values of a flag (0 or 1)");
        break;
      case ActivityKind:
        // These range checks are what make it valid to view the column as the enum type in view.
        check_below<std::uint8_t>(section, 3, "activity kinds (Send, Receive, PartnerBusy)");
        break;
      case StepKind:
        check_below<std::uint8_t>(section, 4,
                                  "step kinds (Exchange, Compute, Synchronization, Idle)");
        break;
      default:
        break;
    }
  }

  ProfileColumns view() const {
    // clock_hz comes from byte 24, which the header checksum covers.
    return {.clock_hz = load<std::uint64_t>(bytes_, 24),
            .tile_physical = column<std::uint32_t>(TilePhysical),
            .tile_sample_offsets = column<std::uint64_t>(TileSampleOffsets),
            .sample_start_cycle = column<std::uint32_t>(SampleStartCycle),
            .sample_end_cycle = column<std::uint32_t>(SampleEndCycle),
            .sample_step = column<std::uint32_t>(SampleStep),
            .sample_activity_offsets = column<std::uint64_t>(SampleActivityOffsets),
            .activity_fanout = column<std::uint16_t>(ActivityFanout),
            .activity_paired = column<std::uint8_t>(ActivityPaired),
            .activity_kind = column<mosa_package::ProfileExchangeActivityKind>(ActivityKind),
            .activity_start_cycle = column<std::uint32_t>(ActivityStartCycle),
            .activity_end_cycle = column<std::uint32_t>(ActivityEndCycle),
            .step_local_index = column<std::uint32_t>(StepLocalIndex),
            .step_phase = column<std::uint32_t>(StepPhase),
            .step_epoch = column<std::uint32_t>(StepEpoch),
            .step_operation = column<std::uint32_t>(StepOperation),
            .step_kind = column<mosa_package::ProfileStepKind>(StepKind),
            .step_kernel = column<std::uint32_t>(StepKernel),
            .step_exchange_event_cycles = column<std::uint32_t>(StepExchangeEventCycles),
            .step_metadata_offsets = column<std::uint64_t>(StepMetadataOffsets),
            .metadata_name = column<std::uint32_t>(MetadataName),
            .metadata_value = column<std::uint32_t>(MetadataValue),
            .text_offsets = column<std::uint64_t>(TextOffsets),
            .text_bytes = column<char>(TextBytes)};
  }

  // The caller's bytes; Validation owns none of them.
  std::span<const std::byte> bytes_;
  std::string_view source_;
  // Filled by check_header, in Table order.
  std::array<std::uint64_t, table_count> counts_{};
  // Filled by check_table, one per section in layouts order.
  std::array<SectionEntry, layouts.size()> entries_{};
};

// ---- writing ----

[[noreturn]] void fail_write(const std::filesystem::path& path, int error) {
  // error is an errno value that the caller captured right after the failing call.
  throw FileError(path.string() + ": cannot write: " + std::strerror(error));
}

struct FileCloser {
  // Any close error is ignored here; finish releases the handle and checks fclose itself.
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct HashFreer {
  void operator()(XXH3_state_t* state) const noexcept { XXH3_freeState(state); }
};

// A new file beside `path`, opened for writing and reading back, that nobody else picks.
File create_beside(const std::filesystem::path& path, std::filesystem::path& created) {
  // Tries up to 9 names (attempts 0 to 8) while the name exists; any other error fails at once.
  // created holds the last name tried, so the caller can remove it.
  for (int attempt = 0;; ++attempt) {
    created = detail::temporary_beside(path);
    // "x": fails when the name exists.
    if (std::FILE* file = std::fopen(created.c_str(), "w+xb")) return File(file);
    if (errno != EEXIST || attempt == 8) fail_write(path, errno);
  }
}

void write_bytes(const std::filesystem::path& path, std::FILE* file, const void* data,
                 std::size_t size) {
  // Writes of 0 bytes are skipped, so an empty span's data pointer is never passed to fwrite.
  if (size != 0 && std::fwrite(data, 1, size, file) != size) fail_write(path, errno);
}

// One column of the samples or activities as it grows: an unnamed temporary file beside the
// output (removed as soon as it is made, so that nothing is left behind whatever happens) and
// the checksum of its bytes so far.
class ColumnSpool {
 public:
  // The name is removed right after creation; the open FILE still reads and writes the file, and
  // the system frees it when the FILE is closed.
  explicit ColumnSpool(const std::filesystem::path& path) : path_(path) {
    std::filesystem::path created;
    file_ = create_beside(path, created);
    ::unlink(created.c_str());
    hash_.reset(XXH3_createState());
    // A state that cannot be created or reset throws, so append and checksum always have a usable
    // state.
    if (!hash_ || XXH3_64bits_reset(hash_.get()) != XXH_OK) {
      throw FileError(path.string() + ": cannot start a checksum");
    }
  }

  template <typename T>
  void append(std::span<const T> values) {
    // The same bytes go to the file and the hash, so checksum matches exactly what copy_to later
    // copies.
    write_bytes(path_, file_.get(), values.data(), values.size_bytes());
    XXH3_64bits_update(hash_.get(), values.data(), values.size_bytes());
    size_ += values.size_bytes();
  }

  std::uint64_t size() const { return size_; }
  // Taking the digest does not end the state, so it can be read at any time.
  std::uint64_t checksum() const { return XXH3_64bits_digest(hash_.get()); }

  // Copies the bytes written so far to the end of `output`.
  void copy_to(std::FILE* output, const std::filesystem::path& output_path) {
    // Flushing first pushes buffered writes into the file before the rewind reads it back.
    if (std::fflush(file_.get()) != 0) fail_write(path_, errno);
    std::rewind(file_.get());
    // Copies in 1 MiB chunks. Exactly size_ bytes are read back, and a short read throws.
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t left = size_;
    while (left > 0) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (std::fread(buffer.data(), 1, chunk, file_.get()) != chunk) {
        throw FileError(path_.string() + ": cannot read back a temporary column");
      }
      write_bytes(output_path, output, buffer.data(), chunk);
      left -= chunk;
    }
  }

 private:
  // The output path, used in error messages; the spool's own file has no name.
  std::filesystem::path path_;
  File file_;
  std::unique_ptr<XXH3_state_t, HashFreer> hash_;
  // Total bytes appended, which becomes the section size in the table.
  std::uint64_t size_ = 0;
};

// The sections the writer streams to spools, in file order from sample_start_cycle.
constexpr std::array<Section, 9> spooled{
    SampleStartCycle, SampleEndCycle, SampleStep,         SampleActivityOffsets, ActivityFanout,
    ActivityPaired,   ActivityKind,   ActivityStartCycle, ActivityEndCycle};

template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

}  // namespace

bool starts_as_columnar_profile(std::string_view bytes) noexcept {
  // True only when the whole magic is present, so a shorter input is false.
  return bytes.starts_with(columnar_profile_magic);
}

bool is_columnar_profile_file(const std::filesystem::path& path) {
  // A missing or unreadable file just reads nothing: gcount is smaller than the magic and the
  // result is false.
  std::ifstream file(path, std::ios::binary);
  std::array<char, columnar_profile_magic.size()> first{};
  file.read(first.data(), first.size());
  return starts_as_columnar_profile(
      std::string_view(first.data(), static_cast<std::size_t>(file.gcount())));
}

mosa_package::ProfileColumns read_columnar_profile(std::span<const std::byte> bytes,
                                                   std::string_view source) {
  // column casts section bytes to wider types, so the buffer itself must start at a multiple of 8.
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 != 0) {
    throw FileError(fmt::format("{}: its bytes do not start at a multiple of 8 in memory", source));
  }
  // No callback: there are no pages to release for caller-owned bytes.
  return Validation(bytes, source).run({});
}

MappedProfile open_columnar_profile(const std::filesystem::path& path,
                                    const ProgressCallback& progress) {
  // Pages are read as the validation reaches them and handed back behind it: the validated
  // columns are read again from the page cache as an analysis touches them, so opening a large
  // file does not keep all of it in the process's memory.
  auto mapped = detail::MappedFile::open(path, 0, progress, false);
  if (!mapped) {
    throw FileError(fmt::format("{}: header at byte 0: the file is empty or not a regular file",
                                path.string()));
  }
  // The mapping is shared so that the MappedProfile keeps it alive as long as the columns, which
  // point into it.
  auto owner = std::make_shared<detail::MappedFile>(std::move(*mapped));
  const std::string_view bytes = owner->bytes();
  const std::string name = path.string();
  Validation validation(std::as_bytes(std::span(bytes.data(), bytes.size())), name);
  const ProfileColumns columns = validation.run([&](std::uint64_t offset) {
    // Called after each section, with ascending offsets, so every byte before the offset is
    // already checked.
    owner->release_before(static_cast<std::size_t>(offset));
    if (progress) progress({.step = "validating", .done = offset, .total = bytes.size()});
  });
  return {.mapping = std::move(owner), .columns = columns, .file_bytes = bytes.size()};
}

MappedProfile open_profile_columns(const std::filesystem::path& path,
                                   const ProgressCallback& progress) {
  // Any file without the magic is loaded as the other profile format and converted into an
  // in-memory column store.
  if (is_columnar_profile_file(path)) return open_columnar_profile(path, progress);
  auto store = std::make_shared<const mosa_profile::ProfileColumnStore>(
      mosa_profile::columns_from_report(load_profile(path, progress)));
  // The view points into store, which mapping keeps alive; file_bytes is the size of the source
  // file.
  return {.mapping = store,
          .columns = store->view(),
          .file_bytes = std::filesystem::file_size(path),
          .columnar = false};
}

struct ColumnarProfileWriter::State {
  State(const std::filesystem::path& output, std::uint64_t clock_hz)
      : path(output), builder(clock_hz) {
    // One spool per entry of spooled, in the same order, so spools[i] holds section spooled[i];
    // spools[3] is sample_activity_offsets.
    for (std::size_t i = 0; i < spooled.size(); ++i) spools.emplace_back(path);
    // The activity offsets column starts with the start of the first range.
    const std::uint64_t zero = 0;
    // An offsets column has one more row than its table. This leading 0, plus one end per sample,
    // gives samples + 1 entries, as check_table requires.
    spools[3].append(std::span<const std::uint64_t>(&zero, 1));
  }

  std::filesystem::path path;
  mosa_profile::ProfileColumnBuilder builder;
  std::vector<ColumnSpool> spools;
  // Running totals of rows across all tiles, written to the header as the Samples and Activities
  // counts.
  std::uint64_t samples = 0;
  std::uint64_t activities = 0;
};

ColumnarProfileWriter::ColumnarProfileWriter(const std::filesystem::path& path,
                                             std::uint64_t clock_hz)
    : state_(std::make_unique<State>(path, clock_hz)) {}

ColumnarProfileWriter::~ColumnarProfileWriter() = default;

void ColumnarProfileWriter::add_tile(const mosa_package::TileProfile& tile) {
  State& state = *state_;
  state.builder.add_tile(tile);
  // The tile's samples are taken out of the builder, so sample and activity data go to disk tile
  // by tile. Tiles, steps, metadata and texts stay in the builder until finish.
  const mosa_profile::SampleColumnStore samples = state.builder.take_samples();
  auto& spools = state.spools;
  spools[0].append(std::span<const std::uint32_t>(samples.start_cycle));
  spools[1].append(std::span<const std::uint32_t>(samples.end_cycle));
  spools[2].append(std::span<const std::uint32_t>(samples.step));
  spools[3].append(std::span<const std::uint64_t>(samples.activity_ends));
  spools[4].append(std::span<const std::uint16_t>(samples.activity_fanout));
  spools[5].append(std::span<const std::uint8_t>(samples.activity_paired));
  spools[6].append(
      std::span<const mosa_package::ProfileExchangeActivityKind>(samples.activity_kind));
  spools[7].append(std::span<const std::uint32_t>(samples.activity_start_cycle));
  spools[8].append(std::span<const std::uint32_t>(samples.activity_end_cycle));
  // One sample per start_cycle row and one activity per fanout row.
  state.samples += samples.start_cycle.size();
  state.activities += samples.activity_fanout.size();
}

void ColumnarProfileWriter::finish() {
  State& state = *state_;
  // The builder is consumed here; the sample and activity columns are read from the spools
  // instead.
  const mosa_profile::ProfileColumnStore rest = std::move(state.builder).finish();
  // Empty spans stand for the spooled sections, which the loop takes from state.spools instead of
  // this array.
  const std::array<std::span<const std::byte>, layouts.size()> in_memory{
      bytes_of(rest.tile_physical),
      bytes_of(rest.tile_sample_offsets),
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      bytes_of(rest.step_local_index),
      bytes_of(rest.step_phase),
      bytes_of(rest.step_epoch),
      bytes_of(rest.step_operation),
      bytes_of(rest.step_kind),
      bytes_of(rest.step_kernel),
      bytes_of(rest.step_exchange_event_cycles),
      bytes_of(rest.step_metadata_offsets),
      bytes_of(rest.metadata_name),
      bytes_of(rest.metadata_value),
      bytes_of(rest.text_offsets),
      bytes_of(rest.text_bytes)};

  // The header buffer starts zeroed, which leaves the reserved fields at 0. It is written first as
  // a placeholder and rewritten once every entry and checksum is known.
  std::vector<std::byte> head(first_section_at);
  const std::span<std::byte> head_bytes(head);
  std::memcpy(head.data(), columnar_profile_magic.data(), 8);
  store<std::uint32_t>(head_bytes, 8, format_version);
  store<std::uint32_t>(head_bytes, 12, static_cast<std::uint32_t>(layouts.size()));
  store<std::uint64_t>(head_bytes, 24, rest.clock_hz);
  // Counts in Table order. The text count is one less than text_offsets, because an offsets column
  // has an extra row.
  const std::array<std::uint64_t, table_count> counts{
      rest.tile_physical.size(), state.samples,
      state.activities,          rest.step_local_index.size(),
      rest.metadata_name.size(), rest.text_offsets.size() - 1,
      rest.text_bytes.size()};
  for (std::size_t table = 0; table < table_count; ++table) {
    store<std::uint64_t>(head_bytes, counts_at + 8 * table, counts[table]);
  }

  std::filesystem::path temporary;
  File output = create_beside(state.path, temporary);
  // Any failure from here removes the temporary file and rethrows, and the output path is only
  // touched by put_in_place.
  try {
    write_bytes(state.path, output.get(), head.data(), head.size());
    std::uint64_t position = head.size();
    const std::array<std::byte, 8> zeros{};
    std::size_t spool = 0;
    for (std::size_t section = 0; section < layouts.size(); ++section) {
      // Pads with zeros so every section starts at a multiple of 8, for example from 830 to 832.
      const std::uint64_t offset = aligned(position);
      write_bytes(state.path, output.get(), zeros.data(),
                  static_cast<std::size_t>(offset - position));
      std::uint64_t size = 0;
      std::uint64_t checksum = 0;
      // spooled is in file order, so this index advances in step with section and takes each spool
      // exactly once.
      if (spool < spooled.size() && spooled[spool] == section) {
        ColumnSpool& column = state.spools[spool++];
        column.copy_to(output.get(), state.path);
        size = column.size();
        checksum = column.checksum();
      } else {
        const auto bytes = in_memory[section];
        write_bytes(state.path, output.get(), bytes.data(), bytes.size());
        size = bytes.size();
        checksum = XXH3_64bits(bytes.data(), bytes.size());
      }
      // Fills in this section's table entry in the header buffer; the entry reaches the file when
      // the header is rewritten.
      const std::uint64_t at = header_bytes + section * table_entry_bytes;
      store<std::uint32_t>(head_bytes, at, static_cast<std::uint32_t>(section + 1));
      store<std::uint64_t>(head_bytes, at + 8, offset);
      store<std::uint64_t>(head_bytes, at + 16, size);
      store<std::uint64_t>(head_bytes, at + 24, checksum);
      position = offset + size;
    }
    // Trailing padding makes the file size equal the aligned end of the last section, which
    // check_table demands.
    write_bytes(state.path, output.get(), zeros.data(),
                static_cast<std::size_t>(aligned(position) - position));
    // The header checksum is computed last, because it covers the table entries filled in by the
    // loop.
    store<std::uint64_t>(
        head_bytes, 16,
        XXH3_64bits(head.data() + checksummed_from, first_section_at - checksummed_from));
    // Rewinds and overwrites the placeholder header with the final one.
    std::rewind(output.get());
    write_bytes(state.path, output.get(), head.data(), head.size());
    // Flush and fsync come before put_in_place, so the file's contents reach the disk before it
    // takes the output's name.
    if (std::fflush(output.get()) != 0 || ::fsync(::fileno(output.get())) != 0) {
      fail_write(state.path, errno);
    }
    // release hands the FILE over, so the deleter does not close it a second time; fclose's own
    // result is checked.
    if (std::fclose(output.release()) != 0) fail_write(state.path, errno);
    detail::put_in_place(temporary, state.path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // Dropping the state ends the writer: add_tile and finish both dereference state_ and must not
  // be called after this.
  state_.reset();
}

void save_columnar_profile(const mosa_package::ProfileReport& report,
                           const std::filesystem::path& path) {
  // Streams the report's tiles in order through one writer, so only one tile's samples are in
  // memory at a time.
  ColumnarProfileWriter writer(path, report.clock_hz);
  for (const auto& tile : report.tiles) writer.add_tile(tile);
  writer.finish();
}

}  // namespace mosa_io
