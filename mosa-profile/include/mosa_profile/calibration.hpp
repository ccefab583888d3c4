#pragma once

// Calibration databases: per-invocation cycle statistics of every compute kernel and every
// combination of its semantic metadata, pooled over all tiles of several profiles taken on one
// target with one build.

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>

namespace mosa_profile {

// What one measurement describes: a kernel and the semantic metadata of its steps.
//
// Keys are totally ordered by unsigned byte values, whatever the signedness of `char`: first the
// kernel, byte by byte; then the dimensions as the sequence of their (name, value) pairs in
// ascending name order, pair by pair, name before value. A text or a sequence that is a proper
// prefix of the other is smaller. Example: (a, {}) < (a, {n: 1}) < (a, {n: 2}) < (ab, {}) < (b, {})
// < ("\xc3\xa9", {}).
struct CalibrationKey {
  std::string kernel;  // never empty in a database
  // Every metadata entry of the step except the bookkeeping names (see calibrate_profiles), one
  // value per name.
  std::map<std::string, std::string> dimensions;

  friend std::strong_ordering operator<=>(const CalibrationKey& left,
                                          const CalibrationKey& right) noexcept;
  friend bool operator==(const CalibrationKey&, const CalibrationKey&) = default;
};

// The statistics of one key over its normalised values, in cycles per invocation. Percentiles
// are lower nearest-rank (see `percentile`): for the values 20 and 30 the median and the 95th
// percentile are both 20.
struct CalibrationMeasurement {
  CalibrationKey key;
  std::uint64_t samples = 0;  // number of normalised values, at least 1
  std::uint32_t minimum_cycles = 0;
  std::uint32_t median_cycles = 0;
  std::uint32_t p95_cycles = 0;
  std::uint32_t maximum_cycles = 0;
  friend bool operator==(const CalibrationMeasurement&, const CalibrationMeasurement&) = default;
};

struct CalibrationDatabase {
  std::uint32_t schema_version = 1;  // format version; always 1
  std::string target;
  std::string build_id;
  std::uint64_t clock_hz = 0;                        // the common clock of the input profiles
  std::vector<CalibrationMeasurement> measurements;  // one per distinct key, ascending by key
  friend bool operator==(const CalibrationDatabase&, const CalibrationDatabase&) = default;
};

// Why no database was built: "at least one profile is required" or
// "profile clock frequencies differ", constant texts that outlive every call.
struct CalibrationError {
  std::string_view message;
};

using CalibrationResult = std::variant<CalibrationDatabase, CalibrationError>;

// The calibration database of `reports`, with copies of `target` and `build_id` (also when
// empty) and the profiles' common clock.
//
// Errors, tested before anything else, with no partial database: an empty list of reports gives
// "at least one profile is required"; a report whose clock_hz differs from the first report's
// gives "profile clock frequencies differ" (also when that report has no tiles).
//
// Measured are the Compute samples with a non-empty kernel, from every tile of every report:
// - Invocation count: the first "invocations" entry, read as an unsigned 32-bit decimal (an
//   optional "+", then digits only, leading zeros allowed, at most 4294967295). Absent, any other
//   text, or 0 counts as 1. A sample with a count above 1 is measured only when some entry
//   ("uniformInvocations", "true") declares that its invocations had one geometry (exact bytes:
//   "True" or "1" do not declare it); without that it is left out.
// - Value: the sample's duration across counter wraps divided by the count, rounded up.
//   Example: 41 cycles with "invocations" 2 -> 21.
// - Key: the kernel and every metadata entry except the bookkeeping names "reason", "value",
//   "invocations", "uniformInvocations", "usefulCycles", "physicalWorkCycles" and
//   "workEstimateBasis" (exact names); of a repeated name the last entry wins.
// Values of one key are pooled over tiles and reports; the result does not depend on the order of
// reports, tiles or samples. Profiles without measured samples give a database without
// measurements.
//
// Cost: the records are first taken into columns of their readings and steps (one pass, a hash
// lookup on the kernel and metadata for a sample whose step differs from the one at its place in
// the tile before), then calibrated as the columns below are.
CalibrationResult calibrate_profiles(std::span<const mosa_package::ProfileReport> reports,
                                     std::string_view target, std::string_view build_id);

// The same database of profiles given as columns: calibrate_profiles(reports, ...) of the reports
// the columns hold, equal field for field, errors included. Each distinct step is decided once
// (measured or not, its invocation count and key); the pass over the samples reads their step
// numbers and readings. Same as merging calibration_partial of each profile and finishing with
// calibration_database.
CalibrationResult calibrate_profiles(std::span<const mosa_package::ProfileColumns> profiles,
                                     std::string_view target, std::string_view build_id);

// A number of equal values of one key.
struct CalibrationValueCount {
  std::uint32_t cycles = 0;  // a normalised value, in cycles per invocation
  std::uint64_t count = 0;   // how often it occurred, at least 1
  friend bool operator==(const CalibrationValueCount&, const CalibrationValueCount&) = default;
};

// Every normalised value of one key, as distinct values with their counts in ascending order.
struct CalibrationKeyValues {
  CalibrationKey key;
  std::vector<CalibrationValueCount> values;
  friend bool operator==(const CalibrationKeyValues&, const CalibrationKeyValues&) = default;
};

// What a calibration of some profiles needs to be merged with that of others and finished into a
// database: per key, its values with their counts (not a summary, so that merging is exact), and
// what the errors need. The merge of partials is exact, associative and commutative: any tree of
// merges over the same profiles gives an equal partial, and calibration_database of it equals
// calibrate_profiles over all the profiles at once.
struct CalibrationPartial {
  std::uint64_t profiles = 0;              // profiles taken in; 0 for the empty partial
  std::uint64_t clock_hz = 0;              // their common clock; the smallest when they differ
  bool clocks_differ = false;              // two of them had different clocks
  std::vector<CalibrationKeyValues> keys;  // ascending by key, each key once
  friend bool operator==(const CalibrationPartial&, const CalibrationPartial&) = default;
};

// The partial of one profile (profiles 1, its clock), measured as calibrate_profiles measures.
// O(D + S + K log K) for D distinct steps, S samples and K keys, plus ordering each key's values
// (linear in its values when they span a range not much wider than their number).
CalibrationPartial calibration_partial(const mosa_package::ProfileColumns& profile);
CalibrationPartial calibration_partial(const mosa_package::ProfileReport& profile);

// The partial of the profiles of `left` and of `right` together. Linear in their keys and values.
CalibrationPartial merged_calibration(const CalibrationPartial& left,
                                      const CalibrationPartial& right);

// The database of a partial, with copies of `target` and `build_id`: "at least one profile is
// required" when it holds no profile, "profile clock frequencies differ" when its clocks differ.
// Linear in its keys and values.
CalibrationResult calibration_database(const CalibrationPartial& partial, std::string_view target,
                                       std::string_view build_id);

}  // namespace mosa_profile
