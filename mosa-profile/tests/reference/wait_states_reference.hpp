#pragma once

// The record implementation of wait_states that the engine over columns replaced, kept unchanged
// as the oracle of the differential tests.

#include <mosa_package/profile.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/wait_states.hpp>

namespace mosa_profile::reference {

WaitStateReport wait_states(const mosa_package::ProfileReport& report, TimeLine time_line);

}  // namespace mosa_profile::reference
