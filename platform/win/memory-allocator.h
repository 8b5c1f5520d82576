// The memory allocator (CLSID_MemoryAllocator): a fixed set of aligned sample buffers handed out
// one at a time and returned when a sample's last reference goes.
#pragma once

#include "win-types.h"

HRESULT create_memory_allocator(REFIID riid, void **object);
