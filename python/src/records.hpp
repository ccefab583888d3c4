/*
 * Describes each bound record as a Record specialisation with its Python name and a tuple of Field
 * entries, and each bound enumeration as an Enumeration specialisation with its name and an array
 * of (text, value) pairs. Generic code tests a type with the record or enumeration concept. It
 * then walks fields with tuple machinery, because each Field has its own member type, or loops
 * over members. MOSA_FIELD and MOSA_RECORD write the record specialisations and are undefined once
 * the records end. The PYBIND11_MAKE_OPAQUE lines stand at global scope here, so every translation
 * unit that binds those vectors sees them before any use.
 */
#pragma once

// The records and enumerations the module binds, described once: each record's Python name and
// its fields in declared order, each enumeration's members. The binders, conversions, equality,
// repr and DataFrame views all read these descriptions.

#include <array>
#include <pybind11/pybind11.h>
#include <pybind11/stl_bind.h>
#include <tuple>
#include <utility>
#include <vector>

#include <mosa_profile/mosa_profile.hpp>

namespace mosa_python {

namespace py = pybind11;

// One member of a record, as a name and a pointer to a data member. Readers reach the value as
// object.*member, which reads through a const object and assigns through a non-const one.
template <class T, class F>
struct Field {
  // Set from the stringized member in MOSA_FIELD, so renaming the C++ member renames what every
  // reader of the description shows for it.
  const char* name;
  F T::*member;
};

// Specialised for every bound record: `name` and `fields`, a tuple of Field.
template <class T>
struct Record;

// Satisfied only where a Record specialisation supplies fields. The primary template has no body,
// so for any other T the expression is invalid and the concept yields false instead of a compile
// error.
template <class T>
concept record = requires {
  Record<T>::fields;
};

// Specialised for every bound enumeration: `name` and `members`, an array of (name, value).
template <class E>
struct Enumeration;

// The same test for enumerations: it is true only where an Enumeration specialisation supplies
// members.
template <class E>
concept enumeration = requires {
  Enumeration<E>::members;
};

// MOSA_FIELD(Interval, start) becomes Field<Interval, decltype(Interval::start)>{"start",
// &Interval::start}, so the name text and the pointer cannot disagree. decltype on the
// unparenthesised member gives the member's declared type.
#define MOSA_FIELD(Type, member)        \
  Field<Type, decltype(Type::member)> { \
#member, &Type::member              \
  }

// #Type turns the argument into the Python name exactly as written. That is why each use passes a
// bare name made visible by a using-declaration: MOSA_RECORD(Query, ...) yields "Query", whereas a
// qualified argument would carry the namespace into the name. The specialisation must expand
// inside namespace mosa_python, where Record is declared. fields is built with std::make_tuple
// because the Field entries differ in type.
#define MOSA_RECORD(Type, ...)                                   \
  template <>                                                    \
  struct Record<Type> {                                          \
    static constexpr const char* name = #Type;                   \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }

// --- profile records ---------------------------------------------------------------------------

using mosa_package::CycleSample;
using mosa_package::ProfileExchangeActivity;
using mosa_package::ProfileMetadata;
using mosa_package::ProfileReport;
using mosa_package::ProfileStep;
using mosa_package::TileProfile;

// Names need not be unique within a step, so code reading a step's metadata cannot assume one
// entry per name.
MOSA_RECORD(ProfileMetadata, MOSA_FIELD(ProfileMetadata, name), MOSA_FIELD(ProfileMetadata, value));
// start_cycle and end_cycle bound a half-open interval in the step's exchange-event window. An
// activity with start 5 and end 5 is empty, and end_cycle minus start_cycle is its length.
MOSA_RECORD(ProfileExchangeActivity, MOSA_FIELD(ProfileExchangeActivity, fanout),
            MOSA_FIELD(ProfileExchangeActivity, paired), MOSA_FIELD(ProfileExchangeActivity, kind),
            MOSA_FIELD(ProfileExchangeActivity, start_cycle),
            MOSA_FIELD(ProfileExchangeActivity, end_cycle));
// Each new member of ProfileStep needs its MOSA_FIELD added here at the matching position, because
// the description is meant to list fields in declared order.
MOSA_RECORD(ProfileStep, MOSA_FIELD(ProfileStep, local_index), MOSA_FIELD(ProfileStep, phase),
            MOSA_FIELD(ProfileStep, epoch), MOSA_FIELD(ProfileStep, operation),
            MOSA_FIELD(ProfileStep, kind), MOSA_FIELD(ProfileStep, kernel),
            MOSA_FIELD(ProfileStep, metadata), MOSA_FIELD(ProfileStep, exchange_activities),
            MOSA_FIELD(ProfileStep, exchange_event_cycles));
// step is the planned step the sample executed; start_cycle and end_cycle are raw readings of the
// wrapping 32-bit counter, not offsets.
MOSA_RECORD(CycleSample, MOSA_FIELD(CycleSample, step), MOSA_FIELD(CycleSample, start_cycle),
            MOSA_FIELD(CycleSample, end_cycle));
// samples keeps execution order, so a sample's position in the list is its place in that tile's
// run.
MOSA_RECORD(TileProfile, MOSA_FIELD(TileProfile, physical_tile), MOSA_FIELD(TileProfile, samples));
// A clock_hz of 0 marks an unrecorded frequency, so anything that turns cycles into milliseconds
// by dividing by it has to test for zero first.
MOSA_RECORD(ProfileReport, MOSA_FIELD(ProfileReport, clock_hz), MOSA_FIELD(ProfileReport, tiles));

// --- primitives --------------------------------------------------------------------------------

using mosa_profile::Interval;
using mosa_profile::WorkEstimate;

using mosa_profile::UnwrappedSpan;

// Like Interval and WorkEstimate below, this is a small value record with no opaque list type
// declared for it at the end of this header.
MOSA_RECORD(UnwrappedSpan, MOSA_FIELD(UnwrappedSpan, last_start_cycles),
            MOSA_FIELD(UnwrappedSpan, end_cycles), MOSA_FIELD(UnwrappedSpan, counter_periods));
MOSA_RECORD(Interval, MOSA_FIELD(Interval, start), MOSA_FIELD(Interval, end));
MOSA_RECORD(WorkEstimate, MOSA_FIELD(WorkEstimate, useful), MOSA_FIELD(WorkEstimate, physical));

// --- query -------------------------------------------------------------------------------------

using mosa_profile::GroupSummary;
using mosa_profile::MetadataEntry;
using mosa_profile::MetadataFilter;
using mosa_profile::Query;
using mosa_profile::QueryReport;
using mosa_profile::SampleRecord;

// value is the optional half of the filter. None in Python lets any value match, so a filter with
// only name set keeps every sample whose step has an entry of that name.
MOSA_RECORD(MetadataFilter, MOSA_FIELD(MetadataFilter, name), MOSA_FIELD(MetadataFilter, value));
// These fourteen entries are the keyword arguments query() accepts, so query(p, group_by="phase",
// limit=10) sets two of them and an unlisted keyword raises TypeError. group_by, sort_by and kind
// also take their enumeration texts.
MOSA_RECORD(Query, MOSA_FIELD(Query, group_by), MOSA_FIELD(Query, sort_by), MOSA_FIELD(Query, kind),
            MOSA_FIELD(Query, kernel), MOSA_FIELD(Query, operation_contains),
            MOSA_FIELD(Query, tiles), MOSA_FIELD(Query, phases), MOSA_FIELD(Query, metadata),
            MOSA_FIELD(Query, metadata_key), MOSA_FIELD(Query, at_offset),
            MOSA_FIELD(Query, shared_clock), MOSA_FIELD(Query, limit),
            MOSA_FIELD(Query, sample_limit), MOSA_FIELD(Query, time_line));
// It has the same two members as ProfileMetadata but is a separate mosa_profile type, the report's
// own copy, so a query result does not refer back into the profile it came from.
MOSA_RECORD(MetadataEntry, MOSA_FIELD(MetadataEntry, name), MOSA_FIELD(MetadataEntry, value));
// offset and duration place the sample on the query's time line. The step's data is flattened into
// phase, epoch, kind, operation, kernel and metadata rather than nested as a step record.
MOSA_RECORD(SampleRecord, MOSA_FIELD(SampleRecord, physical_tile), MOSA_FIELD(SampleRecord, offset),
            MOSA_FIELD(SampleRecord, duration), MOSA_FIELD(SampleRecord, phase),
            MOSA_FIELD(SampleRecord, epoch), MOSA_FIELD(SampleRecord, kind),
            MOSA_FIELD(SampleRecord, operation), MOSA_FIELD(SampleRecord, kernel),
            MOSA_FIELD(SampleRecord, metadata));
// Twenty statistics per group in one flat record. SortBy's PhaseCycles, WorkCycles, MaximumCycles,
// Samples and Name share their names with phase_cycles, work_cycles, maximum_cycles, sample_count
// and name here.
MOSA_RECORD(GroupSummary, MOSA_FIELD(GroupSummary, name), MOSA_FIELD(GroupSummary, dimensions),
            MOSA_FIELD(GroupSummary, sample_count), MOSA_FIELD(GroupSummary, tile_count),
            MOSA_FIELD(GroupSummary, phase_count), MOSA_FIELD(GroupSummary, phase_cycles),
            MOSA_FIELD(GroupSummary, phase_ms), MOSA_FIELD(GroupSummary, work_cycles),
            MOSA_FIELD(GroupSummary, average_active_tiles), MOSA_FIELD(GroupSummary, useful_cycles),
            MOSA_FIELD(GroupSummary, estimated_work_cycles),
            MOSA_FIELD(GroupSummary, useful_utilization),
            MOSA_FIELD(GroupSummary, work_lane_occupancy),
            MOSA_FIELD(GroupSummary, device_useful_utilization),
            MOSA_FIELD(GroupSummary, mean_cycles), MOSA_FIELD(GroupSummary, p50_cycles),
            MOSA_FIELD(GroupSummary, p95_cycles), MOSA_FIELD(GroupSummary, maximum_cycles),
            MOSA_FIELD(GroupSummary, first_offset), MOSA_FIELD(GroupSummary, last_offset));
// The answer returned by query(). compare_query_reports takes two of these, and
// compare_query_report_sets takes two lists of them converted from Python.
MOSA_RECORD(QueryReport, MOSA_FIELD(QueryReport, clock_hz), MOSA_FIELD(QueryReport, tile_count),
            MOSA_FIELD(QueryReport, sample_count), MOSA_FIELD(QueryReport, matched_sample_count),
            MOSA_FIELD(QueryReport, profile_span_cycles), MOSA_FIELD(QueryReport, profile_span_ms),
            MOSA_FIELD(QueryReport, at_offset), MOSA_FIELD(QueryReport, groups),
            MOSA_FIELD(QueryReport, samples));

// --- exchanges ---------------------------------------------------------------------------------

using mosa_profile::ExchangeActivitySummary;
using mosa_profile::ExchangeBoundary;
using mosa_profile::ExchangeRoleCycles;

// Nine fields per exchange. Its std::vector is declared opaque below, so a list of boundaries
// stays a bound sequence in Python.
MOSA_RECORD(ExchangeBoundary, MOSA_FIELD(ExchangeBoundary, epoch),
            MOSA_FIELD(ExchangeBoundary, phase), MOSA_FIELD(ExchangeBoundary, first_entry),
            MOSA_FIELD(ExchangeBoundary, last_entry), MOSA_FIELD(ExchangeBoundary, last_exit),
            MOSA_FIELD(ExchangeBoundary, last_arriving_tile),
            MOSA_FIELD(ExchangeBoundary, arrival_spread_cycles),
            MOSA_FIELD(ExchangeBoundary, after_last_arrival_cycles),
            MOSA_FIELD(ExchangeBoundary, scheduled_event_cycles));
MOSA_RECORD(ExchangeRoleCycles, MOSA_FIELD(ExchangeRoleCycles, send),
            MOSA_FIELD(ExchangeRoleCycles, receive), MOSA_FIELD(ExchangeRoleCycles, simultaneous),
            MOSA_FIELD(ExchangeRoleCycles, partner_busy), MOSA_FIELD(ExchangeRoleCycles, idle));
MOSA_RECORD(ExchangeActivitySummary, MOSA_FIELD(ExchangeActivitySummary, exchange_samples),
            MOSA_FIELD(ExchangeActivitySummary, described_samples),
            MOSA_FIELD(ExchangeActivitySummary, send_intervals),
            MOSA_FIELD(ExchangeActivitySummary, receive_intervals),
            MOSA_FIELD(ExchangeActivitySummary, partner_busy_intervals),
            MOSA_FIELD(ExchangeActivitySummary, estimated_send_work_cycles),
            MOSA_FIELD(ExchangeActivitySummary, estimated_receive_work_cycles),
            MOSA_FIELD(ExchangeActivitySummary, estimated_simultaneous_work_cycles),
            MOSA_FIELD(ExchangeActivitySummary, estimated_partner_busy_work_cycles),
            MOSA_FIELD(ExchangeActivitySummary, estimated_idle_work_cycles),
            MOSA_FIELD(ExchangeActivitySummary, measured_phase_cycles),
            MOSA_FIELD(ExchangeActivitySummary, scheduled_event_cycles),
            MOSA_FIELD(ExchangeActivitySummary, arrival_wait_cycles),
            MOSA_FIELD(ExchangeActivitySummary, phase_boundary_cycles));

// --- calibration -------------------------------------------------------------------------------

using mosa_profile::CalibrationDatabase;
using mosa_profile::CalibrationKey;
using mosa_profile::CalibrationMeasurement;

// kernel and dimensions together are the key; compare_calibrations matches the two databases'
// measurements by it and lists them in calibration key order.
MOSA_RECORD(CalibrationKey, MOSA_FIELD(CalibrationKey, kernel),
            MOSA_FIELD(CalibrationKey, dimensions));
MOSA_RECORD(CalibrationMeasurement, MOSA_FIELD(CalibrationMeasurement, key),
            MOSA_FIELD(CalibrationMeasurement, samples),
            MOSA_FIELD(CalibrationMeasurement, minimum_cycles),
            MOSA_FIELD(CalibrationMeasurement, median_cycles),
            MOSA_FIELD(CalibrationMeasurement, p95_cycles),
            MOSA_FIELD(CalibrationMeasurement, maximum_cycles));
MOSA_RECORD(CalibrationDatabase, MOSA_FIELD(CalibrationDatabase, schema_version),
            MOSA_FIELD(CalibrationDatabase, target), MOSA_FIELD(CalibrationDatabase, build_id),
            MOSA_FIELD(CalibrationDatabase, clock_hz),
            MOSA_FIELD(CalibrationDatabase, measurements));

using mosa_profile::CalibrationKeyValues;
using mosa_profile::CalibrationPartial;
using mosa_profile::CalibrationValueCount;

MOSA_RECORD(CalibrationValueCount, MOSA_FIELD(CalibrationValueCount, cycles),
            MOSA_FIELD(CalibrationValueCount, count));
MOSA_RECORD(CalibrationKeyValues, MOSA_FIELD(CalibrationKeyValues, key),
            MOSA_FIELD(CalibrationKeyValues, values));
MOSA_RECORD(CalibrationPartial, MOSA_FIELD(CalibrationPartial, profiles),
            MOSA_FIELD(CalibrationPartial, clock_hz), MOSA_FIELD(CalibrationPartial, clocks_differ),
            MOSA_FIELD(CalibrationPartial, keys));

// --- run comparison ----------------------------------------------------------------------------

using mosa_profile::CalibrationComparison;
using mosa_profile::CalibrationKeyComparison;
using mosa_profile::GroupComparison;
using mosa_profile::QueryReportComparison;

// Per group there is a before, after and delta triple for phase cycles, work cycles, sample count,
// p50, p95 and maximum, with presence saying which report held the group. compare_query_reports
// orders these by the size of delta_phase_cycles, so a drop of 500 comes before a rise of 300.
MOSA_RECORD(
    GroupComparison, MOSA_FIELD(GroupComparison, name), MOSA_FIELD(GroupComparison, presence),
    MOSA_FIELD(GroupComparison, before_phase_cycles),
    MOSA_FIELD(GroupComparison, after_phase_cycles),
    MOSA_FIELD(GroupComparison, delta_phase_cycles),
    MOSA_FIELD(GroupComparison, before_work_cycles), MOSA_FIELD(GroupComparison, after_work_cycles),
    MOSA_FIELD(GroupComparison, delta_work_cycles),
    MOSA_FIELD(GroupComparison, before_sample_count),
    MOSA_FIELD(GroupComparison, after_sample_count),
    MOSA_FIELD(GroupComparison, delta_sample_count), MOSA_FIELD(GroupComparison, before_p50_cycles),
    MOSA_FIELD(GroupComparison, after_p50_cycles), MOSA_FIELD(GroupComparison, delta_p50_cycles),
    MOSA_FIELD(GroupComparison, before_p95_cycles), MOSA_FIELD(GroupComparison, after_p95_cycles),
    MOSA_FIELD(GroupComparison, delta_p95_cycles),
    MOSA_FIELD(GroupComparison, before_maximum_cycles),
    MOSA_FIELD(GroupComparison, after_maximum_cycles),
    MOSA_FIELD(GroupComparison, delta_maximum_cycles), MOSA_FIELD(GroupComparison, phase_change));
MOSA_RECORD(QueryReportComparison, MOSA_FIELD(QueryReportComparison, groups),
            MOSA_FIELD(QueryReportComparison, before_matched_sample_count),
            MOSA_FIELD(QueryReportComparison, after_matched_sample_count),
            MOSA_FIELD(QueryReportComparison, before_profile_span_cycles),
            MOSA_FIELD(QueryReportComparison, after_profile_span_cycles),
            MOSA_FIELD(QueryReportComparison, delta_profile_span_cycles));
// kernel and dimensions repeat CalibrationKey's two members flat, so a comparison row carries its
// key without a nested record.
MOSA_RECORD(CalibrationKeyComparison, MOSA_FIELD(CalibrationKeyComparison, kernel),
            MOSA_FIELD(CalibrationKeyComparison, dimensions),
            MOSA_FIELD(CalibrationKeyComparison, presence),
            MOSA_FIELD(CalibrationKeyComparison, before_median_cycles),
            MOSA_FIELD(CalibrationKeyComparison, after_median_cycles),
            MOSA_FIELD(CalibrationKeyComparison, before_p95_cycles),
            MOSA_FIELD(CalibrationKeyComparison, after_p95_cycles),
            MOSA_FIELD(CalibrationKeyComparison, before_samples),
            MOSA_FIELD(CalibrationKeyComparison, after_samples),
            MOSA_FIELD(CalibrationKeyComparison, median_change));
MOSA_RECORD(CalibrationComparison, MOSA_FIELD(CalibrationComparison, measurements),
            MOSA_FIELD(CalibrationComparison, before_build_id),
            MOSA_FIELD(CalibrationComparison, after_build_id),
            MOSA_FIELD(CalibrationComparison, target_matches),
            MOSA_FIELD(CalibrationComparison, clock_matches));

using mosa_profile::GroupSetComparison;
using mosa_profile::QueryReportSetComparison;

// Minimum, median and maximum across runs are kept separately for phase and work cycles in each
// set. Medians are lower medians over only the runs holding the group, so phase cycles of 7, 9, 12
// and 15 in four runs give a median of 9.
MOSA_RECORD(GroupSetComparison, MOSA_FIELD(GroupSetComparison, name),
            MOSA_FIELD(GroupSetComparison, presence), MOSA_FIELD(GroupSetComparison, before_runs),
            MOSA_FIELD(GroupSetComparison, after_runs),
            MOSA_FIELD(GroupSetComparison, before_minimum_phase_cycles),
            MOSA_FIELD(GroupSetComparison, before_median_phase_cycles),
            MOSA_FIELD(GroupSetComparison, before_maximum_phase_cycles),
            MOSA_FIELD(GroupSetComparison, after_minimum_phase_cycles),
            MOSA_FIELD(GroupSetComparison, after_median_phase_cycles),
            MOSA_FIELD(GroupSetComparison, after_maximum_phase_cycles),
            MOSA_FIELD(GroupSetComparison, delta_median_phase_cycles),
            MOSA_FIELD(GroupSetComparison, median_phase_change),
            MOSA_FIELD(GroupSetComparison, before_minimum_work_cycles),
            MOSA_FIELD(GroupSetComparison, before_median_work_cycles),
            MOSA_FIELD(GroupSetComparison, before_maximum_work_cycles),
            MOSA_FIELD(GroupSetComparison, after_minimum_work_cycles),
            MOSA_FIELD(GroupSetComparison, after_median_work_cycles),
            MOSA_FIELD(GroupSetComparison, after_maximum_work_cycles),
            MOSA_FIELD(GroupSetComparison, delta_median_work_cycles),
            MOSA_FIELD(GroupSetComparison, median_work_change));
MOSA_RECORD(QueryReportSetComparison, MOSA_FIELD(QueryReportSetComparison, groups),
            MOSA_FIELD(QueryReportSetComparison, before_runs),
            MOSA_FIELD(QueryReportSetComparison, after_runs),
            MOSA_FIELD(QueryReportSetComparison, before_median_profile_span_cycles),
            MOSA_FIELD(QueryReportSetComparison, after_median_profile_span_cycles),
            MOSA_FIELD(QueryReportSetComparison, delta_median_profile_span_cycles));

// --- wait states -------------------------------------------------------------------------------

using mosa_profile::Barrier;
using mosa_profile::ComputeBalance;
using mosa_profile::LateStep;
using mosa_profile::TileWaits;
using mosa_profile::WaitStateReport;

// Barrier leads with kind and then epoch and phase, the same two fields that lead ExchangeBoundary
// and ComputeBalance.
MOSA_RECORD(Barrier, MOSA_FIELD(Barrier, kind), MOSA_FIELD(Barrier, epoch),
            MOSA_FIELD(Barrier, phase), MOSA_FIELD(Barrier, arrival_count),
            MOSA_FIELD(Barrier, first_entry_cycles), MOSA_FIELD(Barrier, last_entry_cycles),
            MOSA_FIELD(Barrier, arrival_spread_cycles), MOSA_FIELD(Barrier, last_arriving_tile),
            MOSA_FIELD(Barrier, total_wait_cycles), MOSA_FIELD(Barrier, late_step));
MOSA_RECORD(TileWaits, MOSA_FIELD(TileWaits, physical_tile), MOSA_FIELD(TileWaits, arrivals),
            MOSA_FIELD(TileWaits, wait_cycles), MOSA_FIELD(TileWaits, last_arrivals),
            MOSA_FIELD(TileWaits, caused_wait_cycles));
// TileWaits and LateStep carry the same last_arrivals and caused_wait_cycles pair: TileWaits is
// keyed by physical_tile and LateStep by name.
MOSA_RECORD(LateStep, MOSA_FIELD(LateStep, name), MOSA_FIELD(LateStep, last_arrivals),
            MOSA_FIELD(LateStep, caused_wait_cycles));
MOSA_RECORD(ComputeBalance, MOSA_FIELD(ComputeBalance, epoch), MOSA_FIELD(ComputeBalance, phase),
            MOSA_FIELD(ComputeBalance, tile_count), MOSA_FIELD(ComputeBalance, mean_cycles),
            MOSA_FIELD(ComputeBalance, maximum_cycles), MOSA_FIELD(ComputeBalance, busiest_tile),
            MOSA_FIELD(ComputeBalance, load_balance));
// The last six members come in synchronization and exchange pairs: barriers, then wait cycles,
// then cycles.
MOSA_RECORD(WaitStateReport, MOSA_FIELD(WaitStateReport, barriers),
            MOSA_FIELD(WaitStateReport, tiles), MOSA_FIELD(WaitStateReport, late_steps),
            MOSA_FIELD(WaitStateReport, phase_balance),
            MOSA_FIELD(WaitStateReport, profile_balance),
            MOSA_FIELD(WaitStateReport, synchronization_barriers),
            MOSA_FIELD(WaitStateReport, exchange_barriers),
            MOSA_FIELD(WaitStateReport, synchronization_wait_cycles),
            MOSA_FIELD(WaitStateReport, exchange_wait_cycles),
            MOSA_FIELD(WaitStateReport, synchronization_cycles),
            MOSA_FIELD(WaitStateReport, exchange_cycles));

// --- tile activity -----------------------------------------------------------------------------

using mosa_profile::TileActivityCell;
using mosa_profile::TileActivityMap;

// exchange_cycles, compute_cycles, synchronization_cycles and idle_cycles have the names of the
// four ProfileStepKind members; mostly and mostly_share follow them.
MOSA_RECORD(TileActivityCell, MOSA_FIELD(TileActivityCell, first_tile),
            MOSA_FIELD(TileActivityCell, last_tile), MOSA_FIELD(TileActivityCell, tile_count),
            MOSA_FIELD(TileActivityCell, start_cycles), MOSA_FIELD(TileActivityCell, end_cycles),
            MOSA_FIELD(TileActivityCell, exchange_cycles),
            MOSA_FIELD(TileActivityCell, compute_cycles),
            MOSA_FIELD(TileActivityCell, synchronization_cycles),
            MOSA_FIELD(TileActivityCell, idle_cycles), MOSA_FIELD(TileActivityCell, mostly),
            MOSA_FIELD(TileActivityCell, mostly_share));
// cells is the only list member, and its TileActivityCell vector is declared opaque below.
MOSA_RECORD(TileActivityMap, MOSA_FIELD(TileActivityMap, tile_count),
            MOSA_FIELD(TileActivityMap, tiles_per_row), MOSA_FIELD(TileActivityMap, row_count),
            MOSA_FIELD(TileActivityMap, end_cycles), MOSA_FIELD(TileActivityMap, bin_cycles),
            MOSA_FIELD(TileActivityMap, bin_count), MOSA_FIELD(TileActivityMap, cells));

#undef MOSA_RECORD
#undef MOSA_FIELD

// --- enumerations ------------------------------------------------------------------------------

template <class E, std::size_t N>
using Members = std::array<std::pair<const char*, E>, N>;

// The Python name and member texts are spelled out rather than stringized, so they may differ from
// the C++ enumerator names. Members is a std::array, so N must equal the number of pairs listed; a
// larger N leaves trailing pairs value-initialised with a null name.
template <>
struct Enumeration<mosa_package::ProfileStepKind> {
  using E = mosa_package::ProfileStepKind;
  static constexpr const char* name = "ProfileStepKind";
  // Three braces open the list: the outer one for std::array, the next for its inner array, the
  // innermost for each pair.
  static constexpr Members<E, 4> members{{{"Exchange", E::Exchange},
                                          {"Compute", E::Compute},
                                          {"Synchronization", E::Synchronization},
                                          {"Idle", E::Idle}}};
};

template <>
struct Enumeration<mosa_package::ProfileExchangeActivityKind> {
  using E = mosa_package::ProfileExchangeActivityKind;
  static constexpr const char* name = "ProfileExchangeActivityKind";
  static constexpr Members<E, 3> members{
      {{"Send", E::Send}, {"Receive", E::Receive}, {"PartnerBusy", E::PartnerBusy}}};
};

// It has the same four texts as ProfileStepKind but is a distinct mosa_profile type, so it is
// registered under its own Python name and a value of one is not accepted where the other is
// expected.
template <>
struct Enumeration<mosa_profile::StepKind> {
  using E = mosa_profile::StepKind;
  static constexpr const char* name = "StepKind";
  static constexpr Members<E, 4> members{{{"Exchange", E::Exchange},
                                          {"Compute", E::Compute},
                                          {"Synchronization", E::Synchronization},
                                          {"Idle", E::Idle}}};
};

template <>
struct Enumeration<mosa_profile::GroupBy> {
  using E = mosa_profile::GroupBy;
  static constexpr const char* name = "GroupBy";
  static constexpr Members<E, 6> members{{{"Kind", E::Kind},
                                          {"Kernel", E::Kernel},
                                          {"Operation", E::Operation},
                                          {"Phase", E::Phase},
                                          {"Tile", E::Tile},
                                          {"Metadata", E::Metadata}}};
};

template <>
struct Enumeration<mosa_profile::SortBy> {
  using E = mosa_profile::SortBy;
  static constexpr const char* name = "SortBy";
  // The hyphenated lowercase texts in query.cpp's docstring, phase-cycles through name, line up
  // one to one with these five members in this order.
  static constexpr Members<E, 5> members{{{"PhaseCycles", E::PhaseCycles},
                                          {"WorkCycles", E::WorkCycles},
                                          {"MaximumCycles", E::MaximumCycles},
                                          {"Samples", E::Samples},
                                          {"Name", E::Name}}};
};

template <>
struct Enumeration<mosa_profile::TimeLine> {
  using E = mosa_profile::TimeLine;
  static constexpr const char* name = "TimeLine";
  static constexpr Members<E, 2> members{{{"Modular", E::Modular}, {"Unwrapped", E::Unwrapped}}};
};

template <>
struct Enumeration<mosa_profile::Presence> {
  using E = mosa_profile::Presence;
  static constexpr const char* name = "Presence";
  // Both, Before and After match the texts both, before and after that presence_name returns.
  static constexpr Members<E, 3> members{
      {{"Both", E::Both}, {"Before", E::Before}, {"After", E::After}}};
};

}  // namespace mosa_python

// Lists of records are bound as mutable Python sequences whose elements refer into the list.
PYBIND11_MAKE_OPAQUE(std::vector<mosa_package::ProfileMetadata>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_package::ProfileExchangeActivity>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_package::CycleSample>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_package::TileProfile>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::MetadataFilter>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::MetadataEntry>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::SampleRecord>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::GroupSummary>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::ExchangeBoundary>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::CalibrationMeasurement>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::GroupComparison>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::GroupSetComparison>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::Barrier>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::TileWaits>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::LateStep>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::ComputeBalance>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::CalibrationKeyComparison>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::CalibrationValueCount>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::CalibrationKeyValues>)
PYBIND11_MAKE_OPAQUE(std::vector<mosa_profile::TileActivityCell>)
