// wait_states over a decoded profile, on both time lines. Each report is checked against its
// orders and invariants, and against counts and sums taken here: arrivals per barrier kind, the
// lengths of the barrier samples, the tiles with Compute samples, and the waiting that the
// barriers, the tiles and the late steps must each add up to.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/wait_states.hpp>

#include "byte_reader.hpp"
#include "invariant.hpp"
#include "record_decoder.hpp"

namespace {

using mosa_fuzz::require;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_profile::Barrier;
using mosa_profile::ComputeBalance;
using mosa_profile::StepKind;
using mosa_profile::WaitStateReport;

// Counts and sums of the profile that a report must agree with.
struct Expected {
  std::size_t synchronization_arrivals = 0;
  std::size_t exchange_arrivals = 0;
  std::uint64_t synchronization_cycles = 0;
  std::uint64_t exchange_cycles = 0;
  std::set<std::uint32_t> arriving_tiles;
  std::set<std::uint32_t> computing_tiles;
};

// Builds the reference tallies in one pass over every sample of every tile. An Idle sample adds
// nothing, and a tile enters each set once however many of its samples qualify.
Expected expected_of(const ProfileReport& profile) {
  Expected expected;
  for (const auto& tile : profile.tiles) {
    for (const auto& sample : tile.samples) {
      switch (sample.step.kind) {
        case ProfileStepKind::Synchronization:
          ++expected.synchronization_arrivals;
          // duration is the length modulo 2^32, so a sample from 4294967290 to 10 adds 16; the
          // sums are kept in 64 bits so that many such lengths can add up without wrapping.
          expected.synchronization_cycles += mosa_profile::duration(sample);
          expected.arriving_tiles.insert(tile.physical_tile);
          break;
        case ProfileStepKind::Exchange:
          ++expected.exchange_arrivals;
          expected.exchange_cycles += mosa_profile::duration(sample);
          expected.arriving_tiles.insert(tile.physical_tile);
          break;
        case ProfileStepKind::Compute:
          expected.computing_tiles.insert(tile.physical_tile);
          break;
        case ProfileStepKind::Idle:
          break;
      }
    }
  }
  return expected;
}

// Checks each barrier on its own, then checks their tallies by kind against the report's totals
// and the profile's counts. In the arrays, index 0 holds Exchange and index 1 holds
// Synchronization.
void check_barriers(const WaitStateReport& report, const Expected& expected,
                    mosa_profile::TimeLine time_line) {
  std::size_t arrivals[2] = {0, 0};
  std::size_t barriers[2] = {0, 0};
  std::uint64_t waits[2] = {0, 0};
  // emplace reports false for a (kind, epoch, phase) already seen, which is how a repeated barrier
  // is caught.
  std::set<std::tuple<StepKind, std::uint32_t, std::uint32_t>> keys;
  for (std::size_t i = 0; i < report.barriers.size(); ++i) {
    const Barrier& b = report.barriers[i];
    require(b.kind == StepKind::Exchange || b.kind == StepKind::Synchronization,
            "a barrier is of kind Exchange or Synchronization");
    require(keys.emplace(b.kind, b.epoch, b.phase).second, "one barrier per (kind, epoch, phase)");
    require(b.arrival_count > 0, "a barrier has an arrival");
    require(b.first_entry_cycles <= b.last_entry_cycles &&
                b.arrival_spread_cycles == b.last_entry_cycles - b.first_entry_cycles,
            "spread = last entry - first entry >= 0");
    // At most arrival_count - 1 arrivals can wait, and none can wait longer than the spread.
    // Example: 3 arrivals with entries at 5, 8 and 15 give a spread of 10, so the total wait may
    // be at most 20.
    require(b.total_wait_cycles <= (b.arrival_count - 1) * b.arrival_spread_cycles,
            "no arrival waits longer than the spread, the last one not at all");
    require(b.arrival_count > 1 || b.total_wait_cycles == 0, "a lone arrival waits for nobody");
    // On the modular time line an entry is a raw 32-bit reading, so the last entry must be at most
    // 4294967295; the unwrapped line has no such bound.
    require(time_line == mosa_profile::TimeLine::Unwrapped ||
                b.last_entry_cycles < (std::uint64_t{1} << 32),
            "modular entries lie within one counter period");
    require(!b.late_step || !b.late_step->empty(), "a late step has a name");
    require(expected.arriving_tiles.count(b.last_arriving_tile) == 1,
            "the last arriver is a tile with barrier samples");
    if (i > 0) {
      const Barrier& a = report.barriers[i - 1];
      // std::tie compares the four fields in order. The strict < also fails on equal last entries
      // with an equal key, a case the key set already rejects.
      require(std::tie(a.last_entry_cycles, a.kind, a.epoch, a.phase) <
                  std::tie(b.last_entry_cycles, b.kind, b.epoch, b.phase),
              "barriers ordered by (last entry, kind, epoch, phase)");
    }
    const std::size_t k = b.kind == StepKind::Exchange ? 0 : 1;
    arrivals[k] += b.arrival_count;
    ++barriers[k];
    waits[k] += b.total_wait_cycles;
  }
  // Each Exchange or Synchronization sample counts as one arrival at exactly one barrier, so the
  // summed arrival counts must match the sample counts of expected_of.
  require(
      arrivals[0] == expected.exchange_arrivals && arrivals[1] == expected.synchronization_arrivals,
      "every barrier sample is one arrival");
  require(barriers[0] == report.exchange_barriers && barriers[1] == report.synchronization_barriers,
          "barrier counts by kind");
  require(waits[0] == report.exchange_wait_cycles && waits[1] == report.synchronization_wait_cycles,
          "wait totals by kind");
  require(report.exchange_cycles == expected.exchange_cycles &&
              report.synchronization_cycles == expected.synchronization_cycles,
          "barrier cycles are the lengths of the barrier samples");
}

// Checks the charging of waits. The barriers give two totals: the wait of all barriers, and the
// wait of only those barriers that name a late step. The per-tile entries must then add up to the
// first total, and the per-late-step entries to the second.
void check_charges(const WaitStateReport& report, const Expected& expected) {
  std::uint64_t total_wait = 0;
  std::size_t with_late_step = 0;
  std::uint64_t late_step_wait = 0;
  for (const Barrier& b : report.barriers) {
    total_wait += b.total_wait_cycles;
    if (b.late_step) {
      ++with_late_step;
      late_step_wait += b.total_wait_cycles;
    }
  }

  std::set<std::uint32_t> tiles;
  std::size_t arrivals = 0;
  std::size_t last_arrivals = 0;
  std::uint64_t waited = 0;
  std::uint64_t caused = 0;
  for (std::size_t i = 0; i < report.tiles.size(); ++i) {
    const auto& t = report.tiles[i];
    require(tiles.insert(t.physical_tile).second, "one entry per physical tile");
    // last_arrivals counts the barriers this tile reached last, so it can never exceed its
    // arrivals.
    require(t.arrivals > 0 && t.last_arrivals <= t.arrivals, "a tile arrived, last at most always");
    arrivals += t.arrivals;
    last_arrivals += t.last_arrivals;
    waited += t.wait_cycles;
    caused += t.caused_wait_cycles;
    if (i > 0) {
      const auto& s = report.tiles[i - 1];
      // Tiles must be ordered by caused wait descending, with ties going to the lower tile number
      // first. The strict comparison also rules out two adjacent entries being equal.
      require(
          s.caused_wait_cycles > t.caused_wait_cycles ||
              (s.caused_wait_cycles == t.caused_wait_cycles && s.physical_tile < t.physical_tile),
          "tiles ordered by caused wait descending, then number");
    }
  }
  require(tiles == expected.arriving_tiles, "the tiles are those with barrier samples");
  require(arrivals == expected.exchange_arrivals + expected.synchronization_arrivals,
          "tile arrivals add up");
  // Each barrier has exactly one last arriver, so the tiles' last arrivals must add up to the
  // number of barriers.
  require(last_arrivals == report.barriers.size(), "each barrier has one last arriver");
  // Each barrier's wait is counted twice: once among the tiles that waited, and once against its
  // last arriver. Example: a barrier with a total wait of 20 adds 20 to waited and 20 to caused.
  require(waited == total_wait && caused == total_wait,
          "the tiles wait and cause what the barriers wait");

  std::size_t late_last_arrivals = 0;
  std::uint64_t late_caused = 0;
  for (std::size_t i = 0; i < report.late_steps.size(); ++i) {
    const auto& s = report.late_steps[i];
    require(s.last_arrivals > 0, "a late step made a barrier late");
    late_last_arrivals += s.last_arrivals;
    late_caused += s.caused_wait_cycles;
    if (i > 0) {
      const auto& r = report.late_steps[i - 1];
      require(r.caused_wait_cycles > s.caused_wait_cycles ||
                  (r.caused_wait_cycles == s.caused_wait_cycles && r.name < s.name),
              "late steps ordered by caused wait descending, then name, each once");
    }
  }
  // Only barriers that name a late step are charged to late steps, so these totals are compared
  // with with_late_step and late_step_wait, not with every barrier.
  require(late_last_arrivals == with_late_step && late_caused == late_step_wait,
          "late steps charge the barriers that have one");
}

// Checks the rules for a balance taken over at least one tile. load_balance must be present
// exactly when the maximum is positive, and then lie in (0, 1].
void check_balance(const ComputeBalance& b) {
  require(b.tile_count > 0 && b.busiest_tile.has_value(), "a balance over some tile has a busiest");
  require(b.mean_cycles >= 0.0 && b.mean_cycles <= static_cast<double>(b.maximum_cycles),
          "0 <= mean <= maximum");
  require(b.load_balance.has_value() == (b.maximum_cycles > 0), "balance present with a maximum");
  require(!b.load_balance || (*b.load_balance > 0.0 && *b.load_balance <= 1.0),
          "0 < load balance <= 1");
}

// Each per-phase balance must be valid, name a busiest tile that has Compute samples, and come in
// strictly ascending (epoch, phase) order. The whole-profile balance uses epoch 0 and phase 0, and
// counts each computing tile once.
void check_balances(const WaitStateReport& report, const Expected& expected) {
  for (std::size_t i = 0; i < report.phase_balance.size(); ++i) {
    const ComputeBalance& b = report.phase_balance[i];
    check_balance(b);
    require(expected.computing_tiles.count(*b.busiest_tile) == 1, "the busiest tile computes");
    // A phase can only count tiles that compute somewhere, so its count can never exceed the
    // profile's computing tiles.
    require(b.tile_count <= expected.computing_tiles.size(), "a phase has at most every tile");
    if (i > 0) {
      const ComputeBalance& a = report.phase_balance[i - 1];
      require(std::tie(a.epoch, a.phase) < std::tie(b.epoch, b.phase),
              "phases ordered by (epoch, phase), each once");
    }
  }
  const ComputeBalance& whole = report.profile_balance;
  require(whole.epoch == 0 && whole.phase == 0, "the profile balance has epoch and phase 0");
  require(whole.tile_count == expected.computing_tiles.size(),
          "the profile balance counts every computing tile once");
  require(report.phase_balance.empty() == expected.computing_tiles.empty(),
          "phases with compute exactly when the profile computes");
  // With no computing tile, the whole-profile balance must equal a default-constructed
  // ComputeBalance rather than pass check_balance, which requires a tile.
  if (whole.tile_count == 0) {
    require(whole == ComputeBalance{}, "no compute: every figure 0, busiest and balance absent");
  } else {
    check_balance(whole);
  }
}

// Computes the reference tallies once and shares them among the three checks. The time line is
// used only by the bound on modular entries.
void check(const ProfileReport& profile, const WaitStateReport& report,
           mosa_profile::TimeLine time_line) {
  const Expected expected = expected_of(profile);
  check_barriers(report, expected, time_line);
  check_charges(report, expected);
  check_balances(report, expected);
}

}  // namespace

// Decodes one profile from the fuzz input and checks wait_states on both time lines; a violated
// rule is reported through require, and the return value is always 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosa_fuzz::ByteReader reader(std::span(data, size));
  const ProfileReport profile = mosa_fuzz::profile(reader);
  const WaitStateReport modular = mosa_profile::wait_states(profile);
  check(profile, modular, mosa_profile::TimeLine::Modular);
  // The report from the default call must equal the report requested explicitly for the modular
  // time line.
  require(mosa_profile::wait_states(profile, mosa_profile::TimeLine::Modular) == modular,
          "the default is the modular time line");
  check(profile, mosa_profile::wait_states(profile, mosa_profile::TimeLine::Unwrapped),
        mosa_profile::TimeLine::Unwrapped);
  return 0;
}
