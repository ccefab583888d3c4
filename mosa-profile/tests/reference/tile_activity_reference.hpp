#pragma once

// The record implementation of tile_activity that the engine over columns replaced, kept unchanged
// as the oracle of the differential tests.

#include <mosa_package/profile.hpp>
#include <mosa_profile/tile_activity.hpp>

namespace mosa_profile::reference {

TileActivityMap tile_activity(const mosa_package::ProfileReport& report,
                              const TileActivityOptions& options);

}  // namespace mosa_profile::reference
