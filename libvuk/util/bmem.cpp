// The aligned, counted allocator behind bmalloc, brealloc and bfree.
#include "bmem.h"
#include "base.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

constexpr size_t alignment = 32;
std::atomic<long> live_allocations{0};

// glibc's memalign path is several times slower than malloc, so blocks come from
// malloc with room to align them; the word before each block points back at it.
constexpr size_t slack = alignment + sizeof(void *);

size_t aligned_offset(void *raw)
{
	auto address = reinterpret_cast<uintptr_t>(raw);
	return ((address + slack) & ~(uintptr_t)(alignment - 1)) - address;
}

void *place_block(void *raw, size_t offset)
{
	auto *block = reinterpret_cast<void **>(static_cast<char *>(raw) + offset);
	block[-1] = raw;
	return block;
}

void *raw_of(void *block)
{
	return static_cast<void **>(block)[-1];
}

void *aligned_allocate(size_t size)
{
	if (size > SIZE_MAX - slack)
		return nullptr;
	void *raw = std::malloc(size + slack);
	return raw ? place_block(raw, aligned_offset(raw)) : nullptr;
}

void *aligned_reallocate(void *block, size_t size)
{
	if (!block)
		return aligned_allocate(size);
	if (size > SIZE_MAX - slack)
		return nullptr;

	void *raw = raw_of(block);
	size_t offset = static_cast<char *>(block) - static_cast<char *>(raw);
	size_t old_capacity = malloc_usable_size(raw) - offset;

	void *moved_raw = std::realloc(raw, size + slack);
	if (!moved_raw)
		return nullptr;
	// realloc keeps the bytes at the old offset; shift them if alignment now differs,
	// before the back pointer is written over them.
	size_t moved_offset = aligned_offset(moved_raw);
	if (moved_offset != offset)
		std::memmove(static_cast<char *>(moved_raw) + moved_offset, static_cast<char *>(moved_raw) + offset,
			     std::min(old_capacity, size));
	return place_block(moved_raw, moved_offset);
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
	std::free(raw_of(ptr));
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
