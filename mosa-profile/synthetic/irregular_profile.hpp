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

// irregular_profile(seed) with what the analyses look at besides, for comparing two
// implementations of one analysis: exchange activities mostly inside their step's window (some
// past its end, some empty or reversed), the calibration's bookkeeping entries ("invocations" with
// readable and unreadable counts, "uniformInvocations", "usefulCycles", ...) given alike to equal
// steps, zero-length samples, and tiles that pause up to a whole counter period between two
// samples or start a sample before the previous one, so that the unwrapped time line spans
// several periods. The same seed gives the same profile.
mosa_package::ProfileReport irregular_analysis_profile(std::uint64_t seed);

}  // namespace mosa_synthetic
