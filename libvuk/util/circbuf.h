/* Growable circular byte buffer: items are pushed and popped whole, by size.
 * Stored bytes never move except when the storage grows. */
#pragma once

#include "c99defs.h"
#include "bmem.h"

#include <string.h>

VUK_C_BEGIN

struct circbuf {
	void *data;
	size_t size;
	size_t start_pos;
	/* May equal capacity after an exact fill; it is not folded back to 0. */
	size_t end_pos;
	size_t capacity;
};

static inline void circbuf_init(struct circbuf *cb)
{
	memset(cb, 0, sizeof(struct circbuf));
}

static inline void circbuf_free(struct circbuf *cb)
{
	bfree(cb->data);
	memset(cb, 0, sizeof(struct circbuf));
}

/* Keeps wrapped bytes contiguous with the front: the part at the end of the old storage
 * moves to the end of the new one. */
static inline void circbuf_reorder_data(struct circbuf *cb, size_t new_capacity)
{
	size_t difference;
	uint8_t *data;

	if (!cb->size || !cb->start_pos || cb->start_pos < cb->end_pos)
		return;

	difference = new_capacity - cb->capacity;
	data = (uint8_t *)cb->data;
	memmove(data + cb->start_pos + difference, data + cb->start_pos, cb->capacity - cb->start_pos);
	cb->start_pos += difference;
}

static inline void circbuf_reserve(struct circbuf *cb, size_t capacity)
{
	if (capacity <= cb->capacity)
		return;

	cb->data = brealloc(cb->data, capacity);
	circbuf_reorder_data(cb, capacity);
	cb->capacity = capacity;
}

static inline void circbuf_ensure_capacity(struct circbuf *cb)
{
	size_t new_capacity;

	if (cb->size <= cb->capacity)
		return;

	new_capacity = cb->capacity * 2;
	if (new_capacity < cb->size)
		new_capacity = cb->size;

	cb->data = brealloc(cb->data, new_capacity);
	circbuf_reorder_data(cb, new_capacity);
	cb->capacity = new_capacity;
}

/* Copies count bytes to storage index position, continuing at index 0 past the end. */
static inline void circbuf_write_at(struct circbuf *cb, size_t position, const void *source, size_t count)
{
	uint8_t *data = (uint8_t *)cb->data;

	if (!count)
		return;
	if (position + count > cb->capacity) {
		const size_t first = cb->capacity - position;
		memcpy(data + position, source, first);
		memcpy(data, (const uint8_t *)source + first, count - first);
	} else {
		memcpy(data + position, source, count);
	}
}

static inline void circbuf_upsize(struct circbuf *cb, size_t size)
{
	const size_t added = size - cb->size;
	uint8_t *data;

	if (size <= cb->size)
		return;

	cb->size = size;
	circbuf_ensure_capacity(cb);

	data = (uint8_t *)cb->data;
	if (cb->end_pos + added > cb->capacity) {
		const size_t first = cb->capacity - cb->end_pos;
		memset(data + cb->end_pos, 0, first);
		memset(data, 0, added - first);
		cb->end_pos = added - first;
	} else {
		memset(data + cb->end_pos, 0, added);
		cb->end_pos += added;
	}
}

/* Writes at a logical offset from the front, lengthening the buffer with zeros first when needed. */
static inline void circbuf_place(struct circbuf *cb, size_t position, const void *data, size_t size)
{
	size_t storage_index;

	if (position + size > cb->size)
		circbuf_upsize(cb, position + size);

	storage_index = cb->start_pos + position;
	if (storage_index >= cb->capacity)
		storage_index -= cb->capacity;

	circbuf_write_at(cb, storage_index, data, size);
}

static inline void circbuf_push_back(struct circbuf *cb, const void *data, size_t size)
{
	const size_t old_end = cb->end_pos;

	if (!size)
		return;
	cb->size += size;
	circbuf_ensure_capacity(cb);

	circbuf_write_at(cb, old_end, data, size);
	cb->end_pos = old_end + size;
	if (cb->end_pos > cb->capacity)
		cb->end_pos -= cb->capacity;
}

static inline void circbuf_push_front(struct circbuf *cb, const void *data, size_t size)
{
	const int was_empty = cb->size == 0;

	if (!size)
		return;
	cb->size += size;
	circbuf_ensure_capacity(cb);

	if (was_empty) {
		cb->start_pos = 0;
		cb->end_pos = size;
		memcpy(cb->data, data, size);
	} else if (cb->start_pos >= size) {
		cb->start_pos -= size;
		memcpy((uint8_t *)cb->data + cb->start_pos, data, size);
	} else {
		/* The item straddles index 0: its tail goes before the old front. */
		const size_t wrapped = size - cb->start_pos;
		memcpy(cb->data, (const uint8_t *)data + wrapped, cb->start_pos);
		cb->start_pos = cb->capacity - wrapped;
		memcpy((uint8_t *)cb->data + cb->start_pos, data, wrapped);
	}
}

/* size must not exceed the stored size. */
static inline void circbuf_peek_front(struct circbuf *cb, void *data, size_t size)
{
	const uint8_t *storage = (const uint8_t *)cb->data;

	if (!size)
		return;
	if (cb->start_pos + size > cb->capacity) {
		const size_t first = cb->capacity - cb->start_pos;
		memcpy(data, storage + cb->start_pos, first);
		memcpy((uint8_t *)data + first, storage, size - first);
	} else {
		memcpy(data, storage + cb->start_pos, size);
	}
}

/* A null destination discards the bytes. */
static inline void circbuf_pop_front(struct circbuf *cb, void *data, size_t size)
{
	if (data)
		circbuf_peek_front(cb, data, size);

	cb->size -= size;
	if (!cb->size) {
		cb->start_pos = 0;
		cb->end_pos = 0;
		return;
	}

	cb->start_pos += size;
	if (cb->start_pos >= cb->capacity)
		cb->start_pos -= cb->capacity;
}

/* Discards the last `size` bytes; size must not exceed the stored size. */
static inline void circbuf_drop_back(struct circbuf *cb, size_t size)
{
	cb->size -= size;
	if (!cb->size) {
		cb->start_pos = 0;
		cb->end_pos = 0;
		return;
	}
	cb->end_pos = cb->start_pos + cb->size;
	if (cb->end_pos > cb->capacity)
		cb->end_pos -= cb->capacity;
}

VUK_C_END
