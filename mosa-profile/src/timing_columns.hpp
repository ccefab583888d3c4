#pragma once

// The columns that the time-line analyses of exchanges and barriers read (exchange_boundaries,
// exchange_activity_summary, wait_states), built from records for their record entries. Building
// every column (columns_from_report) numbers every text of every sample, several times the cost of
// these analyses themselves; these columns keep the samples whole but their steps only as far as
// the analyses look at them.

#include <mosa_package/profile.hpp>
#include <mosa_profile/profile_columns.hpp>

namespace mosa_profile::detail {

// A well-formed store of `report` with every tile and sample (readings, step number, and, when
// `with_activities`, their exchange activities; none otherwise), whose steps are distinct by
// local_index, phase, epoch, kind, kernel and exchange_event_cycles. Every step's operation is
// the empty text and no step has metadata: an analysis over it may read every column but those.
// O(samples): a sample whose step is that of the same place in the tile before costs one
// comparison, any other one hash lookup on its numbers and kernel.
ProfileColumnStore timing_columns(const mosa_package::ProfileReport& report, bool with_activities);

}  // namespace mosa_profile::detail
