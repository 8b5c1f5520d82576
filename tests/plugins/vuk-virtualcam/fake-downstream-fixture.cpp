// The tests' downstream pin, its allocator and its samples.
#include "fake-downstream.hpp"

#include <atomic>
#include <cstring>

namespace vcam_test {

namespace {

// Plays the receiving side of a DirectShow connection and records what a source filter does with
// it. The filter asks the pin for its allocator, commits it, takes samples from it and passes them
// to Receive, which copies data, times and flags so that tests can inspect them after the sample
// is gone. Pin and allocator guard their records with locks, so a test can read them while another
// thread delivers. Objects count references in the COM way and delete themselves at zero.
class FakeSample final : public IMediaSample {
      public:
	// Fills the buffer with a known byte, so a test can tell which parts were left unwritten.
	explicit FakeSample(LONG size) : buffer(static_cast<size_t>(size), FakeAllocator::fresh_byte) {}
	virtual ~FakeSample() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override
	{
		if (riid == IID_IUnknown || riid == IID_IMediaSample) {
			AddRef();
			*object = static_cast<IMediaSample *>(this);
			return S_OK;
		}
		*object = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return ++references; }
	ULONG Release() override
	{
		// Kept in a local, because the member no longer exists after the delete.
		const ULONG left = --references;
		if (left == 0)
			delete this;
		return left;
	}
	HRESULT GetPointer(BYTE **data) override
	{
		*data = buffer.data();
		return S_OK;
	}
	LONG GetSize() override { return static_cast<LONG>(buffer.size()); }
	HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) override
	{
		*start = start_time;
		*end = end_time;
		return S_OK;
	}
	HRESULT SetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) override
	{
		start_time = *start;
		end_time = *end;
		return S_OK;
	}
	// Both answers are success codes, so callers have to compare with S_OK; SUCCEEDED would be
	// true for either.
	HRESULT IsSyncPoint() override { return sync_point ? S_OK : S_FALSE; }
	HRESULT SetSyncPoint(BOOL value) override
	{
		sync_point = value;
		return S_OK;
	}
	HRESULT IsPreroll() override { return S_FALSE; }
	HRESULT SetPreroll(BOOL) override { return S_OK; }
	LONG GetActualDataLength() override { return actual_length; }
	HRESULT SetActualDataLength(LONG length) override
	{
		actual_length = length;
		return S_OK;
	}
	HRESULT GetMediaType(AM_MEDIA_TYPE **) override { return E_NOTIMPL; }
	HRESULT SetMediaType(AM_MEDIA_TYPE *type) override
	{
		subtype = type->subtype;
		// Copies the header out, as the format block belongs to the caller. A missing or shorter
		// block changes the subtype and leaves the stored format as it was.
		if (type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
			VIDEOINFOHEADER info;
			std::memcpy(&info, type->pbFormat, sizeof(info));
			format = info;
		}
		return S_OK;
	}
	HRESULT IsDiscontinuity() override { return S_FALSE; }
	HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
	HRESULT GetMediaTime(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
	HRESULT SetMediaTime(LONGLONG *, LONGLONG *) override { return S_OK; }

	// Both values stay empty unless SetMediaType was called on this sample, which is how a test
	// sees a format change travel with a sample.
	void add_media_type(ReceivedSample &out) const
	{
		out.new_subtype = subtype;
		out.new_format = format;
	}

      private:
	std::atomic<ULONG> references{1};
	std::vector<uint8_t> buffer;
	// Zero until the filter sets it, so Receive copies no bytes from a sample whose length was
	// never given.
	LONG actual_length = 0;
	REFERENCE_TIME start_time = 0;
	REFERENCE_TIME end_time = 0;
	bool sync_point = false;
	std::optional<GUID> subtype;
	std::optional<VIDEOINFOHEADER> format;
};

} // namespace

// The allocator gets this pin as its owner and logs into the same list, so tests can check the
// order of calls across both objects.
FakeDownstream::FakeDownstream(DownstreamOptions options) : options(options), allocator(new FakeAllocator(*this)) {}

FakeDownstream::~FakeDownstream()
{
	// `notified` may be the pin's own allocator. It was counted separately, so each pointer gives
	// back its own reference.
	if (notified)
		notified->Release();
	allocator->Release();
}

HRESULT FakeDownstream::QueryInterface(REFIID riid, void **object)
{
	if (riid == IID_IUnknown || riid == IID_IPin) {
		AddRef();
		*object = static_cast<IPin *>(this);
		return S_OK;
	}
	// With has_memory_input off, the pin can be connected to but offers no way to pass samples.
	// Each interface needs its own cast, since the two bases have different addresses in the
	// object.
	if (riid == IID_IMemInputPin && options.has_memory_input) {
		AddRef();
		*object = static_cast<IMemInputPin *>(this);
		return S_OK;
	}
	*object = nullptr;
	return E_NOINTERFACE;
}

ULONG FakeDownstream::AddRef()
{
	return ++references;
}

ULONG FakeDownstream::Release()
{
	const ULONG left = --references;
	if (left == 0)
		delete this;
	return left;
}

HRESULT FakeDownstream::ReceiveConnection(IPin *, const AM_MEDIA_TYPE *type)
{
	// record takes the same lock, so it runs before the guard; under it, one thread would lock
	// twice.
	record("ReceiveConnection");
	std::lock_guard guard(lock);
	// Noted even when the configured answer refuses the connection.
	if (type)
		subtype_at_connection = type->subtype;
	return options.receive_connection;
}

HRESULT FakeDownstream::BeginFlush()
{
	record("BeginFlush");
	return S_OK;
}

HRESULT FakeDownstream::EndFlush()
{
	record("EndFlush");
	return S_OK;
}

HRESULT FakeDownstream::GetAllocator(IMemAllocator **out)
{
	record("GetAllocator");
	if (!options.own_allocator) {
		*out = nullptr;
		return VFW_E_NO_ALLOCATOR;
	}
	allocator->AddRef();
	*out = allocator;
	return S_OK;
}

HRESULT FakeDownstream::NotifyAllocator(IMemAllocator *chosen, BOOL)
{
	record("NotifyAllocator");
	// Takes the new reference before dropping the old one, so being told of the same allocator
	// twice cannot destroy it in between.
	chosen->AddRef();
	std::lock_guard guard(lock);
	if (notified)
		notified->Release();
	notified = chosen;
	return S_OK;
}

HRESULT FakeDownstream::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties)
{
	// Not logged, so this query does not appear in calls().
	if (!options.states_requirements)
		return E_NOTIMPL;
	*properties = options.requirements;
	return S_OK;
}

HRESULT FakeDownstream::Receive(IMediaSample *sample)
{
	ReceivedSample copy;
	BYTE *data = nullptr;
	sample->GetPointer(&data);
	// Copies the length the filter declared, not the whole buffer.
	copy.data.assign(data, data + sample->GetActualDataLength());
	sample->GetTime(&copy.start, &copy.end);
	copy.sync_point = sample->IsSyncPoint() == S_OK;
	// Samples from another allocator fail the cast and are recorded without a subtype or format.
	if (auto *own = dynamic_cast<FakeSample *>(sample))
		own->add_media_type(copy);
	std::lock_guard guard(lock);
	received.push_back(copy);
	return S_OK;
}

std::vector<std::string> FakeDownstream::calls()
{
	std::lock_guard guard(lock);
	return call_log;
}

void FakeDownstream::record(const std::string &call)
{
	std::lock_guard guard(lock);
	call_log.push_back(call);
}

std::vector<ReceivedSample> FakeDownstream::samples()
{
	std::lock_guard guard(lock);
	return received;
}

size_t FakeDownstream::sample_count()
{
	std::lock_guard guard(lock);
	return received.size();
}

IMemAllocator *FakeDownstream::notified_allocator()
{
	std::lock_guard guard(lock);
	// The caller gets a reference of its own to release, or null if no allocator was announced
	// yet.
	if (notified)
		notified->AddRef();
	return notified;
}

std::optional<GUID> FakeDownstream::connection_subtype()
{
	std::lock_guard guard(lock);
	return subtype_at_connection;
}

HRESULT FakeAllocator::QueryInterface(REFIID riid, void **object)
{
	if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
		AddRef();
		*object = static_cast<IMemAllocator *>(this);
		return S_OK;
	}
	*object = nullptr;
	return E_NOINTERFACE;
}

ULONG FakeAllocator::AddRef()
{
	return ++references;
}

ULONG FakeAllocator::Release()
{
	const ULONG left = --references;
	if (left == 0)
		delete this;
	return left;
}

HRESULT FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual)
{
	// record takes and frees the pin's lock before this object's own is taken, so the two are not
	// nested.
	owner.record("SetProperties");
	std::lock_guard guard(lock);
	// Grants the request unchanged, so later samples have exactly the cbBuffer asked for.
	current = *request;
	*actual = current;
	return S_OK;
}

HRESULT FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES *properties)
{
	std::lock_guard guard(lock);
	*properties = current;
	return S_OK;
}

HRESULT FakeAllocator::Commit()
{
	owner.record("Commit");
	std::lock_guard guard(lock);
	is_committed = true;
	return S_OK;
}

HRESULT FakeAllocator::Decommit()
{
	owner.record("Decommit");
	std::lock_guard guard(lock);
	is_committed = false;
	return S_OK;
}

HRESULT FakeAllocator::GetBuffer(IMediaSample **sample, REFERENCE_TIME *, REFERENCE_TIME *, DWORD)
{
	std::lock_guard guard(lock);
	// Fails at once instead of waiting for a commit. After a commit each call makes a new sample,
	// so cBuffers sets no limit, and the caller owns the sample's first reference.
	if (!is_committed) {
		*sample = nullptr;
		return VFW_E_NOT_COMMITTED;
	}
	*sample = new FakeSample(current.cbBuffer);
	// Counts successful calls only; samples that come back are not subtracted.
	handed_out++;
	return S_OK;
}

bool FakeAllocator::committed()
{
	std::lock_guard guard(lock);
	return is_committed;
}

size_t FakeAllocator::buffers_handed_out()
{
	std::lock_guard guard(lock);
	return handed_out;
}

ALLOCATOR_PROPERTIES FakeAllocator::properties()
{
	std::lock_guard guard(lock);
	return current;
}

} // namespace vcam_test
