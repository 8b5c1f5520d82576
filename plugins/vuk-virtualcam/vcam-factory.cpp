// Making virtual camera filters for COM, and keeping the module loaded on request.
#include "vcam-factory.h"

#include <new>

#include "module-state.h"
#include "vcam-filter.h"

HRESULT VCamFactory::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IClassFactory)
		return hand_out_interface(this, object);
	return refuse_interface(object);
}

ULONG VCamFactory::Release()
{
	return release_reference(this, references);
}

HRESULT VCamFactory::CreateInstance(IUnknown *outer, REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	*object = nullptr;
	if (outer)
		return E_NOINTERFACE;
	VCamFilter *filter = nullptr;
	try {
		filter = new VCamFilter;
	} catch (...) {
		return E_OUTOFMEMORY;
	}
	// Without its frame thread the filter would never send a frame.
	const HRESULT result = filter->HasFrameThread() ? filter->QueryInterface(riid, object) : E_OUTOFMEMORY;
	filter->Release();
	return result;
}

HRESULT VCamFactory::LockServer(BOOL lock)
{
	if (lock)
		module_object_count.fetch_add(1);
	else
		module_object_count.fetch_sub(1);
	return S_OK;
}
