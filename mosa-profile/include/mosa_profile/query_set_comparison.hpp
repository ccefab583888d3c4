#pragma once

// What changed between two sets of runs, each noisy: the groups of the query reports of the runs
// before and of the runs after, matched by name, each side summarised across its runs by the
// minimum, lower median and maximum of the group's phase and work cycles.
//
// Medians are lower nearest-rank, as the calibration takes them: of n values in ascending order,
// the one at index (n - 1) * 50 / 100, truncated (see `percentile`). For the values 20 and 30 the
// median is 20. Differences are after - before as in run_comparison.hpp: signed 64-bit, a side
// that lacks the group counting as 0, stopping at +-(2^63 - 1).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <mosa_profile/query_model.hpp>
#include <mosa_profile/run_comparison.hpp>

namespace mosa_profile {

// One group name of either set. The before_ figures are absent when no run before holds the
// group, the after_ figures when no run after does; the run counts are then 0.
struct GroupSetComparison {
  std::string name;
  Presence presence = Presence::Both;  // which sets hold the group in at least one run
  std::size_t before_runs = 0;         // runs of the before set whose report holds the group
  std::size_t after_runs = 0;
  std::optional<std::uint64_t> before_minimum_phase_cycles;
  std::optional<std::uint64_t> before_median_phase_cycles;
  std::optional<std::uint64_t> before_maximum_phase_cycles;
  std::optional<std::uint64_t> after_minimum_phase_cycles;
  std::optional<std::uint64_t> after_median_phase_cycles;
  std::optional<std::uint64_t> after_maximum_phase_cycles;
  std::int64_t delta_median_phase_cycles = 0;
  // after / before - 1 of the median phase cycles; absent unless both sets hold the group and the
  // before median is above 0.
  std::optional<double> median_phase_change;
  std::optional<std::uint64_t> before_minimum_work_cycles;
  std::optional<std::uint64_t> before_median_work_cycles;
  std::optional<std::uint64_t> before_maximum_work_cycles;
  std::optional<std::uint64_t> after_minimum_work_cycles;
  std::optional<std::uint64_t> after_median_work_cycles;
  std::optional<std::uint64_t> after_maximum_work_cycles;
  std::int64_t delta_median_work_cycles = 0;
  // As median_phase_change, of the median work cycles.
  std::optional<double> median_work_change;
  friend bool operator==(const GroupSetComparison&, const GroupSetComparison&) = default;
};

struct QueryReportSetComparison {
  // Largest |delta_median_phase_cycles| first, then by name (bytes, a prefix before its
  // extensions), as compare_query_reports orders its groups.
  std::vector<GroupSetComparison> groups;
  std::size_t before_runs = 0;  // reports in the before set
  std::size_t after_runs = 0;
  // Lower median of the reports' profile_span_cycles; 0 for an empty set.
  std::uint64_t before_median_profile_span_cycles = 0;
  std::uint64_t after_median_profile_span_cycles = 0;
  std::int64_t delta_median_profile_span_cycles = 0;
  friend bool operator==(const QueryReportSetComparison&,
                         const QueryReportSetComparison&) = default;
};

// The groups of every report of `before` and of `after` matched by name: one GroupSetComparison
// per name present in any report. A report counts once for a name: should a name repeat within
// one report, its first group counts, as in compare_query_reports. Either set may be empty. The
// comparison means something only for reports of one query; that is not checked. The result does
// not depend on the order of the reports within a set.
//
// Example: phase cycles before {a: 100, b: 10}, {a: 120}, {a: 90, b: 30}; after {a: 150},
// {a: 130, c: 20} -> a (both; before 3 runs, 90 / 100 / 120; after 2 runs, 130 / 130 / 150;
// delta +30, median_phase_change 0.3), c (after only, 1 run, median 20, delta +20), b (before
// only, 2 runs, 10 / 10 / 30, delta -10).
//
// Cost: O(n log n) in the number n of groups of all reports.
QueryReportSetComparison compare_query_report_sets(std::span<const QueryReport> before,
                                                   std::span<const QueryReport> after);

// Whether `group` crosses a gate of `percent` percent, by the rule of exceeds_threshold for two
// runs applied to the medians: a group of both sets whose median phase cycles grew by more than
// `percent` percent of the before median, or a group only after whose median phase cycles are more
// than `percent` percent of `after_span_cycles` (the after set's median profile span). A group only
// before never does; a change of exactly `percent` percent does not; a NaN gate is never crossed.
// Example: medians 100 -> 110 do not cross a gate of 10, 100 -> 111 do.
bool exceeds_threshold(const GroupSetComparison& group, double percent,
                       std::uint64_t after_span_cycles) noexcept;

}  // namespace mosa_profile
