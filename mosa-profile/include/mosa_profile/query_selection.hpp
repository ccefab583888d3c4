#pragma once

// Per-sample answers of a query: whether a sample is selected, which group it joins, and the
// listing record of a sample chosen for the report; and the samples of a profile's columns that a
// query selects, placed on its time line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query_model.hpp>

namespace mosa_profile {

// A selected sample remembered for the listing. Refers into the profile, so it must not outlive
// the profile it was taken from.
struct Candidate {
  std::uint32_t tile = 0;      // physical tile of the TileProfile holding the sample
  std::uint64_t offset = 0;    // start on the time line, after the crop
  std::uint32_t duration = 0;  // cycles, after the crop
  const mosa_package::CycleSample* sample = nullptr;  // never null when handed to sample_record
};

// The name of a sample's group and what the group stands for. Equal names always come with equal
// dimensions.
struct GroupKey {
  std::string name;
  std::map<std::string, std::string> dimensions;
};

// Whether `query` selects `sample` of physical tile `tile`, which lies at [offset,
// offset + sample_duration) on the time line. Every condition the query sets must hold:
// - kind: kind_of(sample) equals it;
// - kernel: the step's kernel equals it byte for byte; "" selects the steps without kernel, and
//   "(no kernel)" only steps whose kernel is literally that text;
// - operation_contains: a byte-wise substring of the operation ("" is part of every operation);
// - tiles / phases: contain `tile` / the step's phase, unless empty;
// - at_offset: offset <= at_offset < offset + sample_duration (the sum saturating at 2^64 - 1);
// - metadata: each filter is satisfied by some entry of the step (different filters may be
//   satisfied by different entries).
// Allocates nothing.
bool matches_query(const Query& query, std::uint32_t tile, const mosa_package::CycleSample& sample,
                   std::uint64_t offset, std::uint32_t sample_duration) noexcept;

// The group of `sample` of physical tile `tile` under `query.group_by`:
//   Kind      "compute"                           no dimensions
//   Kernel    the kernel, "(no kernel)" if empty  no dimensions
//   Operation the operation, even if empty        no dimensions
//   Phase     "phase 3/0" (phase 3, epoch 0)      {"epoch": "0", "phase": "3"}
//   Tile      "tile 7"                            {"physicalTile": "7"}
//   Metadata  the value of the first entry named metadata_key (the empty name when the key is
//             absent), "(missing)" without one    {"metadataKey": key, "metadataValue": name}
// Numbers are plain decimals. Groups are identified by name alone: a kernel literally
// "(no kernel)" joins the steps without kernel, a value "(missing)" the steps without the entry.
GroupKey group_key(const Query& query, std::uint32_t tile, const mosa_package::CycleSample& sample);

// The listing record of `candidate`: its tile, offset and duration, and copies of the step's
// phase, epoch, kind name, operation, kernel (empty when none) and every metadata entry in order.
SampleRecord sample_record(Candidate candidate);

// A selected sample of a profile's columns and its place on the query's time line.
struct SelectedSample {
  std::size_t tile = 0;        // row of the tile table (tile list), not the physical number
  std::size_t sample = 0;      // row of the sample columns
  std::uint64_t position = 0;  // its start on the time line before the crop
  std::uint64_t offset = 0;    // its start after the crop: position - crop, floored at 0
  std::uint64_t end = 0;       // its end after the crop, offset < end
};

// The samples a query selects and the time line they lie on.
struct QuerySelection {
  std::uint32_t time_origin = 0;  // the shared base, cycle_origin of the profile
  std::uint64_t crop = 0;         // 0 with shared_clock, else the initial entry span
  std::vector<SelectedSample> samples;
};

// The samples of `columns` (a well-formed view; the exchange activities are not read) that `query`
// selects, on the time line that query() places them on (query.hpp): a sample at position p
// (query.time_line) lies at offset = max(0, p - crop) up to end = max(0, p + duration - crop).
// Exactly the samples with end > offset for which matches_query(query, physical tile, sample,
// offset, end - offset) holds on the records of the columns; in walk order (tile lists in order,
// each list's samples in order). Only the selection fields of the query and shared_clock and
// time_line are read, never its grouping, sorting or limits.
// Example: tiles that enter at 100 and 120 -> time_origin 100, crop 20; a selected sample from 150
// to 160 lies at position 50, offset 30, end 40 (with shared_clock: crop 0, offset 50, end 60).
// Cost: per distinct step once, the conditions a step decides alone; per tile list the tile
// filter; a pass over the start, end and step of the samples of the tiles it keeps. Memory: the
// selected samples (40 bytes each) and a byte per distinct step.
QuerySelection select_samples(const mosa_package::ProfileColumns& columns, const Query& query);

}  // namespace mosa_profile
