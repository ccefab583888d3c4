/*
 * Compares two query reports group by group and two calibration databases key by key. Each input's
 * entries are paired by name or key in an ordered map of pointers, one slot per side, so the
 * pointers borrow from the inputs and live only for the call. Each pair is then turned into one
 * comparison row, with missing sides left empty. Group rows are re-sorted by
 * detail::larger_change_first on the phase-cycle delta and the name, while calibration rows stay
 * in key order. Signed deltas go through clamped_difference, so they stop at plus or minus (2^63 -
 * 1).
 */
#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include <mosa_profile/run_comparison.hpp>

#include "growth_gate.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace {

using detail::clamped_difference;

// The entries of one name or key on each side; null where a side lacks it.
template <typename Entry>
using Sides = std::pair<const Entry*, const Entry*>;

// Each map slot is created by one of the two filling loops, so at least one side is set. A null
// before side therefore means the entry exists only after.
template <typename Entry>
Presence presence_of(const Sides<Entry>& sides) noexcept {
  if (sides.first == nullptr) return Presence::After;
  if (sides.second == nullptr) return Presence::Before;
  return Presence::Both;
}

// after - before, a missing side counting as 0.
template <typename Value>
std::int64_t delta(const std::optional<Value>& before, const std::optional<Value>& after) noexcept {
  // Both sides are widened to 64 bits before subtracting. For example, before 100 and after 70
  // gives -30, and a missing before with after 5 gives 5.
  return clamped_difference(static_cast<std::uint64_t>(after.value_or(0)),
                            static_cast<std::uint64_t>(before.value_or(0)));
}

// after / before - 1; absent when a side is missing or before is 0.
template <typename Value>
std::optional<double> relative_change(const std::optional<Value>& before,
                                      const std::optional<Value>& after) noexcept {
  // For example, before 200 and after 250 gives 0.25. A before of 0 gives no value rather than an
  // infinite ratio.
  if (!before || !after || *before == 0) return std::nullopt;
  return static_cast<double>(*after) / static_cast<double>(*before) - 1.0;
}

// At least one side is non-null, so the name and the presence always come from a real entry.
GroupComparison compare_group(const Sides<GroupSummary>& sides) {
  const auto [before, after] = sides;
  GroupComparison result;
  result.name = before != nullptr ? before->name : after->name;
  result.presence = presence_of(sides);
  if (before != nullptr) {
    result.before_phase_cycles = before->phase_cycles;
    result.before_work_cycles = before->work_cycles;
    result.before_sample_count = before->sample_count;
    result.before_p50_cycles = before->p50_cycles;
    result.before_p95_cycles = before->p95_cycles;
    result.before_maximum_cycles = before->maximum_cycles;
  }
  if (after != nullptr) {
    result.after_phase_cycles = after->phase_cycles;
    result.after_work_cycles = after->work_cycles;
    result.after_sample_count = after->sample_count;
    result.after_p50_cycles = after->p50_cycles;
    result.after_p95_cycles = after->p95_cycles;
    result.after_maximum_cycles = after->maximum_cycles;
  }
  // The deltas read the optionals just filled, so a missing side counts as 0. A group found only
  // after, with 40 phase cycles, gets +40 here and no phase_change.
  result.delta_phase_cycles = delta(result.before_phase_cycles, result.after_phase_cycles);
  result.delta_work_cycles = delta(result.before_work_cycles, result.after_work_cycles);
  result.delta_sample_count = delta(result.before_sample_count, result.after_sample_count);
  result.delta_p50_cycles = delta(result.before_p50_cycles, result.after_p50_cycles);
  result.delta_p95_cycles = delta(result.before_p95_cycles, result.after_p95_cycles);
  result.delta_maximum_cycles = delta(result.before_maximum_cycles, result.after_maximum_cycles);
  result.phase_change = relative_change(result.before_phase_cycles, result.after_phase_cycles);
  return result;
}

// Ordering for std::sort, delegated to detail::larger_change_first on the phase-cycle delta and
// the name. It has to be a strict weak ordering for the sort to be valid.
bool comes_before(const GroupComparison& left, const GroupComparison& right) noexcept {
  return detail::larger_change_first(left.delta_phase_cycles, left.name, right.delta_phase_cycles,
                                     right.name);
}

// Builds the calibration row the same way as compare_group, but keeps only the before and after
// figures and the relative median change, with no signed deltas.
CalibrationKeyComparison compare_measurement(const Sides<CalibrationMeasurement>& sides) {
  const auto [before, after] = sides;
  const CalibrationKey& key = before != nullptr ? before->key : after->key;
  CalibrationKeyComparison result{
      .kernel = key.kernel, .dimensions = key.dimensions, .presence = presence_of(sides)};
  if (before != nullptr) {
    result.before_median_cycles = before->median_cycles;
    result.before_p95_cycles = before->p95_cycles;
    result.before_samples = before->samples;
  }
  if (after != nullptr) {
    result.after_median_cycles = after->median_cycles;
    result.after_p95_cycles = after->p95_cycles;
    result.after_samples = after->samples;
  }
  result.median_change = relative_change(result.before_median_cycles, result.after_median_cycles);
  return result;
}

// Orders the keys pointed to, not the pointers, so equal keys held in different measurements share
// one map slot.
struct KeyLess {
  bool operator()(const CalibrationKey* left, const CalibrationKey* right) const noexcept {
    return *left < *right;
  }
};

}  // namespace

// A value outside the three enumerators falls through the switch and is named "both".
std::string_view presence_name(Presence presence) noexcept {
  switch (presence) {
    case Presence::Both:
      return "both";
    case Presence::Before:
      return "before";
    case Presence::After:
      return "after";
  }
  return "both";
}

// The string_view keys point at the reports' own group names, which stay alive for the whole call.
// The map's name order fixes the row order before the sort.
QueryReportComparison compare_query_reports(const QueryReport& before, const QueryReport& after) {
  // Keyed by views of the reports' own names; a repeated name keeps its first group.
  std::map<std::string_view, Sides<GroupSummary>> by_name;
  for (const GroupSummary& group : before.groups) {
    auto& sides = by_name[group.name];
    if (sides.first == nullptr) sides.first = &group;
  }
  for (const GroupSummary& group : after.groups) {
    auto& sides = by_name[group.name];
    if (sides.second == nullptr) sides.second = &group;
  }

  // The span delta is clamped like the group deltas: an after span of 10 and a before span of 25
  // gives -15.
  QueryReportComparison result{.before_matched_sample_count = before.matched_sample_count,
                               .after_matched_sample_count = after.matched_sample_count,
                               .before_profile_span_cycles = before.profile_span_cycles,
                               .after_profile_span_cycles = after.profile_span_cycles,
                               .delta_profile_span_cycles = clamped_difference(
                                   after.profile_span_cycles, before.profile_span_cycles)};
  result.groups.reserve(by_name.size());
  for (const auto& entry : by_name) result.groups.push_back(compare_group(entry.second));
  // std::sort is not stable, so rows that compare equal under comes_before may come out in any
  // order.
  std::sort(result.groups.begin(), result.groups.end(), comes_before);
  return result;
}

// A missing side passes 0 phase cycles. Whether the group crosses the gate is decided wholly by
// detail::crosses_gate, from its presence, its delta, the percent and the after span.
bool exceeds_threshold(const GroupComparison& group, double percent,
                       std::uint64_t after_span_cycles) noexcept {
  return detail::crosses_gate(group.presence, group.delta_phase_cycles,
                              group.before_phase_cycles.value_or(0),
                              group.after_phase_cycles.value_or(0), percent, after_span_cycles);
}

// The map is keyed by pointers into both databases' measurements and is used only inside this
// call.
CalibrationComparison compare_calibrations(const CalibrationDatabase& before,
                                           const CalibrationDatabase& after) {
  // A repeated key keeps its first measurement.
  std::map<const CalibrationKey*, Sides<CalibrationMeasurement>, KeyLess> by_key;
  for (const CalibrationMeasurement& measurement : before.measurements) {
    auto& sides = by_key[&measurement.key];
    if (sides.first == nullptr) sides.first = &measurement;
  }
  for (const CalibrationMeasurement& measurement : after.measurements) {
    auto& sides = by_key[&measurement.key];
    if (sides.second == nullptr) sides.second = &measurement;
  }

  CalibrationComparison result{.before_build_id = before.build_id,
                               .after_build_id = after.build_id,
                               .target_matches = before.target == after.target,
                               .clock_matches = before.clock_hz == after.clock_hz};
  result.measurements.reserve(by_key.size());
  // Calibration rows are not re-sorted and keep the key order given by CalibrationKey's operator<.
  for (const auto& entry : by_key) result.measurements.push_back(compare_measurement(entry.second));
  return result;
}

}  // namespace mosa_profile
