#pragma once

// The per-tile walk along a time line that the replaced record implementations used, frozen with
// them.

#include <cstdint>

#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

namespace mosa_profile::reference {

class TimeLineWalk {
 public:
  TimeLineWalk(std::uint32_t origin, TimeLine time_line) noexcept
      : origin_(origin), time_line_(time_line) {}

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

}  // namespace mosa_profile::reference
