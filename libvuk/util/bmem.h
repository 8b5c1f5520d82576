/* The allocator every heap block of the core goes through: 32-byte aligned, counted, never null. */
#pragma once

#include "c99defs.h"

#include <string.h>

VUK_C_BEGIN

/* A new block (free it with bfree); a zero size or an exhausted heap ends the process. */
EXPORT void *bmalloc(size_t size);
/* The block moved or grown, keeping its bytes; free the answer, not ptr. */
EXPORT void *brealloc(void *ptr, size_t size);
/* Ignores null. */
EXPORT void bfree(void *ptr);
/* Blocks allocated and not yet freed. */
EXPORT long bnum_allocs(void);
EXPORT size_t base_get_alignment(void);
/* A new copy of size bytes: free it with bfree. */
EXPORT void *bmemdup(const void *ptr, size_t size);

static inline void *bzalloc(size_t size)
{
	void *mem = bmalloc(size);
	memset(mem, 0, size);
	return mem;
}

/* Spelling used by callers that read better with the long name. */
static inline void *bmalloc_zeroed(size_t size)
{
	return bzalloc(size);
}

static inline char *bstrdup_n(const char *str, size_t n)
{
	char *dup;
	if (!str)
		return NULL;
	dup = (char *)bmemdup(str, n + 1);
	dup[n] = 0;
	return dup;
}

static inline char *bstrdup(const char *str)
{
	if (!str)
		return NULL;
	return bstrdup_n(str, strlen(str));
}

VUK_C_END
