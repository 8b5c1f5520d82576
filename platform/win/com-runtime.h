// The COM runtime calls of an in-process server: the task allocator, apartment start and end,
// in-process object creation by class identifier, and the braced text form of a GUID.
#pragma once

#include "com-unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Memory that COM hands between caller and callee: media types, format blocks, strings.
void *CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void *memory);

// Counts per thread; S_FALSE when the thread had already started it.
HRESULT CoInitialize(void *reserved);
void CoUninitialize();

// Knows the classes of this layer: the memory allocator and the filter mapper.
HRESULT CoCreateInstance(REFCLSID class_id, IUnknown *outer, DWORD context, REFIID riid, void **object);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator: the number of characters written,
// or 0 when the buffer holds fewer than 39.
int StringFromGUID2(REFGUID guid, LPWSTR text, int capacity);
