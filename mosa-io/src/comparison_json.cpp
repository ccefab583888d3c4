/*
 * Writes the comparison records as JSON through a JsonWriter, with one write_json overload per
 * record type and one to_json per top-level comparison. Each to_json hands its comparison to
 * record_json::document for the whole text. Every overload opens an object, writes the record's
 * fields as members in a fixed order and closes it. Nested collections (groups, measurements,
 * dimensions) go through write_member under their member name. The member names are the same as
 * the CSV column names of the same fields, and a presence is written as the text presence_name
 * gives it.
 */
#include <mosa_io/comparison_json.hpp>

#include "record_json.hpp"

// Each writer first takes the record apart with a structured binding, as the other result
// writers do: a field added to a record then breaks the build here until it has its member.

namespace mosa_io {

using record_json::document;
using record_json::write_member;

// A group becomes one object with 21 members in the record's field order. begin_object and
// end_object must stay paired around the members.
void write_json(JsonWriter& json, const mosa_profile::GroupComparison& group) {
  const auto& [name, presence, before_phase_cycles, after_phase_cycles, delta_phase_cycles,
               before_work_cycles, after_work_cycles, delta_work_cycles, before_sample_count,
               after_sample_count, delta_sample_count, before_p50_cycles, after_p50_cycles,
               delta_p50_cycles, before_p95_cycles, after_p95_cycles, delta_p95_cycles,
               before_maximum_cycles, after_maximum_cycles, delta_maximum_cycles, phase_change] =
      group;
  json.begin_object();
  json.member("name", name);
  json.member("presence", mosa_profile::presence_name(presence));
  json.member("before_phase_cycles", before_phase_cycles);
  json.member("after_phase_cycles", after_phase_cycles);
  json.member("delta_phase_cycles", delta_phase_cycles);
  json.member("before_work_cycles", before_work_cycles);
  json.member("after_work_cycles", after_work_cycles);
  json.member("delta_work_cycles", delta_work_cycles);
  json.member("before_sample_count", before_sample_count);
  json.member("after_sample_count", after_sample_count);
  json.member("delta_sample_count", delta_sample_count);
  json.member("before_p50_cycles", before_p50_cycles);
  json.member("after_p50_cycles", after_p50_cycles);
  json.member("delta_p50_cycles", delta_p50_cycles);
  json.member("before_p95_cycles", before_p95_cycles);
  json.member("after_p95_cycles", after_p95_cycles);
  json.member("delta_p95_cycles", delta_p95_cycles);
  json.member("before_maximum_cycles", before_maximum_cycles);
  json.member("after_maximum_cycles", after_maximum_cycles);
  json.member("delta_maximum_cycles", delta_maximum_cycles);
  json.member("phase_change", phase_change);
  json.end_object();
}

// The whole query report comparison: the groups array, then the matched sample counts and the
// profile span in cycles before and after, with its delta.
void write_json(JsonWriter& json, const mosa_profile::QueryReportComparison& comparison) {
  const auto& [groups, before_matched_sample_count, after_matched_sample_count,
               before_profile_span_cycles, after_profile_span_cycles, delta_profile_span_cycles] =
      comparison;
  json.begin_object();
  // write_member puts the collection under the key "groups". It is written first, so the summary
  // members follow the array.
  write_member(json, "groups", groups);
  json.member("before_matched_sample_count", before_matched_sample_count);
  json.member("after_matched_sample_count", after_matched_sample_count);
  json.member("before_profile_span_cycles", before_profile_span_cycles);
  json.member("after_profile_span_cycles", after_profile_span_cycles);
  json.member("delta_profile_span_cycles", delta_profile_span_cycles);
  json.end_object();
}

// One calibration measurement. Unlike the CSV, which spreads each dimension over its own column,
// the dimensions stay one nested member here, keyed by name.
void write_json(JsonWriter& json, const mosa_profile::CalibrationKeyComparison& measurement) {
  const auto& [kernel, dimensions, presence, before_median_cycles, after_median_cycles,
               before_p95_cycles, after_p95_cycles, before_samples, after_samples, median_change] =
      measurement;
  json.begin_object();
  json.member("kernel", kernel);
  write_member(json, "dimensions", dimensions);
  json.member("presence", mosa_profile::presence_name(presence));
  json.member("before_median_cycles", before_median_cycles);
  json.member("after_median_cycles", after_median_cycles);
  json.member("before_p95_cycles", before_p95_cycles);
  json.member("after_p95_cycles", after_p95_cycles);
  json.member("before_samples", before_samples);
  json.member("after_samples", after_samples);
  json.member("median_change", median_change);
  json.end_object();
}

// The calibration comparison: all measurements, the two build ids, and whether the target and the
// clock matched between the runs.
void write_json(JsonWriter& json, const mosa_profile::CalibrationComparison& comparison) {
  const auto& [measurements, before_build_id, after_build_id, target_matches, clock_matches] =
      comparison;
  json.begin_object();
  write_member(json, "measurements", measurements);
  json.member("before_build_id", before_build_id);
  json.member("after_build_id", after_build_id);
  json.member("target_matches", target_matches);
  json.member("clock_matches", clock_matches);
  json.end_object();
}

// A group compared over sets of runs: run counts, then minimum, median and maximum phase cycles
// before and after with the median delta and change, then the same for work cycles.
void write_json(JsonWriter& json, const mosa_profile::GroupSetComparison& group) {
  const auto& [name, presence, before_runs, after_runs, before_minimum_phase_cycles,
               before_median_phase_cycles, before_maximum_phase_cycles, after_minimum_phase_cycles,
               after_median_phase_cycles, after_maximum_phase_cycles, delta_median_phase_cycles,
               median_phase_change, before_minimum_work_cycles, before_median_work_cycles,
               before_maximum_work_cycles, after_minimum_work_cycles, after_median_work_cycles,
               after_maximum_work_cycles, delta_median_work_cycles, median_work_change] = group;
  json.begin_object();
  json.member("name", name);
  json.member("presence", mosa_profile::presence_name(presence));
  json.member("before_runs", before_runs);
  json.member("after_runs", after_runs);
  json.member("before_minimum_phase_cycles", before_minimum_phase_cycles);
  json.member("before_median_phase_cycles", before_median_phase_cycles);
  json.member("before_maximum_phase_cycles", before_maximum_phase_cycles);
  json.member("after_minimum_phase_cycles", after_minimum_phase_cycles);
  json.member("after_median_phase_cycles", after_median_phase_cycles);
  json.member("after_maximum_phase_cycles", after_maximum_phase_cycles);
  json.member("delta_median_phase_cycles", delta_median_phase_cycles);
  json.member("median_phase_change", median_phase_change);
  json.member("before_minimum_work_cycles", before_minimum_work_cycles);
  json.member("before_median_work_cycles", before_median_work_cycles);
  json.member("before_maximum_work_cycles", before_maximum_work_cycles);
  json.member("after_minimum_work_cycles", after_minimum_work_cycles);
  json.member("after_median_work_cycles", after_median_work_cycles);
  json.member("after_maximum_work_cycles", after_maximum_work_cycles);
  json.member("delta_median_work_cycles", delta_median_work_cycles);
  json.member("median_work_change", median_work_change);
  json.end_object();
}

// The set comparison: its groups, the run counts, and the median profile span before and after,
// with its delta.
void write_json(JsonWriter& json, const mosa_profile::QueryReportSetComparison& comparison) {
  const auto& [groups, before_runs, after_runs, before_median_profile_span_cycles,
               after_median_profile_span_cycles, delta_median_profile_span_cycles] = comparison;
  json.begin_object();
  write_member(json, "groups", groups);
  json.member("before_runs", before_runs);
  json.member("after_runs", after_runs);
  json.member("before_median_profile_span_cycles", before_median_profile_span_cycles);
  json.member("after_median_profile_span_cycles", after_median_profile_span_cycles);
  json.member("delta_median_profile_span_cycles", delta_median_profile_span_cycles);
  json.end_object();
}

// The three to_json overloads differ only in the type passed to document, which builds the full
// text for that comparison.
std::string to_json(const mosa_profile::QueryReportComparison& comparison) {
  return document(comparison);
}

std::string to_json(const mosa_profile::CalibrationComparison& comparison) {
  return document(comparison);
}

std::string to_json(const mosa_profile::QueryReportSetComparison& comparison) {
  return document(comparison);
}

}  // namespace mosa_io
