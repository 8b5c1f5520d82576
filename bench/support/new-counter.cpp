// Replaces the global operator new and delete of a benchmark program to count heap allocations.
#include "bench/support/new-counter.hpp"

#include <cstdlib>
#include <new>

std::atomic<uint64_t> operator_new_calls{0};

// The replacement pair always matches: both sides go through malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(size_t size)
{
	operator_new_calls.fetch_add(1, std::memory_order_relaxed);
	if (void *block = std::malloc(size ? size : 1))
		return block;
	throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
	std::free(block);
}

void operator delete(void *block, size_t) noexcept
{
	std::free(block);
}
