#pragma once

// Positions of one tile's samples on a chosen time line, handed out one sample at a time while an
// analysis walks the tile's samples in list order. Every sample of the tile must pass through
// next(), whatever its kind: on the unwrapped time line a position follows from the one before.

#include <cstdint>

#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

namespace mosa_profile::detail {

class TimeLineWalk {
 public:
  // One walk per tile list; `origin` is the profile's cycle_origin.
  TimeLineWalk(std::uint32_t origin, TimeLine time_line) noexcept
      : origin_(origin), time_line_(time_line) {}

  // Position of the tile's next sample, which starts at counter reading `start`.
  std::uint64_t next(std::uint32_t start) noexcept {
    position_ = time_line_ == TimeLine::Unwrapped && started_
                    ? unwrapped_position(position_, previous_start_, start)
                    : offset_from(origin_, start);
    previous_start_ = start;
    started_ = true;
    return position_;
  }

 private:
  std::uint32_t origin_;
  TimeLine time_line_;
  bool started_ = false;
  std::uint32_t previous_start_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace mosa_profile::detail
