// uthash configured for the core: blocks from the core allocator, SuperFastHash for names.
#pragma once

#include "util/bmem.h"

#undef uthash_malloc
#undef uthash_free
#define uthash_malloc(size) bmalloc(size)
#define uthash_free(ptr, size) bfree(ptr)
#define HASH_FUNCTION HASH_SFH

#include <uthash.h>
