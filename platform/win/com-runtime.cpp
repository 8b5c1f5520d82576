// The COM runtime calls over the C heap, with this layer's own classes in process.
#include "com-runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "dshow-interfaces.h"
#include "filter-mapper.h"
#include "memory-allocator.h"

namespace {

// Provides a per-thread start count, task memory from malloc, and object creation that compares
// the class identifier with two known classes in turn. The count only decides what CoInitialize
// answers; the other calls here do not consult it.
thread_local int com_initialised_count = 0;

} // namespace

void *CoTaskMemAlloc(size_t size)
{
	// malloc(0) may return null, which a caller would take for exhausted memory, so an empty
	// request still asks for one byte.
	return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void *memory)
{
	std::free(memory);
}

HRESULT CoInitialize(void *)
{
	return com_initialised_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
	if (com_initialised_count > 0)
		com_initialised_count--;
}

HRESULT CoCreateInstance(REFCLSID class_id, IUnknown *outer, DWORD context, REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	*object = nullptr;
	if (outer)
		return E_NOINTERFACE;
	if (!(context & CLSCTX_INPROC_SERVER))
		return REGDB_E_CLASSNOTREG;
	if (class_id == CLSID_MemoryAllocator)
		return create_memory_allocator(riid, object);
	if (class_id == CLSID_FilterMapper2)
		return create_filter_mapper(riid, object);
	return REGDB_E_CLASSNOTREG;
}

int StringFromGUID2(REFGUID guid, LPWSTR text, int capacity)
{
	// 32 hex digits, 4 dashes, 2 braces and the terminator.
	constexpr int length = 39;
	if (!text || capacity < length)
		return 0;
	std::swprintf(text, capacity, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
		      guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
		      guid.Data4[5], guid.Data4[6], guid.Data4[7]);
	return length;
}
