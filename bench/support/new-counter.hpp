// The count of heap allocations of a benchmark program whose global operator new is the counting
// one of new-counter.cpp (linked by the programs that measure allocations).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> operator_new_calls;
