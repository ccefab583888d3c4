#pragma once

// Small seeded profiles that exercise every corner of the records, for round-trip tests of the
// column store and the files: metadata names that repeat within a step, tiles without samples,
// one physical tile listed twice, empty texts, counter readings across a wrap, and steps that
// differ from one another only in one metadata value or only in their exchange activities.

#include <cstdint>

#include <mosa_package/profile.hpp>

namespace mosa_synthetic {

// The same seed gives the same profile.
mosa_package::ProfileReport irregular_profile(std::uint64_t seed);

}  // namespace mosa_synthetic
