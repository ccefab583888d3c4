#include <algorithm>

#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/time_line_span.hpp>
#include <mosa_profile/time_origin.hpp>

#include "time_line_walk.hpp"

namespace mosa_profile {

UnwrappedSpan unwrapped_span(const mosa_package::ProfileReport& report) noexcept {
  const std::uint32_t origin = cycle_origin(report);
  UnwrappedSpan span;
  bool any_sample = false;
  for (const auto& tile : report.tiles) {
    detail::TimeLineWalk walk(origin, TimeLine::Unwrapped);
    for (const auto& sample : tile.samples) {
      const std::uint64_t start = walk.next(sample.start_cycle);
      span.last_start_cycles = std::max(span.last_start_cycles, start);
      span.end_cycles = std::max(span.end_cycles, start + duration(sample));
      any_sample = true;
    }
  }
  if (any_sample) span.counter_periods = (span.last_start_cycles >> 32U) + 1;
  return span;
}

}  // namespace mosa_profile
