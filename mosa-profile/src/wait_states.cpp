#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_origin.hpp>
#include <mosa_profile/wait_states.hpp>

#include "analysis_columns.hpp"
#include "column_walk.hpp"
#include "saturating.hpp"

namespace mosa_profile {
namespace {

using mosa_package::ProfileColumns;
using mosa_package::ProfileReport;
using mosa_package::ProfileStepKind;

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Physical tiles numbered densely in walk order (the first list with a number gives its place),
// and the tile lists in the order the walk visits them: the lists of one physical tile one after
// another, tiles in walk order, lists of one tile in list order. Visiting a tile's lists together
// lets each compute balance close one tile before the next begins.
struct TileOrder {
  std::vector<std::size_t> tile_of_list;  // dense tile of each list
  std::vector<std::uint32_t> physical;    // physical_tile of each dense tile
  std::vector<std::size_t> visits;        // list indices in visiting order
};

TileOrder tile_order(const ProfileColumns& columns) {
  TileOrder order;
  order.tile_of_list.reserve(columns.tile_physical.size());
  std::unordered_map<std::uint32_t, std::size_t> dense;
  for (const std::uint32_t physical : columns.tile_physical) {
    const auto [found, inserted] = dense.try_emplace(physical, order.physical.size());
    if (inserted) order.physical.push_back(physical);
    order.tile_of_list.push_back(found->second);
  }
  order.visits.resize(columns.tile_physical.size());
  std::iota(order.visits.begin(), order.visits.end(), std::size_t{0});
  std::stable_sort(order.visits.begin(), order.visits.end(), [&](std::size_t l, std::size_t r) {
    return order.tile_of_list[l] < order.tile_of_list[r];
  });
  return order;
}

// A barrier while the samples are walked, with what its last arrival needs beyond the record.
struct OpenBarrier {
  Barrier barrier;
  std::size_t last_list = 0;       // tile list of the last arriver's sample
  std::size_t last_tile = 0;       // its dense tile
  std::size_t before_last = none;  // the sample before it in its list, if any
};

// One barrier sample. Barriers and tiles each number fewer than the samples, and fewer than 2^32
// samples fit in any memory, so 32-bit indices keep an arrival at 16 bytes.
struct Arrival {
  std::uint32_t barrier = 0;
  std::uint32_t tile = 0;  // dense
  std::uint64_t entry = 0;
};

// (epoch, phase) keys to dense indices in one flat table, looked up for most samples: a lookup
// costs a multiply and a few probes, and only growth allocates.
class PhaseIndex {
 public:
  // The index of `key`, which becomes `next` when the key is new, and whether it was new.
  std::pair<std::size_t, bool> find_or_add(std::uint64_t key, std::size_t next) {
    if (2 * (stored_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[probe(slots_, key)];
    if (slot.occupied) return {slot.index, false};
    slot = {.key = key, .index = next, .occupied = true};
    ++stored_;
    return {next, true};
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::size_t index = 0;
    bool occupied = false;
  };

  // Linear probing from a Fibonacci hash; `slots` has a power-of-two size and a free slot.
  static std::size_t probe(const std::vector<Slot>& slots, std::uint64_t key) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((key * 0x9E37'79B9'7F4A'7C15U) >> 32) & mask;;
         i = (i + 1) & mask) {
      if (!slots[i].occupied || slots[i].key == key) return i;
    }
  }

  // Doubles the table, keeping it at most half full.
  void grow() {
    std::vector<Slot> larger(slots_.empty() ? 16 : 2 * slots_.size());
    for (const Slot& slot : slots_) {
      if (slot.occupied) larger[probe(larger, slot.key)] = slot;
    }
    slots_.swap(larger);
  }

  std::vector<Slot> slots_;
  std::size_t stored_ = 0;
};

// The compute cycles of one (epoch, phase), or of the whole profile, one tile at a time: the walk
// visits each tile's samples together, so a tile's total is complete when the next tile begins.
struct OpenBalance {
  ComputeBalance balance;
  std::uint64_t sum = 0;
  std::size_t tile = none;  // dense tile being added up
  std::uint32_t physical_tile = 0;
  std::uint64_t tile_cycles = 0;

  void add(std::size_t dense, std::uint32_t physical, std::uint32_t cycles) {
    if (dense != tile) {
      close_tile();
      tile = dense;
      physical_tile = physical;
    }
    tile_cycles += cycles;
  }

  void close_tile() {
    if (tile == none) return;
    // The first tile in walk order holding the maximum keeps it.
    if (balance.tile_count == 0 || tile_cycles > balance.maximum_cycles) {
      balance.maximum_cycles = tile_cycles;
      balance.busiest_tile = physical_tile;
    }
    ++balance.tile_count;
    sum += tile_cycles;
    tile = none;
    tile_cycles = 0;
  }

  ComputeBalance closed() {
    close_tile();
    if (balance.tile_count > 0) {
      balance.mean_cycles = static_cast<double>(sum) / static_cast<double>(balance.tile_count);
    }
    if (balance.maximum_cycles > 0) {
      balance.load_balance = balance.mean_cycles / static_cast<double>(balance.maximum_cycles);
    }
    return balance;
  }
};

// What the walk needs of one distinct step, decided once per step: its kind and, for a Compute
// step, the index of its (epoch, phase)'s compute balance, for an Exchange or Synchronization
// step, that of its barrier.
struct StepRole {
  ProfileStepKind kind = ProfileStepKind::Idle;
  std::size_t target = none;
};

// What one (epoch, phase) holds: indices of its barrier of each kind and of its compute balance.
struct PhaseSlots {
  std::uint32_t epoch = 0;
  std::uint32_t phase = 0;
  std::size_t exchange = none;
  std::size_t synchronization = none;
  std::size_t balance = none;
};

class WaitStateWalk {
 public:
  WaitStateWalk(const ProfileColumns& columns, TimeLine time_line)
      : columns_(columns), time_line_(time_line), origin_(cycle_origin(columns)) {}

  WaitStateReport run() {
    const TileOrder order = tile_order(columns_);
    classify_steps();
    // At most one arrival a sample: the list of arrivals never grows during the walk.
    arrivals_.reserve(mosa_package::sample_count(columns_));
    for (const std::size_t list : order.visits) visit(list, order.tile_of_list[list]);
    return finished(order);
  }

 private:
  void classify_steps() {
    PhaseIndex slot_index;
    roles_.resize(columns_.step_kind.size());
    for (std::size_t step = 0; step < roles_.size(); ++step) {
      StepRole& role = roles_[step];
      role.kind = columns_.step_kind[step];
      if (role.kind == ProfileStepKind::Idle) continue;
      const std::uint32_t epoch = columns_.step_epoch[step];
      const std::uint32_t phase = columns_.step_phase[step];
      const auto [index, inserted] =
          slot_index.find_or_add(std::uint64_t{epoch} << 32 | phase, slots_.size());
      if (inserted) slots_.push_back({.epoch = epoch, .phase = phase});
      // Barriers and balances open here may see no sample; finished() leaves those out.
      role.target = role.kind == ProfileStepKind::Compute
                        ? balance_of(slots_[index])
                        : barrier_of(slots_[index], kind_of(role.kind));
    }
  }

  // The per-sample work is compiled into each of the walk's two loops (one per time line): as a
  // call it cost as much as its body.
  [[gnu::flatten]] void visit(std::size_t list, std::size_t tile) {
    const std::uint32_t physical = columns_.tile_physical[list];
    const detail::TileSamples range = detail::samples_of_tile(columns_, list);
    detail::for_each_placed_sample(
        columns_, range, origin_, time_line_,
        // Every sample is placed: testing the kind here would only add a branch.
        [](std::uint32_t) { return true; },
        [&](std::size_t sample, std::uint64_t entry) {
          const StepRole& role = roles_[columns_.sample_step[sample]];
          const std::uint32_t cycles =
              duration(columns_.sample_start_cycle[sample], columns_.sample_end_cycle[sample]);
          if (role.kind == ProfileStepKind::Idle) return;
          if (role.kind == ProfileStepKind::Compute) {
            balances_[role.target].add(tile, physical, cycles);
            profile_balance_.add(tile, physical, cycles);
            return;
          }
          (role.kind == ProfileStepKind::Exchange ? exchange_cycles_ : synchronization_cycles_) +=
              cycles;
          arrive(role.target, list, tile, physical, entry,
                 sample == range.first ? none : sample - 1);
        });
  }

  std::size_t barrier_of(PhaseSlots& slots, StepKind kind) {
    std::size_t& index = kind == StepKind::Exchange ? slots.exchange : slots.synchronization;
    if (index == none) {
      index = barriers_.size();
      barriers_.push_back({.barrier = {.kind = kind, .epoch = slots.epoch, .phase = slots.phase}});
    }
    return index;
  }

  void arrive(std::size_t index, std::size_t list, std::size_t tile, std::uint32_t physical,
              std::uint64_t entry, std::size_t previous) {
    OpenBarrier& open = barriers_[index];
    Barrier& barrier = open.barrier;
    // The first sample in walk order with the latest entry names the last arriver. Lists are
    // visited grouped by tile, so a later visit may come from an earlier list.
    const bool later = barrier.arrival_count == 0 || entry > barrier.last_entry_cycles ||
                       (entry == barrier.last_entry_cycles && list < open.last_list);
    if (barrier.arrival_count == 0 || entry < barrier.first_entry_cycles) {
      barrier.first_entry_cycles = entry;
    }
    if (later) {
      barrier.last_entry_cycles = entry;
      barrier.last_arriving_tile = physical;
      open.last_list = list;
      open.last_tile = tile;
      open.before_last = previous;
    }
    ++barrier.arrival_count;
    arrivals_.push_back({.barrier = static_cast<std::uint32_t>(index),
                         .tile = static_cast<std::uint32_t>(tile),
                         .entry = entry});
  }

  std::size_t balance_of(PhaseSlots& slots) {
    if (slots.balance == none) {
      slots.balance = balances_.size();
      balances_.push_back({.balance = {.epoch = slots.epoch, .phase = slots.phase}});
    }
    return slots.balance;
  }

  // The late step of a sample: its step's kernel, or its kind's name when it runs none.
  std::string_view step_name(std::size_t sample) const {
    const std::uint32_t step = columns_.sample_step[sample];
    const std::string_view kernel = mosa_package::column_text(columns_, columns_.step_kernel[step]);
    return kernel.empty() ? kind_name(kind_of(columns_.step_kind[step])) : kernel;
  }

  WaitStateReport finished(const TileOrder& order) {
    WaitStateReport result;
    std::vector<TileWaits> tiles(order.physical.size());
    for (std::size_t t = 0; t < tiles.size(); ++t) tiles[t].physical_tile = order.physical[t];
    // The arrivals name their barriers in no order: their last entries and waits are read and
    // summed in dense lists of 8 bytes a barrier rather than in the barrier records.
    std::vector<std::uint64_t> last_entries(barriers_.size());
    std::vector<std::uint64_t> barrier_waits(barriers_.size());
    for (std::size_t b = 0; b < barriers_.size(); ++b) {
      last_entries[b] = barriers_[b].barrier.last_entry_cycles;
    }
    for (const Arrival& arrival : arrivals_) {
      const std::uint64_t wait = last_entries[arrival.barrier] - arrival.entry;
      barrier_waits[arrival.barrier] = detail::saturating_sum(barrier_waits[arrival.barrier], wait);
      TileWaits& waits = tiles[arrival.tile];
      ++waits.arrivals;
      waits.wait_cycles = detail::saturating_sum(waits.wait_cycles, wait);
    }
    for (std::size_t b = 0; b < barriers_.size(); ++b) {
      barriers_[b].barrier.total_wait_cycles = barrier_waits[b];
    }

    std::map<std::string_view, LateStep> late_steps;
    result.barriers.reserve(barriers_.size());
    for (OpenBarrier& open : barriers_) {
      Barrier& barrier = open.barrier;
      if (barrier.arrival_count == 0) continue;
      barrier.arrival_spread_cycles = barrier.last_entry_cycles - barrier.first_entry_cycles;
      TileWaits& causer = tiles[open.last_tile];
      ++causer.last_arrivals;
      causer.caused_wait_cycles =
          detail::saturating_sum(causer.caused_wait_cycles, barrier.total_wait_cycles);
      if (open.before_last != none) {
        const std::string_view name = step_name(open.before_last);
        barrier.late_step = std::string(name);
        LateStep& step = late_steps[name];
        ++step.last_arrivals;
        step.caused_wait_cycles =
            detail::saturating_sum(step.caused_wait_cycles, barrier.total_wait_cycles);
      }
      add_to_totals(result, barrier);
      result.barriers.push_back(std::move(barrier));
    }
    // StepKind::Exchange precedes StepKind::Synchronization.
    std::sort(result.barriers.begin(), result.barriers.end(),
              [](const Barrier& l, const Barrier& r) {
                return std::tie(l.last_entry_cycles, l.kind, l.epoch, l.phase) <
                       std::tie(r.last_entry_cycles, r.kind, r.epoch, r.phase);
              });

    for (TileWaits& waits : tiles) {
      if (waits.arrivals > 0) result.tiles.push_back(waits);
    }
    std::sort(result.tiles.begin(), result.tiles.end(), [](const TileWaits& l, const TileWaits& r) {
      return l.caused_wait_cycles != r.caused_wait_cycles
                 ? l.caused_wait_cycles > r.caused_wait_cycles
                 : l.physical_tile < r.physical_tile;
    });

    result.late_steps.reserve(late_steps.size());
    for (auto& [name, step] : late_steps) {
      step.name = std::string(name);
      result.late_steps.push_back(std::move(step));
    }
    // Names come in byte order from the map; the stable sort keeps it among equal causes.
    std::stable_sort(result.late_steps.begin(), result.late_steps.end(),
                     [](const LateStep& l, const LateStep& r) {
                       return l.caused_wait_cycles > r.caused_wait_cycles;
                     });

    result.phase_balance.reserve(balances_.size());
    for (OpenBalance& open : balances_) {
      if (open.tile != none) result.phase_balance.push_back(open.closed());
    }
    std::sort(result.phase_balance.begin(), result.phase_balance.end(),
              [](const ComputeBalance& l, const ComputeBalance& r) {
                return std::tie(l.epoch, l.phase) < std::tie(r.epoch, r.phase);
              });
    result.profile_balance = profile_balance_.closed();
    result.synchronization_cycles = synchronization_cycles_;
    result.exchange_cycles = exchange_cycles_;
    return result;
  }

  static void add_to_totals(WaitStateReport& result, const Barrier& barrier) {
    if (barrier.kind == StepKind::Exchange) {
      ++result.exchange_barriers;
      result.exchange_wait_cycles =
          detail::saturating_sum(result.exchange_wait_cycles, barrier.total_wait_cycles);
    } else {
      ++result.synchronization_barriers;
      result.synchronization_wait_cycles =
          detail::saturating_sum(result.synchronization_wait_cycles, barrier.total_wait_cycles);
    }
  }

  const ProfileColumns& columns_;
  TimeLine time_line_;
  std::uint32_t origin_;
  std::vector<StepRole> roles_;  // of each distinct step
  std::vector<PhaseSlots> slots_;
  std::vector<OpenBarrier> barriers_;
  std::vector<Arrival> arrivals_;
  std::vector<OpenBalance> balances_;
  OpenBalance profile_balance_;
  // Below S * 2^32 for S samples: no overflow.
  std::uint64_t synchronization_cycles_ = 0;
  std::uint64_t exchange_cycles_ = 0;
};

}  // namespace

WaitStateReport wait_states(const ProfileReport& report) {
  return wait_states(report, TimeLine::Modular);
}

WaitStateReport wait_states(const ProfileReport& report, TimeLine time_line) {
  return wait_states(detail::analysis_columns(report, {.kernels = true}).view(), time_line);
}

WaitStateReport wait_states(const ProfileColumns& columns, TimeLine time_line) {
  return WaitStateWalk(columns, time_line).run();
}

}  // namespace mosa_profile
