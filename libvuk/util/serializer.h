/* A byte stream behind a few slots, so that code writing or reading a byte format does not
 * care whether the bytes go to memory, a file or a background writer. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

enum serialize_seek_origin {
	SEEK_FROM_START = 0,
	SEEK_FROM_CURRENT = 1,
	SEEK_FROM_END = 2,
};

/* Slots an implementation does not offer are null; seek and get_pos answer -1 on failure. */
struct serializer {
	void *data;
	size_t (*read)(void *data, void *dst, size_t size);
	size_t (*write)(void *data, const void *src, size_t size);
	int64_t (*seek)(void *data, int64_t offset, enum serialize_seek_origin origin);
	int64_t (*get_pos)(void *data);
};

VUK_C_END
