#pragma once

// Bytes the benchmarks' process allocates, counted by a replaced global operator new
// (allocation_counter.cpp), so that a benchmark can report what one call allocates.

#include <cstddef>

namespace mosa_bench {

// Bytes requested from operator new since the process started.
std::size_t allocated_bytes() noexcept;

}  // namespace mosa_bench
