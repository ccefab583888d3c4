// exchange_boundaries and exchange_activity_summary over a decoded profile, on both time lines.
// The boundaries are checked against their invariants and against a regrouping of the exchange
// samples from the definition; the summary against counts taken here, the role accounting of each
// described sample on its own, and sums over the boundaries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "byte_reader.hpp"
#include "invariant.hpp"
#include "record_decoder.hpp"

namespace {

using mosa_fuzz::require;
using mosa_package::ProfileExchangeActivityKind;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;
using mosa_profile::ExchangeActivitySummary;
using mosa_profile::ExchangeBoundary;
using mosa_profile::TimeLine;

// Regroups the exchange samples by (epoch, phase): entry and exit on the time line from the
// origin, the first tile in profile order keeping the latest entry on a tie. On the unwrapped
// time line a sample lies the counter distance from its tile's previous sample further on.
std::map<std::pair<std::uint32_t, std::uint32_t>, ExchangeBoundary> regrouped(
    const ProfileReport& profile, TimeLine time_line) {
  // Positions measured from `origin` as a 32-bit counter distance always fit below 2^32.
  const std::uint32_t origin = mosa_profile::cycle_origin(profile);
  std::map<std::pair<std::uint32_t, std::uint32_t>, ExchangeBoundary> groups;
  for (const auto& tile : profile.tiles) {
    // Each tile restarts its running position.
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < tile.samples.size(); ++i) {
      const auto& sample = tile.samples[i];
      // On the unwrapped line, each sample's position is the previous position plus the 32-bit
      // difference of the start counters. A tile's positions therefore keep growing past each
      // wrap; for example, a start of 6 after 4294967290 adds 12. Non-exchange samples also
      // advance the position, because it is updated before the kind filter.
      position = time_line == TimeLine::Unwrapped && i > 0
                     ? position + static_cast<std::uint32_t>(sample.start_cycle -
                                                             tile.samples[i - 1].start_cycle)
                     : static_cast<std::uint32_t>(sample.start_cycle - origin);
      if (sample.step.kind != ProfileStepKind::Exchange) continue;
      const std::uint64_t entry = position;
      // The length is taken modulo 2^32, so a sample whose end counter is below its start still
      // gets its true positive length.
      const std::uint64_t exit =
          entry + static_cast<std::uint32_t>(sample.end_cycle - sample.start_cycle);
      const auto key = std::pair(sample.step.epoch, sample.step.phase);
      // On first sight, try_emplace inserts a default boundary, which is then filled from this
      // sample. That makes the min and max updates below no-ops for the first sample.
      auto [found, inserted] = groups.try_emplace(key);
      ExchangeBoundary& group = found->second;
      if (inserted) {
        group = {.epoch = key.first,
                 .phase = key.second,
                 .first_entry = entry,
                 .last_entry = entry,
                 .last_exit = exit,
                 .last_arriving_tile = tile.physical_tile};
      }
      group.first_entry = std::min(group.first_entry, entry);
      // The strict comparison keeps the first tile in profile order when two tiles share the
      // latest entry.
      if (entry > group.last_entry) {
        group.last_entry = entry;
        group.last_arriving_tile = tile.physical_tile;
      }
      group.last_exit = std::max(group.last_exit, exit);
      // A zero exchange_event_cycles means no scheduled length. The group keeps the largest
      // non-zero one.
      if (sample.step.exchange_event_cycles != 0) {
        group.scheduled_event_cycles = std::max<std::uint64_t>(
            group.scheduled_event_cycles.value_or(0), sample.step.exchange_event_cycles);
      }
    }
  }
  // The derived fields are set only once every sample is in. By construction, spread plus the time
  // after the last arrival equals last_exit - first_entry.
  for (auto& [key, group] : groups) {
    group.arrival_spread_cycles = group.last_entry - group.first_entry;
    group.after_last_arrival_cycles = group.last_exit - group.last_entry;
  }
  return groups;
}

void check_boundaries(const ProfileReport& profile, const std::vector<ExchangeBoundary>& boundaries,
                      TimeLine time_line) {
  // A tile list of at most sixteen samples reaches at most sixteen periods on the unwrapped line.
  constexpr std::uint64_t period = std::uint64_t{1} << 32;
  // On the modular line, an entry below 2^32 plus a length below 2^32 cannot exceed 2 * (2^32 - 1)
  // = 2^33 - 2.
  const std::uint64_t latest_exit = time_line == TimeLine::Modular ? 2 * period - 2 : 17 * period;
  const auto expected = regrouped(profile, time_line);
  // Equal counts, unique keys and a match for every boundary together mean the two sets of
  // boundaries are the same.
  require(boundaries.size() == expected.size(), "one boundary per (epoch, phase)");
  std::set<std::pair<std::uint32_t, std::uint32_t>> keys;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const ExchangeBoundary& b = boundaries[i];
    require(keys.insert({b.epoch, b.phase}).second, "(epoch, phase) unique");
    require(
        b.first_entry <= b.last_entry && b.last_entry <= b.last_exit && b.last_exit <= latest_exit,
        "first_entry <= last_entry <= last_exit, within the time line's reach");
    require(b.arrival_spread_cycles + b.after_last_arrival_cycles == b.last_exit - b.first_entry,
            "spread + after last arrival = last_exit - first_entry");
    require(!b.scheduled_event_cycles ||
                (*b.scheduled_event_cycles > 0 && *b.scheduled_event_cycles <= UINT32_MAX),
            "scheduled length present only when non-zero");
    if (i > 0) {
      const ExchangeBoundary& a = boundaries[i - 1];
      // Strict ordering of the (last_exit, epoch, phase) tuples also rules out two neighbours with
      // the same key.
      require(std::tie(a.last_exit, a.epoch, a.phase) < std::tie(b.last_exit, b.epoch, b.phase),
              "ordered by (last_exit, epoch, phase)");
    }
    const auto found = expected.find({b.epoch, b.phase});
    // Comparing whole boundaries also checks last_arriving_tile, which covers the tie rule used in
    // the regrouping.
    require(found != expected.end() && found->second == b, "boundary equals the regrouping");
  }
}

// The per-sample counts and role sums do not depend on the time line; only the sums over the
// boundaries do.
void check_summary(const ProfileReport& profile, const std::vector<ExchangeBoundary>& boundaries,
                   const ExchangeActivitySummary& summary) {
  ExchangeActivitySummary expected;
  std::uint64_t windows = 0;
  for (const auto& tile : profile.tiles) {
    for (const auto& sample : tile.samples) {
      const auto& step = sample.step;
      if (step.kind != ProfileStepKind::Exchange) continue;
      ++expected.exchange_samples;
      // A sample without a scheduled length or without activities counts as an exchange sample.
      // Its window and roles are not accounted.
      if (step.exchange_event_cycles == 0 || step.exchange_activities.empty()) continue;
      ++expected.described_samples;
      windows += step.exchange_event_cycles;
      for (const auto& activity : step.exchange_activities) {
        expected.send_intervals += activity.kind == ProfileExchangeActivityKind::Send ? 1 : 0;
        expected.receive_intervals += activity.kind == ProfileExchangeActivityKind::Receive ? 1 : 0;
        expected.partner_busy_intervals +=
            activity.kind == ProfileExchangeActivityKind::PartnerBusy ? 1 : 0;
      }
      const auto roles =
          mosa_profile::exchange_role_cycles(step.exchange_activities, step.exchange_event_cycles);
      expected.estimated_send_work_cycles += roles.send;
      expected.estimated_receive_work_cycles += roles.receive;
      expected.estimated_simultaneous_work_cycles += roles.simultaneous;
      expected.estimated_partner_busy_work_cycles += roles.partner_busy;
      expected.estimated_idle_work_cycles += roles.idle;
    }
  }
  // Only boundaries with a scheduled length contribute. Phase boundary cycles are the excess of
  // measured over scheduled, floored at 0: 50 measured against 40 scheduled gives 10, and 30
  // against 40 gives 0.
  for (const ExchangeBoundary& b : boundaries) {
    if (!b.scheduled_event_cycles) continue;
    expected.measured_phase_cycles += b.after_last_arrival_cycles;
    expected.scheduled_event_cycles += *b.scheduled_event_cycles;
    expected.arrival_wait_cycles += b.arrival_spread_cycles;
    expected.phase_boundary_cycles += b.after_last_arrival_cycles > *b.scheduled_event_cycles
                                          ? b.after_last_arrival_cycles - *b.scheduled_event_cycles
                                          : 0;
  }
  require(summary == expected, "summary equals the per-sample and per-boundary sums");

  // These are the cycles that send or receive, counted by inclusion–exclusion over the
  // simultaneous cycles.
  const std::uint64_t send_or_receive = summary.estimated_send_work_cycles +
                                        summary.estimated_receive_work_cycles -
                                        summary.estimated_simultaneous_work_cycles;
  require(summary.estimated_simultaneous_work_cycles <=
              std::min(summary.estimated_send_work_cycles, summary.estimated_receive_work_cycles),
          "simultaneous <= min(send, receive)");
  // Each described window cycle is idle, send-or-receive, partner-busy, or both of the last two.
  // The window total therefore lies between idle plus the larger active count and idle plus both
  // active counts.
  require(summary.estimated_idle_work_cycles +
                      std::max(send_or_receive, summary.estimated_partner_busy_work_cycles) <=
                  windows &&
              windows <= summary.estimated_idle_work_cycles + send_or_receive +
                             summary.estimated_partner_busy_work_cycles,
          "idle + active cycles add up to the described windows");
  // This is measured - scheduled <= phase_boundary written as a sum, so the unsigned subtraction
  // cannot underflow.
  require(summary.phase_boundary_cycles + summary.scheduled_event_cycles >=
              summary.measured_phase_cycles,
          "phase_boundary_cycles >= measured - scheduled");
}

}  // namespace

// Decodes one profile from the fuzzer bytes. The default calls are checked against the modular
// time line, and the explicit Unwrapped calls against the unwrapped line. Each time line's summary
// is checked against that line's boundaries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosa_fuzz::ByteReader reader(std::span(data, size));
  const ProfileReport profile = mosa_fuzz::profile(reader);
  const std::vector<ExchangeBoundary> boundaries = mosa_profile::exchange_boundaries(profile);
  check_boundaries(profile, boundaries, TimeLine::Modular);
  check_summary(profile, boundaries, mosa_profile::exchange_activity_summary(profile));
  const std::vector<ExchangeBoundary> unwrapped =
      mosa_profile::exchange_boundaries(profile, TimeLine::Unwrapped);
  check_boundaries(profile, unwrapped, TimeLine::Unwrapped);
  check_summary(profile, unwrapped,
                mosa_profile::exchange_activity_summary(profile, TimeLine::Unwrapped));
  return 0;
}
