/*
 * Compares two sets of query reports, before and after, group by group. `add_runs` collects each
 * group's phase and work cycles, one entry per report, into a map keyed by views of the reports'
 * group names, so the reports must outlive it. `compare_group` reduces each side to minimum,
 * median and maximum, plus the median delta and relative change, and records which sides hold the
 * group. The set medians of profile span are compared the same way. Groups are then ordered by
 * `larger_change_first` on the median phase-cycle delta and name. `exceeds_threshold` passes a
 * compared group to `crosses_gate`.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mosa_profile/query_set_comparison.hpp>

#include "growth_gate.hpp"
#include "order_statistics.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace {

using detail::clamped_difference;

// One figure of one group across the runs of one set that hold the group.
struct Spread {
  // Each figure stays absent when no run of the set held the group.
  std::optional<std::uint64_t> minimum;
  std::optional<std::uint64_t> median;
  std::optional<std::uint64_t> maximum;
};

// The smallest, lower median and largest of `values`; all absent when there is none.
Spread spread_of(std::vector<std::uint64_t> values) {
  if (values.empty()) return {};
  // `values` is taken by value, so sorting does not touch the caller's vector. For {5, 1, 9}, the
  // minimum is 1 and the maximum is 9.
  std::sort(values.begin(), values.end());
  return {values.front(), values[detail::percentile_index(values.size(), 50)], values.back()};
}

// A group's figures in the runs of one set holding it, one entry per run.
struct RunFigures {
  // Both vectors are pushed together and so keep equal length. Presence and run counts read only
  // `phase_cycles`.
  std::vector<std::uint64_t> phase_cycles;
  std::vector<std::uint64_t> work_cycles;
};

struct NameFigures {
  RunFigures before;
  RunFigures after;
};

// Views of the reports' own names; the reports outlive the map.
using FiguresByName = std::map<std::string_view, NameFigures>;

// Adds the groups of every report to the `side` figures of their names, a name once per report
// (its first group).
void add_runs(std::span<const QueryReport> reports, RunFigures NameFigures::*side,
              FiguresByName& by_name) {
  for (const QueryReport& report : reports) {
    // `seen` is reset per report, so a name repeated within one report counts once, but a name in
    // three reports gets three entries.
    std::set<std::string_view> seen;
    for (const GroupSummary& group : report.groups) {
      if (!seen.insert(group.name).second) continue;
      // `operator[]` creates the entry with both sides empty, so a name met only in `after` keeps
      // an empty `before`.
      RunFigures& figures = by_name[group.name].*side;
      figures.phase_cycles.push_back(group.phase_cycles);
      figures.work_cycles.push_back(group.work_cycles);
    }
  }
}

// after - before, a missing side counting as 0.
std::int64_t delta(const std::optional<std::uint64_t>& before,
                   const std::optional<std::uint64_t>& after) noexcept {
  // Before 100 and after 80 give -20. A missing before with after 50 gives 50.
  return clamped_difference(after.value_or(0), before.value_or(0));
}

// after / before - 1; absent when a side is missing or before is 0.
std::optional<double> relative_change(const std::optional<std::uint64_t>& before,
                                      const std::optional<std::uint64_t>& after) noexcept {
  // Before 200 and after 250 give 250 / 200 - 1 = 0.25.
  if (!before || !after || *before == 0) return std::nullopt;
  return static_cast<double>(*after) / static_cast<double>(*before) - 1.0;
}

Presence presence_of(const NameFigures& figures) noexcept {
  // A name enters the map only after one side gains a run, so both sides are never empty here, and
  // `Both` needs runs on each side.
  if (figures.before.phase_cycles.empty()) return Presence::After;
  if (figures.after.phase_cycles.empty()) return Presence::Before;
  return Presence::Both;
}

GroupSetComparison compare_group(std::string_view name, const NameFigures& figures) {
  const Spread before_phase = spread_of(figures.before.phase_cycles);
  const Spread after_phase = spread_of(figures.after.phase_cycles);
  const Spread before_work = spread_of(figures.before.work_cycles);
  const Spread after_work = spread_of(figures.after.work_cycles);
  return {.name = std::string(name),
          .presence = presence_of(figures),
          .before_runs = figures.before.phase_cycles.size(),
          .after_runs = figures.after.phase_cycles.size(),
          .before_minimum_phase_cycles = before_phase.minimum,
          .before_median_phase_cycles = before_phase.median,
          .before_maximum_phase_cycles = before_phase.maximum,
          .after_minimum_phase_cycles = after_phase.minimum,
          .after_median_phase_cycles = after_phase.median,
          .after_maximum_phase_cycles = after_phase.maximum,
          .delta_median_phase_cycles = delta(before_phase.median, after_phase.median),
          .median_phase_change = relative_change(before_phase.median, after_phase.median),
          .before_minimum_work_cycles = before_work.minimum,
          .before_median_work_cycles = before_work.median,
          .before_maximum_work_cycles = before_work.maximum,
          .after_minimum_work_cycles = after_work.minimum,
          .after_median_work_cycles = after_work.median,
          .after_maximum_work_cycles = after_work.maximum,
          .delta_median_work_cycles = delta(before_work.median, after_work.median),
          .median_work_change = relative_change(before_work.median, after_work.median)};
}

std::uint64_t median_profile_span(std::span<const QueryReport> reports) {
  std::vector<std::uint64_t> spans;
  spans.reserve(reports.size());
  for (const QueryReport& report : reports) spans.push_back(report.profile_span_cycles);
  // An empty report set gives 0 through `value_or`.
  return spread_of(std::move(spans)).median.value_or(0);
}

}  // namespace

QueryReportSetComparison compare_query_report_sets(std::span<const QueryReport> before,
                                                   std::span<const QueryReport> after) {
  FiguresByName by_name;
  // The member pointer chooses which side of each name's figures the runs fill.
  add_runs(before, &NameFigures::before, by_name);
  add_runs(after, &NameFigures::after, by_name);

  QueryReportSetComparison result{.before_runs = before.size(),
                                  .after_runs = after.size(),
                                  .before_median_profile_span_cycles = median_profile_span(before),
                                  .after_median_profile_span_cycles = median_profile_span(after)};
  result.delta_median_profile_span_cycles = clamped_difference(
      result.after_median_profile_span_cycles, result.before_median_profile_span_cycles);
  result.groups.reserve(by_name.size());
  // The map yields names in sorted order before the sort by change.
  for (const auto& [name, figures] : by_name) result.groups.push_back(compare_group(name, figures));
  std::sort(result.groups.begin(), result.groups.end(),
            [](const GroupSetComparison& left, const GroupSetComparison& right) {
              return detail::larger_change_first(left.delta_median_phase_cycles, left.name,
                                                 right.delta_median_phase_cycles, right.name);
            });
  return result;
}

bool exceeds_threshold(const GroupSetComparison& group, double percent,
                       std::uint64_t after_span_cycles) noexcept {
  // Missing medians reach the gate as 0, and presence tells it which side was absent.
  return detail::crosses_gate(
      group.presence, group.delta_median_phase_cycles, group.before_median_phase_cycles.value_or(0),
      group.after_median_phase_cycles.value_or(0), percent, after_span_cycles);
}

}  // namespace mosa_profile
