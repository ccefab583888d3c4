#pragma once

// What changed between two runs: the groups of two query reports and the measurements of two
// calibration databases, matched by name or key, side by side with their differences.
//
// Differences are after - before as signed 64-bit numbers, a side that lacks the entry counting
// as 0. Two unsigned 64-bit counts can lie further apart than a signed 64-bit number reaches;
// such a difference stops at 2^63 - 1 or at -(2^63 - 1), so that its magnitude is always a
// signed 64-bit number too.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mosa_profile/calibration.hpp>
#include <mosa_profile/query_model.hpp>

namespace mosa_profile {

// Which of the two compared results hold an entry.
enum class Presence : std::uint8_t { Both, Before, After };

// "both", "before" or "after".
std::string_view presence_name(Presence presence) noexcept;

// One group name of either report. The before_ members are absent when only the after report
// holds the group, the after_ members when only the before report does.
struct GroupComparison {
  std::string name;
  Presence presence = Presence::Both;
  std::optional<std::uint64_t> before_phase_cycles;
  std::optional<std::uint64_t> after_phase_cycles;
  std::int64_t delta_phase_cycles = 0;
  std::optional<std::uint64_t> before_work_cycles;
  std::optional<std::uint64_t> after_work_cycles;
  std::int64_t delta_work_cycles = 0;
  std::optional<std::size_t> before_sample_count;
  std::optional<std::size_t> after_sample_count;
  std::int64_t delta_sample_count = 0;
  std::optional<std::uint32_t> before_p50_cycles;
  std::optional<std::uint32_t> after_p50_cycles;
  std::int64_t delta_p50_cycles = 0;
  std::optional<std::uint32_t> before_p95_cycles;
  std::optional<std::uint32_t> after_p95_cycles;
  std::int64_t delta_p95_cycles = 0;
  std::optional<std::uint32_t> before_maximum_cycles;
  std::optional<std::uint32_t> after_maximum_cycles;
  std::int64_t delta_maximum_cycles = 0;
  // after / before - 1 of the phase cycles; absent unless both sides hold the group and the
  // before value is above 0.
  std::optional<double> phase_change;
  friend bool operator==(const GroupComparison&, const GroupComparison&) = default;
};

struct QueryReportComparison {
  std::vector<GroupComparison> groups;  // largest |delta_phase_cycles| first, then by name
  std::size_t before_matched_sample_count = 0;
  std::size_t after_matched_sample_count = 0;
  std::uint64_t before_profile_span_cycles = 0;
  std::uint64_t after_profile_span_cycles = 0;
  std::int64_t delta_profile_span_cycles = 0;
  friend bool operator==(const QueryReportComparison&, const QueryReportComparison&) = default;
};

// The groups of `before` and `after` matched by name: one GroupComparison per name present in
// either report, ordered by the magnitude of delta_phase_cycles, largest first, then by name
// (bytes, a prefix before its extensions). Names are unique within a report; should one repeat,
// its first group counts. The comparison means something only for reports of queries with the
// same grouping; that is not checked.
//
// Example: phase cycles before {a: 100, b: 80, c: 30}, after {a: 130, b: 50, d: 40} -> d (+40,
// after only), a (+30, phase_change 0.3), b (-30, phase_change -0.375), c (-30, before only).
//
// Cost: O(n log n) in the number n of groups of both reports.
QueryReportComparison compare_query_reports(const QueryReport& before, const QueryReport& after);

// Whether `group` crosses a gate of `percent` percent: a group on both sides whose phase cycles
// grew by more than `percent` percent of its before value, or a group only after whose phase
// cycles are more than `percent` percent of `after_span_cycles` (the after report's span). A group
// only before never does. The test compares delta * 100 with percent * base without forming a
// ratio, so a change of exactly `percent` percent stays at or below the gate (exact while both
// products are exact in a double, as for integral percentages and counts below 2^46). Growth from
// a before value of 0 crosses every finite gate; a NaN gate is never crossed.
// Example: 100 -> 110 does not cross a gate of 10, 100 -> 111 does.
bool exceeds_threshold(const GroupComparison& group, double percent,
                       std::uint64_t after_span_cycles) noexcept;

// One calibration key of either database. The before_ members are absent when only the after
// database holds the key, the after_ members when only the before database does.
struct CalibrationKeyComparison {
  std::string kernel;
  std::map<std::string, std::string> dimensions;
  Presence presence = Presence::Both;
  std::optional<std::uint32_t> before_median_cycles;
  std::optional<std::uint32_t> after_median_cycles;
  std::optional<std::uint32_t> before_p95_cycles;
  std::optional<std::uint32_t> after_p95_cycles;
  std::optional<std::uint64_t> before_samples;
  std::optional<std::uint64_t> after_samples;
  // after / before - 1 of the medians; absent unless both sides hold the key and the before
  // median is above 0.
  std::optional<double> median_change;
  friend bool operator==(const CalibrationKeyComparison&,
                         const CalibrationKeyComparison&) = default;
};

struct CalibrationComparison {
  std::vector<CalibrationKeyComparison> measurements;  // ascending by calibration key
  std::string before_build_id;
  std::string after_build_id;
  bool target_matches = false;  // the two targets are equal texts
  bool clock_matches = false;   // the two clock frequencies are equal
  friend bool operator==(const CalibrationComparison&, const CalibrationComparison&) = default;
};

// The measurements of `before` and `after` matched by key: one entry per key present in either
// database, ascending in the calibration key order (see CalibrationKey), whatever the order of
// the inputs. Keys are unique within a database; should one repeat, its first measurement counts.
//
// Cost: O(n log n) key comparisons in the number n of measurements of both databases.
CalibrationComparison compare_calibrations(const CalibrationDatabase& before,
                                           const CalibrationDatabase& after);

}  // namespace mosa_profile
