#pragma once

// Storage of a profile's columns (see <mosa_package/profile_columns.hpp>) built from records, and
// the records back from columns. Steps are numbered in the order of their first sample, texts in
// the order of their first use (a step's operation, kernel, then its metadata names and values).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>

namespace mosa_profile {

// The columns of the samples and of their exchange activities, sample after sample.
// activity_ends[s] is one past the last activity of sample s, counted from the profile's first
// activity: the column sample_activity_offsets without its leading 0.
struct SampleColumnStore {
  std::vector<std::uint32_t> start_cycle;
  std::vector<std::uint32_t> end_cycle;
  std::vector<std::uint32_t> step;
  std::vector<std::uint64_t> activity_ends;
  std::vector<std::uint16_t> activity_fanout;
  std::vector<std::uint8_t> activity_paired;
  std::vector<mosa_package::ProfileExchangeActivityKind> activity_kind;
  std::vector<std::uint32_t> activity_start_cycle;
  std::vector<std::uint32_t> activity_end_cycle;
};

// Owning storage of every column; view() is well-formed whenever the store was made by
// columns_from_report or ProfileColumnBuilder::finish without samples taken, with the activities
// kept (ActivityColumns).
struct ProfileColumnStore {
  std::uint64_t clock_hz = 0;
  std::vector<std::uint32_t> tile_physical;
  std::vector<std::uint64_t> tile_sample_offsets{0};
  SampleColumnStore samples;
  std::vector<std::uint64_t> sample_activity_offsets{0};
  std::vector<std::uint32_t> step_local_index;
  std::vector<std::uint32_t> step_phase;
  std::vector<std::uint32_t> step_epoch;
  std::vector<std::uint32_t> step_operation;
  std::vector<mosa_package::ProfileStepKind> step_kind;
  std::vector<std::uint32_t> step_kernel;
  std::vector<std::uint32_t> step_exchange_event_cycles;
  std::vector<std::uint64_t> step_metadata_offsets{0};
  std::vector<std::uint32_t> metadata_name;
  std::vector<std::uint32_t> metadata_value;
  std::vector<std::uint64_t> text_offsets{0};
  std::vector<char> text_bytes;

  // Spans over the vectors: valid while the store lives and is not changed.
  mosa_package::ProfileColumns view() const noexcept;
};

// Whether the columns hold the samples' exchange activities. An analysis that reads neither the
// activities nor the samples' ranges of them (the query) builds the columns of its records without
// both: Omitted leaves the activity columns empty and sample_activity_offsets with its leading 0
// only, so that the view is well-formed but for that one column, and costs 12 bytes a sample.
enum class ActivityColumns : std::uint8_t { Kept, Omitted };

// Builds the columns of a profile tile by tile. A writer that streams the samples out takes them
// after each tile, so that the builder holds the steps, texts and tiles of the whole profile but
// the samples of one tile only.
class ProfileColumnBuilder {
 public:
  explicit ProfileColumnBuilder(std::uint64_t clock_hz,
                                ActivityColumns activities = ActivityColumns::Kept);

  // Appends `tile` after the tiles added before: its physical number, its samples and their
  // activities; numbers the steps and texts not seen before.
  void add_tile(const mosa_package::TileProfile& tile);

  // Room for this many more samples and exchange activities, for a builder that knows them.
  void reserve(std::size_t samples, std::size_t activities);

  // The samples added since the last take, handed out and dropped from the builder.
  SampleColumnStore take_samples();

  // The store of everything added. After take_samples, its sample columns hold only the samples
  // added since the last take; its tiles, steps and texts are whole.
  ProfileColumnStore finish() &&;

 private:
  std::uint32_t step_number(const mosa_package::ProfileStep& step);
  std::uint32_t numbered_step(const mosa_package::ProfileStep& step);
  bool holds_step(std::uint32_t number, const mosa_package::ProfileStep& step) const noexcept;
  std::uint32_t text_number(const std::string& text);

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };

  ProfileColumnStore store_;
  ActivityColumns activity_columns_ = ActivityColumns::Kept;
  std::uint64_t samples_ = 0;
  std::uint64_t activities_ = 0;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> texts_;
  // A step's fields as 32-bit words (texts by number), to its number.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> steps_;
  std::string step_key_;
  // Tiles run one program: a step mostly follows the step that followed its predecessor last
  // time, or repeats its predecessor. Each is compared with the step before its key is built.
  static constexpr std::uint32_t no_step = ~std::uint32_t{0};
  std::vector<std::uint32_t> successor_;   // by step number: the step that followed it last
  std::uint32_t first_of_tile_ = no_step;  // the step that began the previous tile
  std::uint32_t previous_ = no_step;       // the step of the previous sample of this tile
};

// The columns of `report`; with ActivityColumns::Omitted, without its samples' exchange activities
// and their ranges.
ProfileColumnStore columns_from_report(const mosa_package::ProfileReport& report,
                                       ActivityColumns activities = ActivityColumns::Kept);

// The records of a well-formed view: columns_from_report(report).view() gives back `report`,
// field for field.
mosa_package::ProfileReport report_from_columns(const mosa_package::ProfileColumns& columns);

}  // namespace mosa_profile
