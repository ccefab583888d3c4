#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include <mosa_profile/calibration.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>

#include "analysis_columns.hpp"
#include "order_statistics.hpp"

namespace mosa_profile {
namespace {

constexpr std::string_view no_profiles_message = "at least one profile is required";
constexpr std::string_view clock_mismatch_message = "profile clock frequencies differ";

// Entries that describe how a sample was recorded or estimated, not what the kernel computed;
// they never split a key.
constexpr std::array<std::string_view, 7> bookkeeping_names{
    "reason",           "value",
    "invocations",      "uniformInvocations",
    "usefulCycles",     "physicalWorkCycles",
    "workEstimateBasis"};

// Orders texts by unsigned byte values (memcmp compares bytes as unsigned char); a proper prefix
// is smaller.
std::strong_ordering compare_bytes(std::string_view left, std::string_view right) noexcept {
  const std::size_t common = std::min(left.size(), right.size());
  const int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
  if (order != 0) return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return left.size() <=> right.size();
}

// An unsigned 32-bit decimal: an optional "+", then one or more digits and nothing else.
std::optional<std::uint32_t> parse_count(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros keep the value at 0, so any number of them is read.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// A step's metadata entries as (name, value) texts, in recorded order.
using Entries = std::vector<std::pair<std::string_view, std::string_view>>;

// How many invocations the step merged: its first "invocations" entry, 1 when that is absent,
// unreadable or 0.
std::uint32_t invocation_count(const Entries& entries) noexcept {
  const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& candidate) {
    return candidate.first == "invocations";
  });
  if (entry == entries.end()) return 1;
  return std::max<std::uint32_t>(parse_count(entry->second).value_or(1), 1);
}

bool declares_uniform_invocations(const Entries& entries) noexcept {
  return std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.first == "uniformInvocations" && entry.second == "true";
  });
}

bool is_bookkeeping(std::string_view name) noexcept {
  return std::find(bookkeeping_names.begin(), bookkeeping_names.end(), name) !=
         bookkeeping_names.end();
}

// A key seen through views into one sample: the kernel and the dimension pairs in ascending name
// order. Looking a sample up by its view builds no texts; only a new key is copied.
struct KeyView {
  std::string_view kernel;
  std::span<const std::pair<std::string_view, std::string_view>> dimensions;
};

// The step's semantic metadata in ascending name order, into `dimensions`; a later entry of a
// repeated name replaces an earlier one.
void collect_dimensions(const Entries& entries,
                        std::vector<std::pair<std::string_view, std::string_view>>& dimensions) {
  dimensions.clear();
  for (const auto& entry : entries) {
    if (!is_bookkeeping(entry.first)) dimensions.emplace_back(entry);
  }
  // A stable insertion sort, without the buffer of std::stable_sort: a step has a handful of
  // entries, and among equal names the last entry stays last and is the one kept.
  for (auto next = dimensions.begin(); next != dimensions.end(); ++next) {
    std::rotate(std::upper_bound(dimensions.begin(), next, *next,
                                 [](const auto& left, const auto& right) {
                                   return compare_bytes(left.first, right.first) < 0;
                                 }),
                next, next + 1);
  }
  const auto last_of_each_name =
      std::unique(dimensions.rbegin(), dimensions.rend(),
                  [](const auto& left, const auto& right) { return left.first == right.first; });
  dimensions.erase(dimensions.begin(), last_of_each_name.base());
}

// The one order of keys: kernel by unsigned bytes, then the (name, value) pairs in name order,
// name before value, a proper prefix first.
template <typename LeftDimensions, typename RightDimensions>
std::strong_ordering compare_keys(std::string_view left_kernel, const LeftDimensions& left,
                                  std::string_view right_kernel,
                                  const RightDimensions& right) noexcept {
  if (const auto order = compare_bytes(left_kernel, right_kernel); order != 0) return order;
  return std::lexicographical_compare_three_way(
      left.begin(), left.end(), right.begin(), right.end(), [](const auto& a, const auto& b) {
        if (const auto order = compare_bytes(a.first, b.first); order != 0) return order;
        return compare_bytes(a.second, b.second);
      });
}

// Hashes stored keys and views alike, the kernel and then the pairs in name order, so the table
// is searched by a view.
struct KeyHash {
  using is_transparent = void;

  static std::uint64_t mix(std::uint64_t hash, std::string_view text) noexcept {
    return (hash ^ std::hash<std::string_view>{}(text)) * 0x9E37'79B9'7F4A'7C15U;
  }
  template <typename Dimensions>
  static std::size_t of(std::string_view kernel, const Dimensions& dimensions) noexcept {
    std::uint64_t hash = mix(0, kernel);
    for (const auto& [name, value] : dimensions) hash = mix(mix(hash, name), value);
    return static_cast<std::size_t>(hash);
  }
  std::size_t operator()(const CalibrationKey& key) const noexcept {
    return of(key.kernel, key.dimensions);
  }
  std::size_t operator()(const KeyView& key) const noexcept {
    return of(key.kernel, key.dimensions);
  }
};

// Equality in the one order of keys, for stored keys and views alike.
struct KeyEqual {
  using is_transparent = void;

  bool operator()(const CalibrationKey& left, const CalibrationKey& right) const noexcept {
    return left == right;
  }
  bool operator()(const KeyView& left, const CalibrationKey& right) const noexcept {
    return compare_keys(left.kernel, left.dimensions, right.kernel, right.dimensions) == 0;
  }
  bool operator()(const CalibrationKey& left, const KeyView& right) const noexcept {
    return compare_keys(left.kernel, left.dimensions, right.kernel, right.dimensions) == 0;
  }
};

CalibrationKey stored_key(const KeyView& view) {
  CalibrationKey key{.kernel = std::string(view.kernel), .dimensions = {}};
  for (const auto& [name, value] : view.dimensions) {
    key.dimensions.emplace_hint(key.dimensions.end(), name, value);
  }
  return key;
}

// `cycles` / `count`, rounded up; `count` is at least 1.
std::uint32_t per_invocation(std::uint32_t cycles, std::uint32_t count) noexcept {
  return cycles / count + (cycles % count != 0 ? 1U : 0U);
}

// The value counts of `values`, ascending: by counting when they span a range not much wider
// than their number, by sorting otherwise.
std::vector<CalibrationValueCount> value_counts(std::vector<std::uint32_t>& values) {
  std::vector<CalibrationValueCount> counts;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const std::uint64_t range = std::uint64_t{*high} - *low + 1;
  if (range <= 2 * std::uint64_t{values.size()} + 256) {
    const std::uint32_t base = *low;
    std::vector<std::uint64_t> tally(static_cast<std::size_t>(range));
    for (const std::uint32_t value : values) ++tally[value - base];
    for (std::size_t offset = 0; offset < tally.size(); ++offset) {
      if (tally[offset] != 0) {
        counts.push_back({static_cast<std::uint32_t>(base + offset), tally[offset]});
      }
    }
    return counts;
  }
  std::sort(values.begin(), values.end());
  for (const std::uint32_t value : values) {
    if (counts.empty() || counts.back().cycles != value) {
      counts.push_back({value, 0});
    }
    ++counts.back().count;
  }
  return counts;
}

// The value at 0-based `rank` of the ascending list the counts stand for.
std::uint32_t value_at_rank(const std::vector<CalibrationValueCount>& values, std::uint64_t rank) {
  for (const CalibrationValueCount& value : values) {
    if (rank < value.count) return value.cycles;
    rank -= value.count;
  }
  return values.back().cycles;
}

CalibrationMeasurement measurement_of(const CalibrationKeyValues& key_values) {
  const auto& values = key_values.values;
  std::uint64_t samples = 0;
  for (const CalibrationValueCount& value : values) samples += value.count;
  return CalibrationMeasurement{
      .key = key_values.key,
      .samples = samples,
      .minimum_cycles = values.front().cycles,
      .median_cycles = value_at_rank(values, detail::percentile_index(samples, 50)),
      .p95_cycles = value_at_rank(values, detail::percentile_index(samples, 95)),
      .maximum_cycles = values.back().cycles,
  };
}

// The value counts of two ascending lists together, ascending.
std::vector<CalibrationValueCount> merged_values(const std::vector<CalibrationValueCount>& left,
                                                 const std::vector<CalibrationValueCount>& right) {
  std::vector<CalibrationValueCount> values;
  values.reserve(left.size() + right.size());
  auto l = left.begin();
  auto r = right.begin();
  while (l != left.end() || r != right.end()) {
    if (r == right.end() || (l != left.end() && l->cycles < r->cycles)) {
      values.push_back(*l++);
    } else if (l == left.end() || r->cycles < l->cycles) {
      values.push_back(*r++);
    } else {
      values.push_back({l->cycles, l->count + r->count});
      ++l;
      ++r;
    }
  }
  return values;
}

constexpr std::uint32_t unmeasured = std::numeric_limits<std::uint32_t>::max();

// How the samples of one distinct step are measured: the number of their key (unmeasured when
// they are not measured) and their invocation count.
struct StepMeasure {
  std::uint32_t key = unmeasured;
  std::uint32_t count = 1;
};

Entries entries_of(const mosa_package::ProfileColumns& profile, std::size_t step) {
  Entries entries;
  for (auto entry = static_cast<std::size_t>(profile.step_metadata_offsets[step]);
       entry < profile.step_metadata_offsets[step + 1]; ++entry) {
    entries.emplace_back(mosa_package::column_text(profile, profile.metadata_name[entry]),
                         mosa_package::column_text(profile, profile.metadata_value[entry]));
  }
  return entries;
}

// The partial of `profile` whose clock has been checked.
CalibrationPartial partial_of(const mosa_package::ProfileColumns& profile) {
  // Keys are numbered in the order their first step comes; each step is decided once.
  std::unordered_map<CalibrationKey, std::uint32_t, KeyHash, KeyEqual> key_numbers;
  std::vector<const CalibrationKey*> keys;
  std::vector<StepMeasure> measures(profile.step_kind.size());
  std::vector<std::pair<std::string_view, std::string_view>> dimensions;
  for (std::size_t step = 0; step < measures.size(); ++step) {
    const std::string_view kernel = mosa_package::column_text(profile, profile.step_kernel[step]);
    if (profile.step_kind[step] != mosa_package::ProfileStepKind::Compute || kernel.empty()) {
      continue;
    }
    const Entries entries = entries_of(profile, step);
    const std::uint32_t count = invocation_count(entries);
    // Dividing a merged step is only sound when its invocations had one geometry.
    if (count > 1 && !declares_uniform_invocations(entries)) continue;
    collect_dimensions(entries, dimensions);
    const KeyView view{.kernel = kernel, .dimensions = dimensions};
    auto found = key_numbers.find(view);
    if (found == key_numbers.end()) {
      found = key_numbers.emplace(stored_key(view), static_cast<std::uint32_t>(keys.size())).first;
      keys.push_back(&found->first);
    }
    measures[step] = {.key = found->second, .count = count};
  }

  std::vector<std::vector<std::uint32_t>> values(keys.size());
  for (std::size_t sample = 0; sample < mosa_package::sample_count(profile); ++sample) {
    const StepMeasure measure = measures[profile.sample_step[sample]];
    if (measure.key == unmeasured) continue;
    values[measure.key].push_back(per_invocation(
        duration(profile.sample_start_cycle[sample], profile.sample_end_cycle[sample]),
        measure.count));
  }

  CalibrationPartial partial{
      .profiles = 1, .clock_hz = profile.clock_hz, .clocks_differ = false, .keys = {}};
  std::vector<std::uint32_t> order(keys.size());
  for (std::uint32_t key = 0; key < order.size(); ++key) order[key] = key;
  // Keys are unique, so the order is total.
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t left, std::uint32_t right) { return *keys[left] < *keys[right]; });
  for (const std::uint32_t key : order) {
    // A key whose steps no sample ran has no value and is no measurement.
    if (values[key].empty()) continue;
    partial.keys.push_back({.key = *keys[key], .values = value_counts(values[key])});
    std::vector<std::uint32_t>().swap(values[key]);
  }
  return partial;
}

// Errors are tested before anything else; absent when there is none.
template <typename Profile>
std::optional<CalibrationError> profile_list_error(std::span<const Profile> profiles) {
  if (profiles.empty()) return CalibrationError{no_profiles_message};
  const std::uint64_t clock_hz = profiles.front().clock_hz;
  if (std::any_of(profiles.begin(), profiles.end(),
                  [clock_hz](const auto& profile) { return profile.clock_hz != clock_hz; })) {
    return CalibrationError{clock_mismatch_message};
  }
  return std::nullopt;
}

template <typename Profile>
CalibrationResult calibrated(std::span<const Profile> profiles, std::string_view target,
                             std::string_view build_id) {
  if (const auto error = profile_list_error(profiles)) return *error;
  CalibrationPartial partial;
  for (const auto& profile : profiles) {
    partial = merged_calibration(partial, calibration_partial(profile));
  }
  return calibration_database(partial, target, build_id);
}

}  // namespace

std::strong_ordering operator<=>(const CalibrationKey& left, const CalibrationKey& right) noexcept {
  return compare_keys(left.kernel, left.dimensions, right.kernel, right.dimensions);
}

CalibrationPartial calibration_partial(const mosa_package::ProfileColumns& profile) {
  return partial_of(profile);
}

CalibrationPartial calibration_partial(const mosa_package::ProfileReport& profile) {
  return partial_of(detail::analysis_columns(profile, {.kernels = true, .metadata = true}).view());
}

CalibrationPartial merged_calibration(const CalibrationPartial& left,
                                      const CalibrationPartial& right) {
  if (left.profiles == 0) return right;
  if (right.profiles == 0) return left;
  CalibrationPartial merged{
      .profiles = left.profiles + right.profiles,
      .clock_hz = std::min(left.clock_hz, right.clock_hz),
      .clocks_differ = left.clocks_differ || right.clocks_differ || left.clock_hz != right.clock_hz,
      .keys = {}};
  merged.keys.reserve(left.keys.size() + right.keys.size());
  auto l = left.keys.begin();
  auto r = right.keys.begin();
  while (l != left.keys.end() || r != right.keys.end()) {
    const std::strong_ordering order = l == left.keys.end()    ? std::strong_ordering::greater
                                       : r == right.keys.end() ? std::strong_ordering::less
                                                               : l->key <=> r->key;
    if (order < 0) {
      merged.keys.push_back(*l++);
    } else if (order > 0) {
      merged.keys.push_back(*r++);
    } else {
      merged.keys.push_back({.key = l->key, .values = merged_values(l->values, r->values)});
      ++l;
      ++r;
    }
  }
  return merged;
}

CalibrationResult calibration_database(const CalibrationPartial& partial, std::string_view target,
                                       std::string_view build_id) {
  if (partial.profiles == 0) return CalibrationError{no_profiles_message};
  if (partial.clocks_differ) return CalibrationError{clock_mismatch_message};
  CalibrationDatabase database{.schema_version = 1,
                               .target = std::string(target),
                               .build_id = std::string(build_id),
                               .clock_hz = partial.clock_hz,
                               .measurements = {}};
  database.measurements.reserve(partial.keys.size());
  for (const CalibrationKeyValues& key_values : partial.keys) {
    database.measurements.push_back(measurement_of(key_values));
  }
  return database;
}

CalibrationResult calibrate_profiles(std::span<const mosa_package::ProfileReport> reports,
                                     std::string_view target, std::string_view build_id) {
  return calibrated(reports, target, build_id);
}

CalibrationResult calibrate_profiles(std::span<const mosa_package::ProfileColumns> profiles,
                                     std::string_view target, std::string_view build_id) {
  return calibrated(profiles, target, build_id);
}

}  // namespace mosa_profile
