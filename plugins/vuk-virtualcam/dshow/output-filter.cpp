// The source filter base: state changes, clock, graph, pin lookup and the interfaces it answers.
#include "output-filter.h"

#include <cwchar>

#include "output-enums.h"
#include "output-pin.h"
#include "source-misc-flags.h"

namespace DShow {

// The pin gets a plain pointer back to the filter and takes no reference through it; a counted one
// would form a cycle, and neither object would be destroyed.
OutputFilter::OutputFilter() : pin(new OutputPin(this)), misc_flags(new SourceMiscFlags)
{
	// These are the filter's own references, given back in the destructor.
	pin->AddRef();
	misc_flags->AddRef();
}

OutputFilter::~OutputFilter()
{
	if (clock)
		clock->Release();
	misc_flags->Release();
	pin->Release();
}

const WCHAR *OutputFilter::FilterName() const
{
	return L"Output Filter";
}

HRESULT OutputFilter::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
		return hand_out_interface(static_cast<IBaseFilter *>(this), object);
	// The flags live in an object of their own, so this interface comes from there and not from
	// the filter.
	if (riid == IID_IAMFilterMiscFlags)
		return hand_out_interface(misc_flags, object);
	return refuse_interface(object);
}

ULONG OutputFilter::AddRef()
{
	return references.add();
}

ULONG OutputFilter::Release()
{
	return release_reference(this, references);
}

HRESULT OutputFilter::GetClassID(CLSID *)
{
	return E_NOTIMPL;
}

HRESULT OutputFilter::Stop()
{
	// Only a stop from paused or running flushes what is downstream; stopping twice does not flush
	// again.
	if (state != State_Stopped)
		pin->FlushDownstream();
	state = State_Stopped;
	return S_OK;
}

HRESULT OutputFilter::Pause()
{
	// The allocator hands out buffers only once committed, so this is done on leaving the stopped
	// state. Going from running to paused leaves it as it is.
	if (state == State_Stopped)
		pin->CommitAllocator();
	state = State_Paused;
	return S_OK;
}

HRESULT OutputFilter::Run(REFERENCE_TIME)
{
	state = State_Running;
	return S_OK;
}

// State changes take effect within the call that makes them, so there is nothing to wait for and
// the timeout is unused.
HRESULT OutputFilter::GetState(DWORD, FILTER_STATE *out)
{
	if (!out)
		return E_POINTER;
	*out = state;
	return S_OK;
}

HRESULT OutputFilter::SetSyncSource(IReferenceClock *new_clock)
{
	std::lock_guard guard(clock_lock);
	if (new_clock == clock)
		return S_OK;
	// The filter holds a reference on its clock until another replaces it or the filter is
	// destroyed.
	if (new_clock)
		new_clock->AddRef();
	if (clock)
		clock->Release();
	clock = new_clock;
	return S_OK;
}

HRESULT OutputFilter::GetSyncSource(IReferenceClock **out)
{
	if (!out)
		return E_POINTER;
	std::lock_guard guard(clock_lock);
	*out = clock;
	// Taken under the lock, so SetSyncSource cannot release the clock between the read and this
	// call. The caller releases it.
	if (clock)
		clock->AddRef();
	return S_OK;
}

HRESULT OutputFilter::EnumPins(IEnumPins **pins)
{
	if (!pins)
		return E_POINTER;
	*pins = new (std::nothrow) OutputEnumPins(this, 0);
	return *pins ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputFilter::FindPin(LPCWSTR id, IPin **found)
{
	if (!id || !found)
		return E_POINTER;
	// The same text that the pin's QueryId returns; the two must stay equal for a host to find the
	// pin again by its id.
	if (std::wcscmp(id, L"Output Pin") == 0)
		return hand_out_interface(static_cast<IPin *>(pin), reinterpret_cast<void **>(found));
	*found = nullptr;
	return VFW_E_NOT_FOUND;
}

HRESULT OutputFilter::QueryFilterInfo(FILTER_INFO *info)
{
	if (!info)
		return E_POINTER;
	std::wcsncpy(info->achName, FilterName(), 127);
	// wcsncpy writes no terminator when the name fills all 127 characters.
	info->achName[127] = L'\0';
	info->pGraph = graph;
	// The caller owns this reference and releases pGraph.
	if (graph)
		graph->AddRef();
	return S_OK;
}

HRESULT OutputFilter::JoinFilterGraph(IFilterGraph *new_graph, LPCWSTR)
{
	// No reference is taken: the graph holds references on its filters, so a counted pointer back
	// would keep both alive. Null arrives here when the filter leaves the graph.
	graph = new_graph;
	return S_OK;
}

HRESULT OutputFilter::QueryVendorInfo(LPWSTR *)
{
	return E_NOTIMPL;
}

void OutputFilter::AddVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval)
{
	pin->AddVideoFormat(code, width, height, interval);
}

bool OutputFilter::SetVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval)
{
	return pin->SetVideoFormat(code, width, height, interval);
}

} // namespace DShow
