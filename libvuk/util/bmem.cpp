// The aligned, counted allocator behind bmalloc, brealloc and bfree.
#include "bmem.h"
#include "base.h"
#include "platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

constexpr size_t alignment = 32;
std::atomic<long> live_allocations{0};

void *aligned_allocate(size_t size)
{
	void *block = nullptr;
	if (posix_memalign(&block, alignment, size) != 0)
		return nullptr;
	return block;
}

// posix_memalign has no reallocating partner: move the block when it must grow.
void *aligned_reallocate(void *block, size_t size)
{
	if (!block)
		return aligned_allocate(size);
	size_t old_size = malloc_usable_size(block);
	if (size <= old_size)
		return block;
	void *moved = aligned_allocate(size);
	if (!moved)
		return nullptr;
	std::memcpy(moved, block, old_size);
	std::free(block);
	return moved;
}

[[noreturn]] void out_of_memory(size_t size)
{
	os_oom();
	bcrash("Out of memory while trying to allocate %lu bytes", (unsigned long)(uint32_t)size);
}

} // namespace

extern "C" {

void *bmalloc(size_t size)
{
	if (size == 0) {
		os_breakpoint();
		bcrash("bmalloc: Allocating 0 bytes is broken behavior, please fix your code!");
	}
	void *block = aligned_allocate(size);
	if (!block)
		out_of_memory(size);
	live_allocations.fetch_add(1, std::memory_order_relaxed);
	return block;
}

void *brealloc(void *ptr, size_t size)
{
	if (!ptr)
		live_allocations.fetch_add(1, std::memory_order_relaxed);
	if (size == 0) {
		os_breakpoint();
		bcrash("brealloc: Allocating 0 bytes is broken behavior, please fix your code!");
	}
	void *block = aligned_reallocate(ptr, size);
	if (!block)
		out_of_memory(size);
	return block;
}

void bfree(void *ptr)
{
	if (!ptr)
		return;
	live_allocations.fetch_sub(1, std::memory_order_relaxed);
	std::free(ptr);
}

long bnum_allocs(void)
{
	return live_allocations.load(std::memory_order_relaxed);
}

size_t base_get_alignment(void)
{
	return alignment;
}

void *bmemdup(const void *ptr, size_t size)
{
	void *copy = bmalloc(size);
	std::memcpy(copy, ptr, size);
	return copy;
}

} // extern "C"
