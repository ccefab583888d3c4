/*
 * Tests wait_states, which groups the synchronization and exchange samples of all tile lists into
 * barriers by kind, epoch and phase. It measures how long each arrival waits for the last one and
 * credits that wait to the last tile and to the step it ran before arriving. It also reports
 * compute balance per phase and for the whole profile. Hand-worked profiles fix the figures, the
 * empty cases, the split between modular and unwrapped time lines, and the saturation of wait sums
 * at 2^64 - 1. An oracle written straight from the definitions is then compared with wait_states
 * on 3000 seeded random profiles, and PrintTo lets gtest print every figure of a mismatching
 * report.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_profile/time_origin.hpp>
#include <mosa_profile/wait_states.hpp>

#include "checks.hpp"

namespace mosa_profile {

// Failure reports show every figure of a report.
void PrintTo(const WaitStateReport& r, std::ostream* out) {
  // Prints an optional figure, or the word absent when it holds no value, so an absent figure and
  // a zero stay distinct.
  const auto optional = [out](const auto& value) {
    if (value) {
      *out << *value;
    } else {
      *out << "absent";
    }
  };
  // The barrier kind prints as its enumerator number.
  for (const Barrier& b : r.barriers) {
    *out << "\n  barrier " << static_cast<int>(b.kind) << " " << b.epoch << "/" << b.phase << ": "
         << b.arrival_count << " arrivals " << b.first_entry_cycles << ".." << b.last_entry_cycles
         << " spread " << b.arrival_spread_cycles << " last tile " << b.last_arriving_tile
         << " wait " << b.total_wait_cycles << " late ";
    optional(b.late_step);
  }
  for (const TileWaits& t : r.tiles) {
    *out << "\n  tile " << t.physical_tile << ": " << t.arrivals << " arrivals, wait "
         << t.wait_cycles << ", last " << t.last_arrivals << ", caused " << t.caused_wait_cycles;
  }
  for (const LateStep& s : r.late_steps) {
    *out << "\n  late step " << s.name << ": last " << s.last_arrivals << ", caused "
         << s.caused_wait_cycles;
  }
  // Shared by the per-phase entries and the whole-profile entry; both print their epoch and phase.
  auto balance = [&](const ComputeBalance& c) {
    *out << c.epoch << "/" << c.phase << ": " << c.tile_count << " tiles, mean " << c.mean_cycles
         << ", max " << c.maximum_cycles << ", busiest ";
    optional(c.busiest_tile);
    *out << ", balance ";
    optional(c.load_balance);
  };
  for (const ComputeBalance& c : r.phase_balance) {
    *out << "\n  phase balance ";
    balance(c);
  }
  *out << "\n  profile balance ";
  // The totals print as synchronization/exchange pairs.
  balance(r.profile_balance);
  *out << "\n  totals: " << r.synchronization_barriers << "/" << r.exchange_barriers
       << " barriers, wait " << r.synchronization_wait_cycles << "/" << r.exchange_wait_cycles
       << ", cycles " << r.synchronization_cycles << "/" << r.exchange_cycles;
}

}  // namespace mosa_profile

namespace {

using mosa_package::CycleSample;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_package::TileProfile;
using mosa_profile::Barrier;
using mosa_profile::ComputeBalance;
using mosa_profile::LateStep;
using mosa_profile::StepKind;
using mosa_profile::TileWaits;
using mosa_profile::TimeLine;
using mosa_profile::wait_states;
using mosa_profile::WaitStateReport;

// The span of the 32-bit counter; positions one period apart share a reading.
constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;

// The counters read 4294967200 at position 0, so they wrap at position 96.
constexpr std::uint32_t kOrigin = 4294967200U;

// A sample of epoch 0 from `position` for `length` cycles on the time line from kOrigin.
CycleSample step(ProfileStepKind kind, std::uint32_t phase, const char* kernel,
                 std::uint64_t position, std::uint32_t length) {
  // The addition is done in 32 bits, so positions of 96 and more wrap to small readings: position
  // 99 reads 3.
  const auto start = static_cast<std::uint32_t>(kOrigin + position);
  // The end reading is the start plus the length in 32 bits, so a sample that crosses the wrap
  // still has its length as a counter distance.
  return mosa_profile::tests::sample(phase, kind, kernel, start, start + length);
}

// Compute samples carry a kernel, which names the late step when the next barrier sample of the
// list arrives last.
CycleSample compute(std::uint32_t phase, const char* kernel, std::uint64_t position,
                    std::uint32_t length) {
  return step(ProfileStepKind::Compute, phase, kernel, position, length);
}

// Barrier samples get an empty kernel, so a late step that follows one is named by its kind, as
// synchronization.
CycleSample sync(std::uint32_t phase, std::uint64_t position, std::uint32_t length) {
  return step(ProfileStepKind::Synchronization, phase, "", position, length);
}

CycleSample exchange(std::uint32_t phase, std::uint64_t position, std::uint32_t length) {
  return step(ProfileStepKind::Exchange, phase, "", position, length);
}

// Each arrival waits from its entry to the barrier's last entry. Synchronization 0 is entered at
// 60, 90 and 99, so tile 7 waits 39, tile 3 waits 9, and tile 5 arrives last and waits nothing.
// The 48 cycles in all are credited to tile 5.
TEST(WaitStates, ThreeTilesOverTwoSuperstepsWorkedByHand) {
  // Physical tile 7 has two lists (0 and 3). Positions from kOrigin; the counters wrap at 96.
  const ProfileReport report{
      .clock_hz = 1'000'000'000,
      .tiles = {
          {.physical_tile = 7,
           .samples = {compute(0, "gemm", 0, 50), sync(0, 60, 40), exchange(0, 100, 20),
                       compute(1, "gemm", 120, 30), sync(1, 160, 40), exchange(1, 200, 30)}},
          {.physical_tile = 3,
           .samples = {compute(0, "add", 10, 80), sync(0, 90, 10), exchange(0, 100, 25),
                       compute(1, "", 125, 45), sync(1, 170, 30), exchange(1, 215, 15)}},
          // Its first sample is a barrier sample, arriving last just after the counters wrapped.
          {.physical_tile = 5,
           .samples = {sync(0, 99, 1), exchange(0, 102, 18), compute(1, "add", 120, 20),
                       sync(1, 140, 60), exchange(1, 200, 10)}},
          // Ties with list 1 for the last arrival of exchange 1; list 1 comes first.
          {.physical_tile = 7, .samples = {exchange(1, 215, 5), compute(1, "tail", 220, 40)}}}};

  // Synchronization 0: 60 (tile 7), 90 (tile 3, counter 4294967290), 99 (tile 5, counter 3).
  const Barrier sync0{.kind = StepKind::Synchronization,
                      .epoch = 0,
                      .phase = 0,
                      .arrival_count = 3,
                      .first_entry_cycles = 60,
                      .last_entry_cycles = 99,
                      .arrival_spread_cycles = 39,
                      .last_arriving_tile = 5,
                      .total_wait_cycles = 39 + 9 + 0,
                      .late_step = std::nullopt};
  // Exchange 0: 100, 100, 102; tile 5 comes from its synchronization, which has no kernel.
  const Barrier exchange0{.kind = StepKind::Exchange,
                          .epoch = 0,
                          .phase = 0,
                          .arrival_count = 3,
                          .first_entry_cycles = 100,
                          .last_entry_cycles = 102,
                          .arrival_spread_cycles = 2,
                          .last_arriving_tile = 5,
                          .total_wait_cycles = 2 + 2 + 0,
                          .late_step = "synchronization"};
  // Synchronization 1: 160, 170, 140; tile 3 comes from a compute step without a kernel.
  const Barrier sync1{.kind = StepKind::Synchronization,
                      .epoch = 0,
                      .phase = 1,
                      .arrival_count = 3,
                      .first_entry_cycles = 140,
                      .last_entry_cycles = 170,
                      .arrival_spread_cycles = 30,
                      .last_arriving_tile = 3,
                      .total_wait_cycles = 10 + 0 + 30,
                      .late_step = "compute"};
  // Exchange 1: 200 (tile 7), 215 (tile 3), 200 (tile 5), 215 (tile 7 again).
  const Barrier exchange1{.kind = StepKind::Exchange,
                          .epoch = 0,
                          .phase = 1,
                          .arrival_count = 4,
                          .first_entry_cycles = 200,
                          .last_entry_cycles = 215,
                          .arrival_spread_cycles = 15,
                          .last_arriving_tile = 3,
                          .total_wait_cycles = 15 + 0 + 15 + 0,
                          .late_step = "synchronization"};

  // Barriers are listed by last entry: 99, 102, 170, 215. Tiles are listed by caused wait, largest
  // first: 3 (70), then 5 (52), then 7 (0). Late steps follow the same rule: compute 40 before
  // synchronization 4 + 30.
  WaitStateReport expected;
  expected.barriers = {sync0, exchange0, sync1, exchange1};
  // Tile 7 counts five arrivals over its two lists. It never arrives last, because the tie at
  // exchange 1 goes to tile 3, so it caused nothing.
  expected.tiles = {
      {.physical_tile = 3,
       .arrivals = 4,
       .wait_cycles = 9 + 2 + 0 + 0,
       .last_arrivals = 2,
       .caused_wait_cycles = 40 + 30},
      {.physical_tile = 5,
       .arrivals = 4,
       .wait_cycles = 0 + 0 + 30 + 15,
       .last_arrivals = 2,
       .caused_wait_cycles = 48 + 4},
      {.physical_tile = 7, .arrivals = 5, .wait_cycles = 39 + 2 + 10 + 15 + 0},
  };
  expected.late_steps = {{.name = "compute", .last_arrivals = 1, .caused_wait_cycles = 40},
                         {.name = "synchronization", .last_arrivals = 2, .caused_wait_cycles = 34}};
  // Phase 0: tile 7 computes 50, tile 3 80, tile 5 nothing. Phase 1: tile 7 30 + 40 over its two
  // lists, tile 3 45, tile 5 20. The whole profile: 120, 125, 20.
  expected.phase_balance = {{.epoch = 0,
                             .phase = 0,
                             .tile_count = 2,
                             .mean_cycles = 65.0,
                             .maximum_cycles = 80,
                             .busiest_tile = 3,
                             .load_balance = 65.0 / 80.0},
                            {.epoch = 0,
                             .phase = 1,
                             .tile_count = 3,
                             .mean_cycles = 45.0,
                             .maximum_cycles = 70,
                             .busiest_tile = 7,
                             .load_balance = 45.0 / 70.0}};
  // Over all phases and lists, tile 7 computes 50 + 30 + 40 = 120, tile 3 computes 80 + 45 = 125
  // and tile 5 computes 20. The mean is therefore 265 / 3, and tile 3 is busiest.
  expected.profile_balance = {.tile_count = 3,
                              .mean_cycles = 265.0 / 3.0,
                              .maximum_cycles = 125,
                              .busiest_tile = 3,
                              .load_balance = 265.0 / 3.0 / 125.0};
  expected.synchronization_barriers = 2;
  expected.exchange_barriers = 2;
  expected.synchronization_wait_cycles = 48 + 40;
  expected.exchange_wait_cycles = 4 + 30;
  // Barrier cycles are the lengths of every barrier sample on every list, whether or not the
  // sample waited.
  expected.synchronization_cycles = 40 + 40 + 10 + 30 + 1 + 60;
  expected.exchange_cycles = 20 + 30 + 25 + 15 + 18 + 10 + 5;

  // Called without a time line, wait_states is expected to use the modular one.
  EXPECT_EQ(wait_states(report), expected);
  // Within one counter period both time lines agree.
  EXPECT_EQ(wait_states(report, TimeLine::Unwrapped), expected);
}

// Only synchronization and exchange samples form barriers and only compute samples feed balance,
// so each report here must equal a default report.
TEST(WaitStates, ProfilesWithoutBarriersOrComputeGiveEmptyListsAndZeroTotals) {
  const WaitStateReport empty;
  EXPECT_EQ(wait_states({}), empty);
  // Two lists of the same tile, both empty.
  EXPECT_EQ(wait_states({.tiles = {{.physical_tile = 1}, {.physical_tile = 1}}}), empty);

  // An idle sample adds to no figure.
  const ProfileReport idle_only{
      .tiles = {{.physical_tile = 2, .samples = {step(ProfileStepKind::Idle, 0, "", 0, 10)}}}};
  EXPECT_EQ(wait_states(idle_only), empty);

  // Compute of zero length: the tiles count, the maximum is 0 and the balance is absent.
  const ProfileReport idle_compute{
      .tiles = {{.physical_tile = 4, .samples = {compute(2, "nop", 0, 0)}},
                {.physical_tile = 1, .samples = {compute(2, "nop", 5, 0)}}}};
  // Both tiles compute 0 cycles and tie for the maximum. Tile 4's list comes first in the walk, so
  // it is the busiest. With a zero maximum no balance ratio is formed.
  const ComputeBalance zero{.epoch = 0,
                            .phase = 2,
                            .tile_count = 2,
                            .mean_cycles = 0.0,
                            .maximum_cycles = 0,
                            .busiest_tile = 4,
                            .load_balance = std::nullopt};
  const WaitStateReport waits = wait_states(idle_compute);
  EXPECT_TRUE(waits.barriers.empty());
  EXPECT_EQ(waits.phase_balance, std::vector{zero});
  // The whole-profile balance has the same figures but is tied to no phase, so its epoch and phase
  // keep their defaults.
  ComputeBalance whole = zero;
  whole.phase = 0;
  EXPECT_EQ(waits.profile_balance, whole);
}

// A sample whose start lies `position` cycles after the origin reading 1000.
CycleSample at(ProfileStepKind kind, std::uint64_t position, std::uint32_t length) {
  // Every sample gets origin reading 1000, epoch 9, phase 3 and kernel k; the caller chooses only
  // kind, position and length.
  const auto start = static_cast<std::uint32_t>(1000 + position);
  auto built = mosa_profile::tests::sample(3, kind, "k", start, start + length);
  built.step.epoch = 9;
  return built;
}

TEST(WaitStates, TheUnwrappedTimeLineKeepsArrivalsOfLaterPeriodsApart) {
  // Tile 0 reaches the synchronization 10 cycles before the third counter period from the
  // origin begins, tile 1 15 cycles after it; the modular time line folds both into the first
  // period, where tile 0 seems to arrive almost a period late.
  const ProfileReport report{
      .clock_hz = 1'000'000'000,
      .tiles = {{.physical_tile = 0,
                 .samples = {at(ProfileStepKind::Compute, 0, 50),
                             at(ProfileStepKind::Compute, 3'000'000'000, 50),
                             at(ProfileStepKind::Idle, 6'000'000'000, 50),
                             at(ProfileStepKind::Synchronization, 2 * kPeriod - 10, 40)}},
                {.physical_tile = 1,
                 .samples = {at(ProfileStepKind::Compute, 5, 50),
                             at(ProfileStepKind::Compute, 3'000'000'005, 50),
                             at(ProfileStepKind::Compute, 6'000'000'005, 50),
                             at(ProfileStepKind::Synchronization, 2 * kPeriod + 15, 15)}}}};

  // Each step between consecutive samples of a list is at most 3000000000, below one period, so
  // the unwrapped line follows the true positions. There tile 1 arrives 25 cycles after tile 0,
  // after a compute step with kernel k.
  const WaitStateReport unwrapped = wait_states(report, TimeLine::Unwrapped);
  ASSERT_EQ(unwrapped.barriers.size(), 1U);
  const Barrier expected{.kind = StepKind::Synchronization,
                         .epoch = 9,
                         .phase = 3,
                         .arrival_count = 2,
                         .first_entry_cycles = 2 * kPeriod - 10,
                         .last_entry_cycles = 2 * kPeriod + 15,
                         .arrival_spread_cycles = 25,
                         .last_arriving_tile = 1,
                         .total_wait_cycles = 25,
                         .late_step = "k"};
  EXPECT_EQ(unwrapped.barriers[0], expected);
  EXPECT_EQ(unwrapped.synchronization_wait_cycles, 25U);

  // On the modular line tile 0 sits at 2^32 - 10 and tile 1 at 15, so tile 0 is last and tile 1
  // waits 2^32 - 25.
  const WaitStateReport modular = wait_states(report);
  ASSERT_EQ(modular.barriers.size(), 1U);
  EXPECT_EQ(modular.barriers[0].last_arriving_tile, 0U);
  EXPECT_EQ(modular.barriers[0].total_wait_cycles, kPeriod - 25);
}

TEST(WaitStates, WaitSumsStopAtTheTopOfTheRange) {
  // Barrier i meets tile 0 at position i * (2^32 - 1), its counter stepping back by one each
  // time, and tile 1 at position i: on the unwrapped time line the waits i * (2^32 - 2) add up
  // past 2^64 - 1.
  constexpr std::uint32_t barriers = 1U << 17;
  // On both lists the first start reads 0, so both tiles enter at position 0.
  ProfileReport report{.tiles = {{.physical_tile = 0}, {.physical_tile = 1}}};
  for (std::uint32_t i = 0; i < barriers; ++i) {
    // Tile 0's reading steps back by one per barrier, a forward counter distance of 2^32 - 1, so
    // barrier i lies at i * (2^32 - 1) on the unwrapped line.
    auto late =
        mosa_profile::tests::sample(0, ProfileStepKind::Synchronization, "", 0U - i, 1U - i);
    // A distinct epoch makes each i a separate synchronization barrier.
    late.step.epoch = i;
    auto early = late;
    early.start_cycle = i;
    early.end_cycle = i + 1;
    report.tiles[0].samples.push_back(std::move(late));
    report.tiles[1].samples.push_back(std::move(early));
  }
  const WaitStateReport waits = wait_states(report, TimeLine::Unwrapped);
  ASSERT_EQ(waits.barriers.size(), barriers);
  // A single barrier's wait still fits: (2^17 - 1) * (2^32 - 2) is below 2^64.
  EXPECT_EQ(waits.barriers.back().total_wait_cycles, (barriers - 1) * (kPeriod - 2));
  // Summing i * (2^32 - 2) over i below 2^17 gives about 2^65, so the total must clamp at
  // UINT64_MAX instead of wrapping.
  EXPECT_EQ(waits.synchronization_wait_cycles, UINT64_MAX);
  ASSERT_EQ(waits.tiles.size(), 2U);
  EXPECT_EQ(waits.tiles[0].physical_tile, 0U);
  // Tile 0 arrives last at every barrier, and at barrier 0 the tie goes to its earlier list. It
  // therefore carries the whole clamped sum and sorts first.
  EXPECT_EQ(waits.tiles[0].caused_wait_cycles, UINT64_MAX);
  EXPECT_EQ(waits.tiles[1].wait_cycles, UINT64_MAX);
  ASSERT_EQ(waits.late_steps.size(), 1U);
  // Barrier 0 has no step before it; every other barrier is credited to synchronization, the only
  // late step.
  EXPECT_EQ(waits.late_steps[0].caused_wait_cycles, UINT64_MAX);
}

// ---- The definitions, written out: every sample placed, everything sorted, ordered maps. ----

std::uint64_t counter_distance(std::uint32_t from, std::uint32_t to) {
  // The forward distance from one reading to another, in 0 to 2^32 - 1: from 4294967290 to 3 it is
  // 9.
  return (std::uint64_t{to} + kPeriod - from) % kPeriod;
}

// One sample with its list predecessor, owning tile and position. The pointers refer into the
// report, which must outlive the vector.
struct PlacedSample {
  const CycleSample* sample;
  const CycleSample* before;  // the previous sample of its list, if any
  std::uint32_t tile;
  // The position in cycles from the origin reading on the chosen time line.
  std::uint64_t entry;
};

// Every sample of the profile in walk order with its position.
std::vector<PlacedSample> placed(const ProfileReport& report, TimeLine time_line) {
  // The reading taken as position 0, shared by every list.
  const std::uint32_t origin = mosa_profile::cycle_origin(report);
  std::vector<PlacedSample> all;
  for (const auto& tile : report.tiles) {
    for (std::size_t i = 0; i < tile.samples.size(); ++i) {
      const CycleSample& s = tile.samples[i];
      // Modular placement is the forward distance from the origin, which always stays below one
      // period.
      std::uint64_t entry = counter_distance(origin, s.start_cycle);
      if (time_line == TimeLine::Unwrapped && i > 0) {
        // Unwrapped placement chains each later sample off the previous sample of the same list.
        // That sample is all.back(), because a list's samples are pushed one after another. The
        // first sample of a list is still placed modularly.
        entry = all.back().entry + counter_distance(tile.samples[i - 1].start_cycle, s.start_cycle);
      }
      // The predecessor is null only for a list's first sample.
      all.push_back({&s, i == 0 ? nullptr : &tile.samples[i - 1], tile.physical_tile, entry});
    }
  }
  return all;
}

// The forward distance copes with an end reading past the wrap; an end equal to the start gives 0.
std::uint64_t length(const CycleSample& s) {
  return counter_distance(s.start_cycle, s.end_cycle);
}

// Sums, maximum and mean over the tiles that computed, with load_balance = mean / maximum. For
// phase 1 of the hand-worked test, 70, 45 and 20 give a mean of 45, a maximum of 70 and 45 / 70.
// An empty map leaves every figure at its default.
ComputeBalance balance_of(const std::map<std::uint32_t, std::uint64_t>& cycles,
                          const std::map<std::uint32_t, std::size_t>& walk_rank) {
  ComputeBalance b;
  b.tile_count = cycles.size();
  if (cycles.empty()) return b;
  std::uint64_t sum = 0;
  for (const auto& [tile, c] : cycles) {
    sum += c;
    b.maximum_cycles = std::max(b.maximum_cycles, c);
  }
  // The tiles tied at the maximum are keyed by the index of their first list, so the earliest in
  // the walk wins.
  std::vector<std::pair<std::size_t, std::uint32_t>> holders;  // (walk rank, tile)
  for (const auto& [tile, c] : cycles) {
    if (c == b.maximum_cycles) holders.emplace_back(walk_rank.at(tile), tile);
  }
  std::sort(holders.begin(), holders.end());
  // The list is never empty, since at least one tile holds the maximum.
  b.busiest_tile = holders.front().second;
  b.mean_cycles = static_cast<double>(sum) / static_cast<double>(b.tile_count);
  // A zero maximum leaves the ratio absent instead of dividing by zero.
  if (b.maximum_cycles > 0) b.load_balance = b.mean_cycles / static_cast<double>(b.maximum_cycles);
  return b;
}

WaitStateReport oracle(const ProfileReport& report, TimeLine time_line) {
  const std::vector<PlacedSample> samples = placed(report, time_line);
  // emplace keeps the first index when a physical tile has several lists.
  std::map<std::uint32_t, std::size_t> walk_rank;  // a tile's first list
  for (std::size_t l = 0; l < report.tiles.size(); ++l) {
    walk_rank.emplace(report.tiles[l].physical_tile, l);
  }

  WaitStateReport r;
  // Barriers: (kind, epoch, phase) -> arrivals in walk order.
  std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::vector<PlacedSample>> groups;
  // Compute cycles per (epoch, phase), then per physical tile, so lists of the same tile add
  // together.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::map<std::uint32_t, std::uint64_t>> compute;
  std::map<std::uint32_t, std::uint64_t> profile_compute;
  for (const PlacedSample& p : samples) {
    const auto& st = p.sample->step;
    if (st.kind == ProfileStepKind::Compute) {
      compute[{st.epoch, st.phase}][p.tile] += length(*p.sample);
      profile_compute[p.tile] += length(*p.sample);
    }
    // Barrier cycles count every sample's length, whether or not it waited.
    if (st.kind == ProfileStepKind::Exchange) r.exchange_cycles += length(*p.sample);
    if (st.kind == ProfileStepKind::Synchronization) r.synchronization_cycles += length(*p.sample);
    if (st.kind == ProfileStepKind::Exchange || st.kind == ProfileStepKind::Synchronization) {
      groups[{st.kind == ProfileStepKind::Exchange ? 0 : 1, st.epoch, st.phase}].push_back(p);
    }
  }

  std::map<std::uint32_t, TileWaits> tiles;
  std::map<std::string, LateStep> late;
  for (const auto& [key, arrivals] : groups) {
    const auto& [kind, epoch, phase] = key;
    std::vector<std::uint64_t> entries;
    for (const auto& a : arrivals) entries.push_back(a.entry);
    // A sorted copy used only to find the first and last entries; the arrivals stay in walk order.
    std::sort(entries.begin(), entries.end());
    Barrier b{.kind = kind == 0 ? StepKind::Exchange : StepKind::Synchronization,
              .epoch = epoch,
              .phase = phase,
              .arrival_count = arrivals.size(),
              .first_entry_cycles = entries.front(),
              .last_entry_cycles = entries.back(),
              .arrival_spread_cycles = entries.back() - entries.front()};
    // The last arrival is the first sample in walk order at the latest entry, so equal entries go
    // to the earlier list.
    const PlacedSample& last = *std::find_if(
        arrivals.begin(), arrivals.end(), [&](const auto& a) { return a.entry == entries.back(); });
    b.last_arriving_tile = last.tile;
    // Each arrival waits from its entry to the last entry; the last arrival adds 0 but still
    // counts as an arrival.
    for (const auto& a : arrivals) {
      b.total_wait_cycles += entries.back() - a.entry;
      TileWaits& t = tiles[a.tile];
      t.physical_tile = a.tile;
      ++t.arrivals;
      t.wait_cycles += entries.back() - a.entry;
    }
    // The last arriving tile is charged the barrier's whole wait.
    ++tiles[last.tile].last_arrivals;
    tiles[last.tile].caused_wait_cycles += b.total_wait_cycles;
    // A barrier sample that opens its list has no step before it, so the barrier gets no late step
    // and no LateStep entry counts it.
    if (last.before != nullptr) {
      // The step is named by its kernel, or by its kind when the kernel is empty.
      b.late_step = last.before->step.kernel.empty()
                        ? std::string(mosa_profile::kind_name(*last.before))
                        : last.before->step.kernel;
      LateStep& s = late[*b.late_step];
      s.name = *b.late_step;
      ++s.last_arrivals;
      s.caused_wait_cycles += b.total_wait_cycles;
    }
    if (kind == 0) {
      ++r.exchange_barriers;
      r.exchange_wait_cycles += b.total_wait_cycles;
    } else {
      ++r.synchronization_barriers;
      r.synchronization_wait_cycles += b.total_wait_cycles;
    }
    r.barriers.push_back(b);
  }
  // Barriers are ordered by last entry, then exchange before synchronization, then epoch and
  // phase.
  std::sort(r.barriers.begin(), r.barriers.end(), [](const Barrier& x, const Barrier& y) {
    const auto key = [](const Barrier& b) {
      return std::tuple(b.last_entry_cycles, b.kind == StepKind::Exchange ? 0 : 1, b.epoch,
                        b.phase);
    };
    return key(x) < key(y);
  });
  for (const auto& [tile, t] : tiles) r.tiles.push_back(t);
  // Subtracting from UINT64_MAX reverses the order, so the largest caused wait comes first; equal
  // waits are ordered by physical tile.
  std::sort(r.tiles.begin(), r.tiles.end(), [](const TileWaits& x, const TileWaits& y) {
    return std::tuple(UINT64_MAX - x.caused_wait_cycles, x.physical_tile) <
           std::tuple(UINT64_MAX - y.caused_wait_cycles, y.physical_tile);
  });
  for (const auto& [name, s] : late) r.late_steps.push_back(s);
  // The same descending order by caused wait, with equal waits ordered by name.
  std::sort(r.late_steps.begin(), r.late_steps.end(), [](const LateStep& x, const LateStep& y) {
    return std::tuple(UINT64_MAX - x.caused_wait_cycles, x.name) <
           std::tuple(UINT64_MAX - y.caused_wait_cycles, y.name);
  });
  // The ordered map yields the phase balances by epoch, then phase.
  for (const auto& [key, cycles] : compute) {
    ComputeBalance b = balance_of(cycles, walk_rank);
    std::tie(b.epoch, b.phase) = key;
    r.phase_balance.push_back(b);
  }
  // The whole-profile balance covers each tile's compute over every phase; its epoch and phase
  // keep their defaults.
  r.profile_balance = balance_of(profile_compute, walk_rank);
  return r;
}

// Uniform over the closed range from low to high.
std::uint32_t draw(std::mt19937_64& rng, std::uint32_t low, std::uint32_t high) {
  return std::uniform_int_distribution<std::uint32_t>{low, high}(rng);
}

// Up to six tile lists over physical tiles 0 to 3 (so numbers repeat), samples of every kind
// with few kernels (some empty), epochs and phases; starts mostly close together, so that equal
// entries are frequent, and now and then anywhere on the counter, so that counters wrap and
// unwrapped profiles span several periods.
ProfileReport random_profile(std::mt19937_64& rng) {
  // An empty kernel falls back to the kind name; b and B are distinct names that differ only in
  // case.
  static const char* const kernels[] = {"", "a", "b", "B"};
  // Half of the profiles start within 300 of the counter's top, so their readings wrap at once;
  // the rest start anywhere.
  const std::uint32_t base =
      draw(rng, 0, 1) == 0 ? UINT32_MAX - draw(rng, 0, 300) : draw(rng, 0, UINT32_MAX);
  ProfileReport report;
  // Drawing zero lists gives an empty report.
  const std::uint32_t lists = draw(rng, 0, 6);
  for (std::uint32_t l = 0; l < lists; ++l) {
    // There are only four physical tile numbers, so several lists often share a tile.
    TileProfile tile{.physical_tile = draw(rng, 0, 3)};
    std::uint32_t start = base + draw(rng, 0, 30);
    const std::uint32_t samples = draw(rng, 0, 10);
    for (std::uint32_t s = 0; s < samples; ++s) {
      // Uses the first four enumerator values of ProfileStepKind.
      const auto kind = static_cast<ProfileStepKind>(draw(rng, 0, 3));
      // One length in ten lies anywhere on the counter, up to nearly a full period.
      const std::uint32_t length =
          draw(rng, 0, 9) == 0 ? draw(rng, 0, UINT32_MAX) : draw(rng, 0, 30);
      // Phases 0 to 2 and epochs 0 or 1 keep the barrier keys few, so lists often meet at the same
      // barrier.
      auto built = mosa_profile::tests::sample(draw(rng, 0, 2), kind, kernels[draw(rng, 0, 3)],
                                               start, start + length);
      built.step.epoch = draw(rng, 0, 1);
      tile.samples.push_back(std::move(built));
      // One step in thirteen jumps to any reading. Otherwise the start advances by at most 20,
      // wrapping in 32 bits.
      start = draw(rng, 0, 12) == 0 ? draw(rng, 0, UINT32_MAX) : start + draw(rng, 0, 20);
    }
    report.tiles.push_back(std::move(tile));
  }
  return report;
}

// ASSERT stops at the first mismatch. The default time line must equal the explicit modular one,
// and both time lines are checked against the oracle.
TEST(WaitStates, MatchesTheDefinitionOnRandomProfiles) {
  std::mt19937_64 rng{0x7761697473};
  for (int n = 0; n < 3000; ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const ProfileReport report = random_profile(rng);
    const WaitStateReport modular = wait_states(report);
    ASSERT_EQ(modular, oracle(report, TimeLine::Modular));
    ASSERT_EQ(wait_states(report, TimeLine::Modular), modular);
    ASSERT_EQ(wait_states(report, TimeLine::Unwrapped), oracle(report, TimeLine::Unwrapped));
  }
}

}  // namespace
