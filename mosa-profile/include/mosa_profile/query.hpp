#pragma once

// Answers a Query over a profile: places every sample on one time line, selects, groups,
// summarises, orders and lists.

#include <compare>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query_model.hpp>

namespace mosa_profile {

// The answer to `query` over `report`. Never fails.
//
// Time line: one shared base for all tiles, cycle_origin(report); the crop is 0 with
// query.shared_clock, else initial_sample_entry_span(report, base). A sample at position p lies at
// offset = max(0, p - crop) up to end = max(0, p + duration(sample) - crop), and its length there
// is end - offset. The crop thus starts the line where the last tile entered: a sample ending at
// or before that point keeps no length, one straddling it keeps its part after it.
// Example: entries at 100 and 120, later samples from 150 to 160 -> cropped they lie at 30 to 40,
// on the shared clock at 50 to 60.
// The position p follows query.time_line (time_line.hpp). Modular, the default: p = (start_cycle -
// base) mod 2^32, so a profile longer than one counter period folds back onto itself. Unwrapped:
// a tile's first sample lies at that p, and each later sample of the tile at the previous sample's
// p + (start_cycle - previous start_cycle) mod 2^32, in 64 bits, which assumes that on each tile
// consecutive samples start less than 2^32 cycles apart. Offsets, ends, the crop, at_offset,
// unions, spans and listing offsets all use these positions. When every tile starts each sample at
// or after its previous start and less than one period after the base, both give the same report.
//
// Samples of length 0 on the line count in sample_count only: never matched, grouped or listed.
// profile_span_cycles is the largest end over every sample. Each selected sample joins the group
// group_key names (group_key is called once per group). Work estimates (useful_work) count only
// for samples the crop left whole; the figures are absent when their divisor is 0
// (estimated_work_cycles for useful_utilization, the physical sum for work_lane_occupancy, either
// of estimated_work_cycles and phase_cycles for device_useful_utilization, which divides by the
// tile count of the whole profile), and also when their numerator or their denominator is not
// finite: work figures may be as large as any finite double, so the sums of a group
// (useful_cycles, which stays the plain sum, and the physical sum) can overflow to infinity. Groups
// are ordered by compare_groups and then cut to query.limit; the listing holds the first
// query.sample_limit selected samples by longer duration, then smaller tile, then smaller offset,
// then walk order (tiles in list order, samples in list order).
//
// Cost: the columns of the records without their exchange activities (columns_from_report with
// ActivityColumns::Omitted: per sample its two readings and a step number; a sample whose step
// equals the step that followed its predecessor's step last time, or its predecessor's, is
// compared in place, any other step's key is hashed once), then the query over those columns
// below. Memory: 12 bytes per sample for the columns, besides the query's own.
QueryReport query(const mosa_package::ProfileReport& report, const Query& query);

// The same answer for a profile given as columns (a well-formed view, but that neither the
// exchange activities nor sample_activity_offsets are read, so the columns of
// ActivityColumns::Omitted will do): equal, field for field and bit for bit, to
// query(report_from_columns(columns), query). The record entry above builds the columns of its
// records and calls this one.
//
// Cost: a pass over the distinct steps, a pass over the step column, a pass over the samples, then
// a pass over the groups. Per distinct step, once: the selection that the step decides alone (kind,
// kernel, operation, phases, metadata filters), its group's identity looked up in a flat table of
// groups, its (phase, epoch) pair numbered and its work estimate read (plain integers of up to 8
// digits read as one word); per tile list, the tile filter and, under GroupBy::Tile, the group. The
// pass over the step column counts the samples of each step, which bound each group's share of one
// array of durations. The walk then reads of each sample its two readings and its step number only,
// in order, and a tile the tile filter leaves out only for the profile's span. Per selected sample,
// with no text looked at or hashed: its duration stored at its group's place in that array, and its
// interval joined to the hull of its step's intervals when it overlaps it (the samples of one step
// on all tiles mostly overlap: a hull is one interval), else to its group's busy intervals as they
// arrive (the hulls join after the walk); under GroupBy::Tile the intervals are stored as they
// come, up to 1,024 at a time, and join the group's busy intervals in one copy when each starts at
// or after the end of the one before, and the (phase, epoch) pair is counted when it changes. A
// distinct tile is counted when the tile list changes. A sample with a work estimate adds it to its
// group's sums, in walk order; when every figure is a whole number and no sum can exceed 2^53, so
// that any order of addition gives the same sums, it only counts the step's whole samples, and each
// step adds its estimate times that count after the walk. With a listing, a sample at least as long
// as the last candidate kept takes a heap step over at most sample_limit candidates. Nothing is
// allocated per sample but for the growth of a group's busy intervals. Per group: its sample count,
// work cycles and percentiles from its durations (the smallest, largest and sum in one pass, a
// histogram of one digit of up to 12 bits ending at the highest bit in which they differ, then,
// unless that digit is the lowest, one pass that gathers the values of each percentile's digit for
// a comparison selection among them); its phase cycles, first offset and last end from a merge of
// the busy intervals that could not join (linear when tiles overlap, O(n log n) at worst); a place
// in one sort of compact records (names written out only where records tie on everything else), and
// its key when it is kept; a tile group is measured as soon as its tile is walked, and its busy
// intervals' storage passes to the next tile. Memory: 4 bytes per sample of the selected steps on
// the selected tiles (under GroupBy::Tile, per sample of the selected tiles) for the durations, 8
// bytes per distinct step while counting, the coalesced intervals, not one interval per sample
// (under GroupBy::Tile up to one interval per sample of a group's tile lists, touching ones kept
// apart, released as the group is measured, and a batch of 16 kB), and up to 72 bytes per distinct
// step; a query of a million one-sample groups allocates a few hundred bytes per group, the summary
// included.
QueryReport query(const mosa_package::ProfileColumns& columns, const Query& query);

// Order of two groups under `sort_by`: PhaseCycles, WorkCycles, MaximumCycles and Samples put the
// larger value first (less means `left` comes first), Name puts the smaller name first. Ties go to
// the smaller first_offset, then to the smaller name (bytes, a prefix before its extensions).
// Equal only for groups equal in all the keys compared.
std::strong_ordering compare_groups(SortBy sort_by, const GroupSummary& left,
                                    const GroupSummary& right) noexcept;

}  // namespace mosa_profile
