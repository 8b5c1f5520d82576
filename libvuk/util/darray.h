/* Growable arrays of fixed-size elements, expanded inline for each element size.
 * The da_* macros work on a DARRAY(type) and take the element size from its type. */
#pragma once

#include "c99defs.h"
#include "base.h"
#include "bmem.h"

#include <stdlib.h>
#include <string.h>

/* Holds elements as raw bytes in one heap block and moves them with memcpy and memmove, so an
   element type must tolerate being copied bytewise. The functions that add elements reach
   darray_ensure_capacity, which may replace the block; a pointer to an element is therefore stale
   after an add. A record has to be zeroed or passed to darray_init before its first use. Memory
   that the elements themselves own is not released here, so the caller frees it before erasing
   elements or freeing the array. */
VUK_C_BEGIN

#define darray_invalid_index ((size_t)-1)

struct darray {
	void *array;
	/* Both num and capacity count elements, not bytes, and num stays at or below capacity. */
	size_t num;
	size_t capacity;
};

/* Drops the old pointer without freeing it, so use it only on a record that holds no storage. */
static inline void darray_init(struct darray *dst)
{
	dst->array = NULL;
	dst->num = 0;
	dst->capacity = 0;
}

static inline void darray_free(struct darray *dst)
{
	bfree(dst->array);
	dst->array = NULL;
	dst->num = 0;
	dst->capacity = 0;
}

/* The index is not checked. An idx equal to num gives the address just past the last element,
   which the adding functions use as their target. */
static inline void *darray_item(const size_t element_size, const struct darray *da, size_t idx)
{
	return (uint8_t *)da->array + element_size * idx;
}

/* The whole old storage is copied, not only the elements in use. */
static inline void darray_ensure_capacity(const size_t element_size, struct darray *dst, const size_t new_size)
{
	size_t new_capacity;
	void *storage;

	if (new_size <= dst->capacity)
		return;

	/* Doubling keeps repeated pushes cheap, and the request wins when it is larger: from capacity
	   4, asking for 5 gives 8, while asking for 20 gives 20. From capacity 0 the doubling yields
	   0, so the request is taken. */
	new_capacity = dst->capacity * 2;
	if (new_capacity < new_size)
		new_capacity = new_size;

	storage = bmalloc(element_size * new_capacity);
	if (dst->array) {
		memcpy(storage, dst->array, element_size * dst->capacity);
		bfree(dst->array);
	}
	dst->array = storage;
	dst->capacity = new_capacity;
}

/* Growth moves the storage; a source that lies inside it must follow. */
static inline const void *darray_grow_keeping(const size_t element_size, struct darray *dst, const size_t new_size,
					      const void *source)
{
	/* The offset is worked out before growing because the old block may be freed by then. With
	   4-byte elements, a source at base + 8 is returned as the new base + 8. */
	const uintptr_t base = (uintptr_t)dst->array;
	const uintptr_t address = (uintptr_t)source;
	const int inside = dst->array && address >= base && address < base + element_size * dst->capacity;

	darray_ensure_capacity(element_size, dst, new_size);
	return inside ? (const uint8_t *)dst->array + (address - base) : source;
}

/* New elements are zeroed. Shrinking only lowers num: the storage stays allocated for later
   growth, and whatever the dropped elements pointed to is not freed. */
static inline void darray_resize(const size_t element_size, struct darray *dst, const size_t size)
{
	const size_t old_num = dst->num;

	if (size == dst->num)
		return;
	if (size == 0) {
		dst->num = 0;
		return;
	}

	darray_ensure_capacity(element_size, dst, size);
	dst->num = size;
	if (size > old_num)
		memset(darray_item(element_size, dst, old_num), 0, element_size * (size - old_num));
}

static inline size_t darray_push_back(const size_t element_size, struct darray *dst, const void *item)
{
	/* The item may be an element of this same array, so its address is refreshed before the copy. */
	item = darray_grow_keeping(element_size, dst, dst->num + 1, item);
	dst->num++;
	memcpy(darray_item(element_size, dst, dst->num - 1), item, element_size);
	return dst->num - 1;
}

static inline void darray_push_back_array(const size_t element_size, struct darray *dst, const void *array,
					  const size_t num)
{
	size_t old_num;

	if (!array || !num)
		return;

	old_num = dst->num;
	/* Growing first means the resize below finds enough capacity and cannot move the block again,
	   which keeps the adjusted source pointer valid. */
	array = darray_grow_keeping(element_size, dst, old_num + num, array);
	darray_resize(element_size, dst, old_num + num);
	memcpy(darray_item(element_size, dst, old_num), array, element_size * num);
}

/* idx must not exceed num. */
static inline void darray_insert(const size_t element_size, struct darray *dst, const size_t idx, const void *item)
{
	const size_t old_num = dst->num;
	void *slot;

	item = darray_grow_keeping(element_size, dst, old_num + 1, item);
	dst->num++;

	slot = darray_item(element_size, dst, idx);
	/* Inserting at the end has no tail to shift. Otherwise, inserting at 1 into a, b, c moves b
	   and c to 2 and 3; if the item was c itself, it is then read from 3. */
	if (idx != old_num) {
		const uint8_t *tail_start = (const uint8_t *)slot;
		const uint8_t *item_bytes = (const uint8_t *)item;

		memmove(darray_item(element_size, dst, idx + 1), slot, element_size * (old_num - idx));
		/* An item from the moved tail now sits one element higher. */
		if (item_bytes >= tail_start && item_bytes < tail_start + element_size * (old_num - idx))
			item = item_bytes + element_size;
	}
	memcpy(slot, item, element_size);
}

static inline void darray_erase(const size_t element_size, struct darray *dst, const size_t idx)
{
	if (idx >= dst->num)
		return;

	/* Once num is lowered, num - idx is the number of elements behind the erased one: erasing
	   index 1 of 4 leaves num 3 and moves 2 elements. */
	dst->num--;
	if (idx != dst->num)
		memmove(darray_item(element_size, dst, idx), darray_item(element_size, dst, idx + 1),
			element_size * (dst->num - idx));
}

/* Compares whole elements byte by byte, so padding bytes count and pointers match by address, not
   by what they point to. The first match wins. */
static inline size_t darray_find(const size_t element_size, const struct darray *da, const void *item)
{
	size_t idx;

	for (idx = 0; idx < da->num; idx++) {
		if (memcmp(darray_item(element_size, da, idx), item, element_size) == 0)
			return idx;
	}
	return darray_invalid_index;
}

/* Removes the first match only; later duplicates stay. An item that is not found changes nothing. */
static inline void darray_erase_item(const size_t element_size, struct darray *dst, const void *item)
{
	const size_t idx = darray_find(element_size, dst, item);
	if (idx != darray_invalid_index)
		darray_erase(element_size, dst, idx);
}

/* The temporary comes from the C runtime so that a move never shows in the live-allocation count. */
static inline void darray_move_item(const size_t element_size, struct darray *dst, const size_t from, const size_t to)
{
	void *saved;

	if (from == to)
		return;

	saved = malloc(element_size);
	if (!saved)
		bcrash("darray_move_item: out of memory");

	/* Both indexes must be below num. The element is saved because the shift overwrites its place:
	   in a, b, c, d, moving 3 to 1 gives a, d, b, c, and moving 0 to 2 gives b, c, a, d. */
	memcpy(saved, darray_item(element_size, dst, from), element_size);
	if (to < from)
		memmove(darray_item(element_size, dst, to + 1), darray_item(element_size, dst, to),
			element_size * (from - to));
	else
		memmove(darray_item(element_size, dst, from), darray_item(element_size, dst, from + 1),
			element_size * (to - from));
	memcpy(darray_item(element_size, dst, to), saved, element_size);

	free(saved);
}

/* A typed view over the same record: v.array is a type *, v.da the untyped array. */
#define DARRAY(type)                                                                                                   \
	union {                                                                                                        \
		struct darray da;                                                                                      \
		struct {                                                                                               \
			type *array;                                                                                   \
			size_t num;                                                                                    \
			size_t capacity;                                                                               \
		};                                                                                                     \
	}

/* sizeof does not evaluate its operand, so the macros below evaluate v only once. */
#define da_element_size(v) sizeof(*(v).array)

#define da_init(v) darray_init(&(v).da)
#define da_free(v) darray_free(&(v).da)
#define da_ensure_capacity(v, capacity) darray_ensure_capacity(da_element_size(v), &(v).da, capacity)
#define da_resize(v, size) darray_resize(da_element_size(v), &(v).da, size)
/* The item is passed as a pointer to an element. It becomes a const void *, so the compiler does
   not check that its type matches the array. */
#define da_push_back(v, item) darray_push_back(da_element_size(v), &(v).da, item)
#define da_push_back_array(v, items, count) darray_push_back_array(da_element_size(v), &(v).da, items, count)
#define da_insert(v, idx, item) darray_insert(da_element_size(v), &(v).da, idx, item)
#define da_erase(v, idx) darray_erase(da_element_size(v), &(v).da, idx)
#define da_find(v, item) darray_find(da_element_size(v), &(v).da, item)
#define da_erase_item(v, item) darray_erase_item(da_element_size(v), &(v).da, item)
#define da_move_item(v, from, to) darray_move_item(da_element_size(v), &(v).da, from, to)

VUK_C_END
