#pragma once

// The columns that an analysis reads (exchange_boundaries, exchange_activity_summary,
// wait_states, calibrate_profiles), built from records for its record entry. Building
// every column (columns_from_report) numbers every text of every sample, several times the cost of
// these analyses themselves; these columns hold only what the analysis reads.

#include <mosa_package/profile.hpp>
#include <mosa_profile/profile_columns.hpp>

namespace mosa_profile::detail {

// What an analysis reads beyond the samples' readings and the steps' numbers, kinds, phases,
// epochs, local indices and exchange_event_cycles.
struct ColumnNeeds {
  bool kernels = false;     // the steps' kernels
  bool metadata = false;    // the steps' metadata entries
  bool activities = false;  // the samples' exchange activities
};

// A store of `report` with every tile and sample (readings and step number), whose steps are
// distinct by local_index, phase, epoch, kind and exchange_event_cycles, by kernel when
// needs.kernels and by metadata when needs.metadata. Every step's operation is the empty text;
// without needs.kernels every kernel is the empty text too, without needs.metadata no step has
// metadata. A text may be stored more than once (once per step that holds it). With
// needs.activities the samples keep their activities' kinds and intervals, without their fanout
// and pairing (those two columns are empty: no analysis over these columns reads them); without,
// every activity column is empty and sample_activity_offsets holds only its leading 0.
// samples.activity_ends is left empty (the view does not read it). O(samples): a sample whose step
// is that of the same place in the tile before costs one comparison, any other one hash lookup.
ProfileColumnStore analysis_columns(const mosa_package::ProfileReport& report, ColumnNeeds needs);

}  // namespace mosa_profile::detail
