// The output pin: connection and allocator negotiation, stream configuration, the pin category,
// and the samples the owning filter fills and sends.
#include "output-pin.h"

#include <cwchar>
#include <new>

#include "com-runtime.h"
#include "output-enums.h"
#include "output-filter.h"

namespace DShow {

namespace {

// The size GetNumberOfCapabilities reports, for the buffer that GetStreamCaps fills.
constexpr int stream_caps_size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
constexpr DWORD pin_category_size = sizeof(GUID);

// The VIDEOINFOHEADER of a format block, or null when the block is too short to hold one.
const VIDEOINFOHEADER *video_info_of(const AM_MEDIA_TYPE &type)
{
	if (!type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
		return nullptr;
	return reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
}

// Shared by Get and QuerySupported so both give the same answer. The set is checked first: an
// unknown set gets the set error whatever the id.
HRESULT check_pin_property(REFGUID set, DWORD id)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	return S_OK;
}

} // namespace

// The filter is not referenced, since it owns the pin.
OutputPin::OutputPin(OutputFilter *filter) : filter(filter) {}

OutputPin::~OutputPin()
{
	// A sample locked but not sent is still held here; it goes back before the allocator it came
	// from is released.
	if (sample)
		sample->Release();
	if (allocator)
		allocator->Release();
	if (connected)
		connected->Release();
	free_media_type(&current_type);
	for (auto &type : offered_types)
		free_media_type(&type);
}

HRESULT OutputPin::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	// The pin has several interface bases, each at its own address, so the casts matter. IUnknown
	// has to give the same pointer on each request, as COM compares objects by it; IPin serves for
	// that.
	if (riid == IID_IUnknown || riid == IID_IPin)
		return hand_out_interface(static_cast<IPin *>(this), object);
	if (riid == IID_IAMStreamConfig)
		return hand_out_interface(static_cast<IAMStreamConfig *>(this), object);
	if (riid == IID_IKsPropertySet)
		return hand_out_interface(static_cast<IKsPropertySet *>(this), object);
	return refuse_interface(object);
}

ULONG OutputPin::AddRef()
{
	return references.add();
}

ULONG OutputPin::Release()
{
	return release_reference(this, references);
}

// The host's suggested type is not used: the receiver is offered the pin's current type and either
// takes it or the connection fails.
HRESULT OutputPin::Connect(IPin *receiver, const AM_MEDIA_TYPE *)
{
	if (!receiver)
		return E_POINTER;
	FILTER_STATE state;
	filter->GetState(0, &state);
	if (state == State_Running)
		return VFW_E_NOT_STOPPED;
	std::lock_guard guard(lock);
	if (connected)
		return VFW_E_ALREADY_CONNECTED;
	if (FAILED(receiver->ReceiveConnection(this, &current_type)))
		return E_FAIL;
	// Passing true leaves the new allocator uncommitted; the filter commits it when it pauses.
	if (!ReallocateBuffers(receiver, true))
		return E_FAIL;
	// Held until Disconnect or the destructor; the pin counts as connected only from the next line
	// on.
	receiver->AddRef();
	connected = receiver;
	return S_OK;
}

HRESULT OutputPin::ReceiveConnection(IPin *, const AM_MEDIA_TYPE *)
{
	return S_OK;
}

HRESULT OutputPin::Disconnect()
{
	std::lock_guard guard(lock);
	if (!connected)
		return S_FALSE;
	if (allocator) {
		// Decommitting ends a GetBuffer wait in LockSampleData, which waits without the lock and
		// so lets this method in. Once allocator is null, that call sees the change and gives its
		// sample back.
		allocator->Decommit();
		allocator->Release();
		allocator = nullptr;
	}
	connected->Release();
	connected = nullptr;
	return S_OK;
}

HRESULT OutputPin::ConnectedTo(IPin **pin)
{
	if (!pin)
		return E_POINTER;
	std::lock_guard guard(lock);
	*pin = connected;
	if (!connected)
		return VFW_E_NOT_CONNECTED;
	// The caller's own reference, taken while the lock keeps the connection in place.
	connected->AddRef();
	return S_OK;
}

HRESULT OutputPin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
	std::lock_guard guard(lock);
	if (!connected)
		return VFW_E_NOT_CONNECTED;
	if (!type)
		return S_FALSE;
	*type = {};
	return copy_media_type(type, &current_type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputPin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	// The caller releases pFilter.
	filter->AddRef();
	info->pFilter = filter;
	info->dir = PINDIR_OUTPUT;
	std::lock_guard guard(lock);
	const WCHAR *name = current_type.majortype == MEDIATYPE_Video ? L"Video Output" : L"Audio Output";
	std::wcsncpy(info->achName, name, 127);
	info->achName[127] = L'\0';
	return S_OK;
}

HRESULT OutputPin::QueryDirection(PIN_DIRECTION *direction)
{
	if (!direction)
		return E_POINTER;
	*direction = PINDIR_OUTPUT;
	return S_OK;
}

HRESULT OutputPin::QueryId(LPWSTR *id)
{
	if (!id)
		return E_POINTER;
	// sizeof counts the terminator: ten characters and the null make eleven WCHARs. The caller
	// frees the copy with CoTaskMemFree.
	static constexpr WCHAR name[] = L"Output Pin";
	*id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(name)));
	if (!*id)
		return E_OUTOFMEMORY;
	std::memcpy(*id, name, sizeof(name));
	return S_OK;
}

HRESULT OutputPin::QueryAccept(const AM_MEDIA_TYPE *)
{
	return S_OK;
}

HRESULT OutputPin::EnumMediaTypes(IEnumMediaTypes **types)
{
	if (!types)
		return E_POINTER;
	*types = new (std::nothrow) OutputEnumMediaTypes(this, 0);
	return *types ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputPin::QueryInternalConnections(IPin **, ULONG *)
{
	return E_NOTIMPL;
}

// End of stream, flushes and new segments are calls an output pin makes on the input pin after it,
// so this method and the next three have nothing to act on.
HRESULT OutputPin::EndOfStream()
{
	return S_OK;
}

HRESULT OutputPin::BeginFlush()
{
	return S_OK;
}

HRESULT OutputPin::EndFlush()
{
	return S_OK;
}

HRESULT OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
	return S_OK;
}

HRESULT OutputPin::SetFormat(AM_MEDIA_TYPE *type)
{
	if (!type)
		return VFW_E_INVALIDMEDIATYPE;
	// The size is read from the host's format block: one too short for it, or a size no frame
	// can have, is refused rather than read past or sized from.
	const VIDEOINFOHEADER *info = video_info_of(*type);
	// ARGB32 serves only to test the size here; the type's real format code is read further down.
	if (!info ||
	    video_format_image_size(VIDEO_FORMAT_ARGB32, info->bmiHeader.biWidth, info->bmiHeader.biHeight) == 0)
		return VFW_E_INVALIDMEDIATYPE;
	std::lock_guard guard(lock);
	// info points into the host's block, not into current_type, so it stays valid after this copy.
	copy_media_type(&current_type, type);
	video_format_from_media_type(type, &current_code);
	current_width = info->bmiHeader.biWidth;
	current_height = info->bmiHeader.biHeight;
	// In units of 100 ns: 333333 is about 30 frames a second.
	current_interval = static_cast<uint64_t>(info->AvgTimePerFrame);
	return S_OK;
}

HRESULT OutputPin::GetFormat(AM_MEDIA_TYPE **type)
{
	if (!type)
		return E_POINTER;
	std::lock_guard guard(lock);
	*type = clone_media_type(&current_type);
	return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputPin::GetNumberOfCapabilities(int *count, int *size)
{
	if (!count || !size)
		return E_POINTER;
	std::lock_guard guard(lock);
	*count = static_cast<int>(offered_types.size());
	*size = stream_caps_size;
	return S_OK;
}

HRESULT OutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
{
	if (!type || !caps)
		return E_POINTER;
	std::lock_guard guard(lock);
	// The size is cast to int so that -1 compares as negative and reaches the argument check
	// below. An index past the end gets S_FALSE, which tells a host counting upwards that the list
	// is finished.
	if (index >= static_cast<int>(offered_types.size()))
		return S_FALSE;
	if (index < 0)
		return E_INVALIDARG;
	// This reference holds only under the lock, because AddVideoFormat may move the vector's
	// elements.
	const AM_MEDIA_TYPE &offered = offered_types[static_cast<size_t>(index)];
	const VIDEOINFOHEADER *info = video_info_of(offered);
	*type = clone_media_type(&offered);
	if (!*type || !info)
		return E_OUTOFMEMORY;
	const LONG width = info->bmiHeader.biWidth;
	const LONG height = info->bmiHeader.biHeight;
	const auto bit_rate = static_cast<LONG>(info->dwBitRate);
	VIDEO_STREAM_CONFIG_CAPS config{};
	config.guid = FORMAT_VideoInfo;
	config.VideoStandard = 0;
	// Each offered type is one fixed size and rate, so minimum and maximum are equal throughout:
	// 1280x720 at 333333 reports 1280x720 as smallest and largest output and 333333 as both
	// intervals.
	config.InputSize = config.MinCroppingSize = config.MaxCroppingSize = {width, height};
	config.CropGranularityX = width;
	config.CropGranularityY = height;
	config.MinOutputSize = config.MaxOutputSize = {width, height};
	config.MinFrameInterval = config.MaxFrameInterval = info->AvgTimePerFrame;
	config.MinBitsPerSecond = config.MaxBitsPerSecond = bit_rate;
	std::memcpy(caps, &config, sizeof(config));
	return S_OK;
}

HRESULT OutputPin::Set(REFGUID, DWORD, void *, DWORD, void *, DWORD)
{
	return E_NOTIMPL;
}

HRESULT OutputPin::Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD data_length, DWORD *returned)
{
	const HRESULT supported = check_pin_property(set, id);
	if (FAILED(supported))
		return supported;
	// A null data pointer asks only for the size, so returned is then required and receives the
	// size of a GUID, 16. With data given, returned may be null.
	if (!data || returned) {
		if (!returned)
			return E_POINTER;
		*returned = pin_category_size;
		if (!data)
			return S_OK;
	}
	if (data_length < pin_category_size)
		return E_UNEXPECTED;
	// Tells the host that this is a capture pin, not a preview one.
	std::memcpy(data, &PIN_CATEGORY_CAPTURE, pin_category_size);
	return S_OK;
}

HRESULT OutputPin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
	const HRESULT supported = check_pin_property(set, id);
	if (FAILED(supported))
		return supported;
	// The pointer is optional, since the return code alone says whether the property is known.
	if (support)
		*support = KSPROPERTY_SUPPORT_GET;
	return S_OK;
}

void OutputPin::AddVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval)
{
	std::lock_guard guard(lock);
	// The order of these calls fixes the index by which GetStreamCaps and the enumerator find a
	// type. The pin owns the entry's format block and frees it in the destructor.
	offered_types.push_back(make_video_media_type(code, width, height, interval));
}

bool OutputPin::SetVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval)
{
	std::lock_guard guard(lock);
	AM_MEDIA_TYPE type = make_video_media_type(code, width, height, interval);
	copy_media_type(&current_type, &type);
	// current_type has its own copy by now, so the temporary one is freed on each path.
	free_media_type(&type);
	// An unchanged format keeps its buffers, so calling this repeatedly with the same values does
	// not disturb a running connection.
	if (width == current_width && height == current_height && interval == current_interval && code == current_code)
		return true;
	current_width = width;
	current_height = height;
	current_interval = interval;
	current_code = code;
	// Connect allocates later, from the values just stored.
	if (!connected)
		return true;
	// Makes LockSampleData attach the new type to the next sample, which is how the receiver
	// learns of a change in mid-stream.
	new_type = true;
	return ReallocateBuffers(connected, false);
}

// The caller must hold the lock and have current_type and current_code up to date, since the
// buffer size comes from them. The old allocator is given up first; the new one comes from the
// receiver or, if it has none, from the system's memory allocator.
bool OutputPin::ReallocateBuffers(IPin *receiver, bool connecting)
{
	IMemInputPin *input = nullptr;
	if (FAILED(receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input))) || !input)
		return false;
	// Used for each exit from here on, so the reference QueryInterface gave is returned whatever
	// the outcome.
	const auto done = [input](bool outcome) {
		input->Release();
		return outcome;
	};
	if (allocator) {
		// Ends a GetBuffer wait on the old allocator, whose buffers may have the wrong size.
		allocator->Decommit();
		allocator->Release();
		allocator = nullptr;
	}
	IMemAllocator *chosen = nullptr;
	HRESULT result = input->GetAllocator(&chosen);
	if (result == VFW_E_NO_ALLOCATOR) {
		if (chosen)
			chosen->Release();
		chosen = nullptr;
		result = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
					  reinterpret_cast<void **>(&chosen));
	}
	if (FAILED(result) || !chosen)
		return done(false);
	// Takes over the reference that came with the pointer, so there is no AddRef.
	allocator = chosen;

	const VIDEOINFOHEADER *info = video_info_of(current_type);
	sample_size =
		info ? video_format_image_size(current_code, info->bmiHeader.biWidth, info->bmiHeader.biHeight) : 0;

	ALLOCATOR_PROPERTIES requested{};
	result = input->GetAllocatorRequirements(&requested);
	// A receiver without wishes of its own gets four buffers aligned to 32 bytes, with no prefix.
	if (result == E_NOTIMPL)
		requested = {4, 0, 32, 0};
	else if (FAILED(result))
		return done(false);
	// The frame size replaces whatever buffer size the receiver asked for.
	requested.cbBuffer = sample_size;
	ALLOCATOR_PROPERTIES actual{};
	if (FAILED(allocator->SetProperties(&requested, &actual)))
		return done(false);
	// During Connect the commit is left to the filter's Pause; a format change on a live
	// connection needs buffers at once.
	if (!connecting && FAILED(allocator->Commit()))
		return done(false);
	// FALSE means the samples are not read-only, so the receiver may write into them.
	input->NotifyAllocator(allocator, FALSE);
	return done(true);
}

// The caller must hold the lock and release the returned pin.
IMemInputPin *OutputPin::ConnectedInput()
{
	IMemInputPin *input = nullptr;
	if (!connected || FAILED(connected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input))))
		return nullptr;
	return input;
}

// Gets an empty buffer for the filter to fill; SendSample then passes it on. The sample is kept in
// the pin between the two calls.
bool OutputPin::LockSampleData(BYTE **data, LONG *size)
{
	IMemAllocator *source = nullptr;
	{
		std::lock_guard guard(lock);
		IMemInputPin *input = ConnectedInput();
		if (!input)
			return false;
		// The input pin was fetched only to see that there is one.
		input->Release();
		if (!allocator)
			return false;
		// A sample from an earlier call that was not sent goes back first, or it would keep one of
		// the few buffers occupied.
		if (sample) {
			sample->Release();
			sample = nullptr;
		}
		source = allocator;
		// Keeps the allocator alive during the wait below, when the lock is not held and
		// Disconnect or SetVideoFormat may drop the pin's own reference.
		source->AddRef();
	}
	// GetBuffer waits while every buffer is downstream; a Disconnect meanwhile decommits and ends it.
	IMediaSample *fresh = nullptr;
	const HRESULT result = source->GetBuffer(&fresh, nullptr, nullptr, 0);
	std::lock_guard guard(lock);
	// Compared while the extra reference is still held: after the release, a new allocator could
	// sit at the same address and pass for the old one.
	const bool same_allocator = source == allocator;
	source->Release();
	if (FAILED(result) || !fresh)
		return false;
	// The connection or format changed during the wait, so this buffer belongs to an allocator no
	// longer in use.
	if (!same_allocator || !connected) {
		fresh->Release();
		return false;
	}
	sample = fresh;
	// After a failure here the sample stays in the pin, and the next call or the destructor
	// releases it.
	if (FAILED(sample->SetActualDataLength(sample_size)) || FAILED(sample->SetDiscontinuity(FALSE)) ||
	    FAILED(sample->SetPreroll(FALSE)) || FAILED(sample->SetSyncPoint(TRUE)) || FAILED(sample->GetPointer(data)))
		return false;
	*size = sample->GetSize();
	if (new_type) {
		sample->SetMediaType(&current_type);
		// Only the first sample after a change carries the type.
		new_type = false;
	}
	return true;
}

// Sends the sample LockSampleData left in the pin; without one, nothing goes out. If the pin is no
// longer connected, the sample stays for the next LockSampleData or the destructor to release.
void OutputPin::SendSample(REFERENCE_TIME start, REFERENCE_TIME end)
{
	IMemInputPin *input = nullptr;
	IMediaSample *sending = nullptr;
	{
		std::lock_guard guard(lock);
		input = ConnectedInput();
		if (!input)
			return;
		// Taking the sample out under the lock makes this call its only owner, so no other call
		// can release it meanwhile.
		sending = sample;
		sample = nullptr;
	}
	if (sending) {
		sending->SetMediaTime(&start, &end);
		sending->SetTime(&start, &end);
		// Called without the lock, as Receive may block for as long as the receiver likes and
		// would hold up Disconnect and format changes.
		input->Receive(sending);
		// The buffer becomes free once the receiver has dropped its references as well.
		sending->Release();
	}
	input->Release();
}

// This getter and the three below lock separately, so values read one after another can come from
// two formats if SetVideoFormat runs in between.
video_format_code OutputPin::GetFormatCode()
{
	std::lock_guard guard(lock);
	return current_code;
}

int32_t OutputPin::GetWidth()
{
	std::lock_guard guard(lock);
	return current_width;
}

int32_t OutputPin::GetHeight()
{
	std::lock_guard guard(lock);
	return current_height;
}

uint64_t OutputPin::GetInterval()
{
	std::lock_guard guard(lock);
	return current_interval;
}

void OutputPin::CommitAllocator()
{
	std::lock_guard guard(lock);
	// There is no allocator before a connection, and a pause then has nothing to commit.
	if (allocator)
		allocator->Commit();
}

void OutputPin::FlushDownstream()
{
	IPin *downstream = nullptr;
	{
		std::lock_guard guard(lock);
		if (!connected)
			return;
		downstream = connected;
		// Keeps the receiver alive through the calls below, which run without the lock because
		// they enter another filter that may call back into this pin.
		downstream->AddRef();
	}
	downstream->BeginFlush();
	// The pair discards what is queued downstream and at once lets it accept samples again.
	downstream->EndFlush();
	downstream->Release();
}

size_t OutputPin::OfferedTypeCount()
{
	std::lock_guard guard(lock);
	return offered_types.size();
}

AM_MEDIA_TYPE *OutputPin::CloneOfferedType(size_t index)
{
	std::lock_guard guard(lock);
	// The index is checked under the same lock as the copy, so a count read earlier need not still
	// hold. Null means either past the end or a failed copy.
	return index < offered_types.size() ? clone_media_type(&offered_types[index]) : nullptr;
}

} // namespace DShow
