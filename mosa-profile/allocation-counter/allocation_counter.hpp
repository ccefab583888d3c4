#pragma once

// Heap allocations of the whole process, counted by a replaced global operator new
// (allocation_counter.cpp), so that a test or a benchmark can tell what one call allocates. Link
// it only into executables of their own: it replaces operator new for everything in them.

#include <cstddef>

namespace mosa_allocation_counter {

// Calls of operator new since the process started.
std::size_t allocation_count() noexcept;

// Bytes requested from operator new since the process started.
std::size_t allocated_bytes() noexcept;

}  // namespace mosa_allocation_counter
