// The memory allocator and its samples. A sample keeps its allocator alive while it is out, so
// buffers outlive a Decommit until the last sample comes back.
#include "memory-allocator.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "dshow-interfaces.h"
#include "reference-count.h"

namespace {

// The two classes depend on each other. GetBuffer takes a sample off the free list and adds a
// reference to the allocator; the sample's last Release calls ReleaseBuffer, which puts it back
// and drops that reference. The allocator therefore cannot be destroyed while a sample is out, and
// the plain reference a sample holds to its owner stays valid.
class MemoryAllocator;

class MemorySample final : public IMediaSample {
      public:
	MemorySample(MemoryAllocator &owner, const ALLOCATOR_PROPERTIES &properties);
	virtual ~MemorySample() = default;

	// A fresh sample as the allocator hands it out: one reference, no times, no flags.
	void hand_out();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override { return references.add(); }
	ULONG Release() override;

	HRESULT GetPointer(BYTE **buffer) override;
	LONG GetSize() override { return size; }
	HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) override;
	HRESULT SetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) override;
	HRESULT IsSyncPoint() override { return sync_point ? S_OK : S_FALSE; }
	HRESULT SetSyncPoint(BOOL value) override;
	HRESULT IsPreroll() override { return preroll ? S_OK : S_FALSE; }
	HRESULT SetPreroll(BOOL value) override;
	LONG GetActualDataLength() override { return actual_length; }
	HRESULT SetActualDataLength(LONG length) override;
	// Receivers here read the type from the connection; a sample carries none.
	HRESULT GetMediaType(AM_MEDIA_TYPE **type) override;
	HRESULT SetMediaType(AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
	HRESULT IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
	HRESULT SetDiscontinuity(BOOL value) override;
	HRESULT GetMediaTime(LONGLONG *start, LONGLONG *end) override;
	HRESULT SetMediaTime(LONGLONG *start, LONGLONG *end) override;

      private:
	// Zero while the sample lies in the free list; hand_out raises it to 1. Reaching 0 again
	// returns the sample and does not delete it, as the allocator owns it.
	ReferenceCount references{0};
	MemoryAllocator &owner;
	std::unique_ptr<BYTE[]> storage;
	// The aligned start of the buffer inside storage, with at least cbPrefix bytes before it.
	BYTE *data = nullptr;
	LONG size = 0;
	LONG actual_length = 0;
	bool has_time = false;
	REFERENCE_TIME start_time = 0;
	REFERENCE_TIME end_time = 0;
	bool has_media_time = false;
	LONGLONG media_start = 0;
	LONGLONG media_end = 0;
	bool sync_point = false;
	bool preroll = false;
	bool discontinuity = false;
};

class MemoryAllocator final : public IMemAllocator {
      public:
	virtual ~MemoryAllocator() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override { return references.add(); }
	ULONG Release() override;

	HRESULT SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) override;
	HRESULT GetProperties(ALLOCATOR_PROPERTIES *properties) override;
	HRESULT Commit() override;
	HRESULT Decommit() override;
	HRESULT GetBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *end, DWORD flags) override;
	HRESULT ReleaseBuffer(IMediaSample *sample) override;

      private:
	// The first reference belongs to create_memory_allocator, which drops it once QueryInterface
	// has taken the caller's.
	ReferenceCount references{1};
	std::mutex lock;
	std::condition_variable sample_returned;
	ALLOCATOR_PROPERTIES properties{};
	bool committed = false;
	// Owns every sample, in use or not, while free_samples only points at the idle ones. Equal
	// sizes mean that none is out.
	std::vector<std::unique_ptr<MemorySample>> samples;
	std::vector<MemorySample *> free_samples;
};

MemorySample::MemorySample(MemoryAllocator &owner, const ALLOCATOR_PROPERTIES &properties)
    : owner(owner), size(properties.cbBuffer)
{
	const size_t align = static_cast<size_t>(properties.cbAlign);
	// The extra align bytes leave room for moving the start up, which takes at most align - 1.
	const size_t total =
		static_cast<size_t>(properties.cbPrefix) + static_cast<size_t>(properties.cbBuffer) + align;
	storage = std::make_unique<BYTE[]>(total);
	const auto first = reinterpret_cast<uintptr_t>(storage.get()) + static_cast<uintptr_t>(properties.cbPrefix);
	// Rounds up to a multiple of align, which SetProperties keeps at 1 or more. With storage at
	// 1000, prefix 4 and align 16, first is 1004 and data becomes (1004 + 15) / 16 * 16 = 1008.
	data = reinterpret_cast<BYTE *>((first + align - 1) / align * align);
}

// Called by GetBuffer under the allocator's lock. The bytes in the buffer are left as the last
// user wrote them; only the description is reset.
void MemorySample::hand_out()
{
	references.add();
	actual_length = 0;
	has_time = has_media_time = false;
	sync_point = preroll = discontinuity = false;
}

HRESULT MemorySample::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IMediaSample) {
		*object = static_cast<IMediaSample *>(this);
		AddRef();
		return S_OK;
	}
	*object = nullptr;
	return E_NOINTERFACE;
}

ULONG MemorySample::Release()
{
	const ULONG left = references.release();
	// This may destroy the allocator and this sample with it, so nothing but the local count is
	// touched afterwards.
	if (left == 0)
		owner.ReleaseBuffer(this);
	return left;
}

HRESULT MemorySample::GetPointer(BYTE **buffer)
{
	if (!buffer)
		return E_POINTER;
	*buffer = data;
	return S_OK;
}

HRESULT MemorySample::GetTime(REFERENCE_TIME *start, REFERENCE_TIME *end)
{
	if (!start || !end)
		return E_POINTER;
	if (!has_time)
		return VFW_E_SAMPLE_TIME_NOT_SET;
	*start = start_time;
	*end = end_time;
	return S_OK;
}

HRESULT MemorySample::SetTime(REFERENCE_TIME *start, REFERENCE_TIME *end)
{
	// Either pointer being null clears both times, and GetTime then reports that they are not set.
	has_time = start && end;
	if (has_time) {
		start_time = *start;
		end_time = *end;
	}
	return S_OK;
}

HRESULT MemorySample::SetSyncPoint(BOOL value)
{
	sync_point = value;
	return S_OK;
}

HRESULT MemorySample::SetPreroll(BOOL value)
{
	preroll = value;
	return S_OK;
}

HRESULT MemorySample::SetActualDataLength(LONG length)
{
	// Keeps the length within the buffer, without counting the prefix or the alignment bytes.
	if (length < 0 || length > size)
		return E_INVALIDARG;
	actual_length = length;
	return S_OK;
}

HRESULT MemorySample::GetMediaType(AM_MEDIA_TYPE **type)
{
	if (!type)
		return E_POINTER;
	*type = nullptr;
	return S_FALSE;
}

HRESULT MemorySample::SetDiscontinuity(BOOL value)
{
	discontinuity = value;
	return S_OK;
}

HRESULT MemorySample::GetMediaTime(LONGLONG *start, LONGLONG *end)
{
	if (!start || !end)
		return E_POINTER;
	if (!has_media_time)
		return VFW_E_MEDIA_TIME_NOT_SET;
	*start = media_start;
	*end = media_end;
	return S_OK;
}

HRESULT MemorySample::SetMediaTime(LONGLONG *start, LONGLONG *end)
{
	// Follows the same rule as SetTime: one null pointer clears the pair.
	has_media_time = start && end;
	if (has_media_time) {
		media_start = *start;
		media_end = *end;
	}
	return S_OK;
}

HRESULT MemoryAllocator::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
		*object = static_cast<IMemAllocator *>(this);
		AddRef();
		return S_OK;
	}
	*object = nullptr;
	return E_NOINTERFACE;
}

ULONG MemoryAllocator::Release()
{
	return release_reference(this, references);
}

HRESULT MemoryAllocator::SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual)
{
	if (!request || !actual)
		return E_POINTER;
	std::lock_guard guard(lock);
	if (committed)
		return VFW_E_ALREADY_COMMITTED;
	// Samples still out after a Decommit would be destroyed by the clear below while someone is
	// using them.
	if (free_samples.size() != samples.size())
		return VFW_E_BUFFERS_OUTSTANDING;
	// An alignment of 0 is taken as 1, which also keeps the rounding in MemorySample from dividing
	// by zero.
	const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
	// The last test accepts powers of two only: 16 & 15 is 0, but 12 & 11 is 8.
	if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cbPrefix < 0 || align < 0 ||
	    (align & (align - 1)) != 0)
		return E_INVALIDARG;
	properties = {request->cBuffers, request->cbBuffer, align, request->cbPrefix};
	*actual = properties;
	// The old buffers have the old sizes; with the list empty, the next Commit builds new ones.
	// Both lists go together, as one points into the other.
	samples.clear();
	free_samples.clear();
	return S_OK;
}

HRESULT MemoryAllocator::GetProperties(ALLOCATOR_PROPERTIES *out)
{
	if (!out)
		return E_POINTER;
	std::lock_guard guard(lock);
	*out = properties;
	return S_OK;
}

HRESULT MemoryAllocator::Commit()
{
	std::lock_guard guard(lock);
	// The size is 0 only until SetProperties has succeeded once, since it refuses buffers of 0
	// bytes.
	if (properties.cbBuffer == 0)
		return VFW_E_SIZENOTSET;
	// Samples kept from an earlier Commit are used again, including any that are still out and
	// will come back later.
	if (samples.empty()) {
		for (LONG i = 0; i < properties.cBuffers; i++) {
			samples.push_back(std::make_unique<MemorySample>(*this, properties));
			free_samples.push_back(samples.back().get());
		}
	}
	committed = true;
	return S_OK;
}

// Frees no memory. It stops the handing out and wakes the threads blocked in GetBuffer, which then
// return VFW_E_NOT_COMMITTED. The buffers stay until SetProperties or the end of the allocator.
HRESULT MemoryAllocator::Decommit()
{
	std::lock_guard guard(lock);
	committed = false;
	sample_returned.notify_all();
	return S_OK;
}

HRESULT MemoryAllocator::GetBuffer(IMediaSample **sample, REFERENCE_TIME *, REFERENCE_TIME *, DWORD)
{
	if (!sample)
		return E_POINTER;
	*sample = nullptr;
	std::unique_lock guard(lock);
	// Blocks without a time limit until a sample comes back or Decommit is called; the times and
	// flags passed in play no part. Decommit is looked at first below, so a free sample is not
	// handed out after it.
	sample_returned.wait(guard, [this] { return !committed || !free_samples.empty(); });
	if (!committed)
		return VFW_E_NOT_COMMITTED;
	MemorySample *handed = free_samples.back();
	free_samples.pop_back();
	handed->hand_out();
	// Held on behalf of the sample and dropped by ReleaseBuffer.
	references.add();
	*sample = handed;
	return S_OK;
}

// Reached from MemorySample::Release when the sample's count is 0. The sample must come from this
// allocator, because the cast and the free list take it as given.
HRESULT MemoryAllocator::ReleaseBuffer(IMediaSample *sample)
{
	{
		// The inner block ends the lock before Release, which may delete the allocator together
		// with the mutex; the guard must not unlock it after that.
		std::lock_guard guard(lock);
		free_samples.push_back(static_cast<MemorySample *>(sample));
		sample_returned.notify_all();
	}
	Release();
	return S_OK;
}

} // namespace

HRESULT create_memory_allocator(REFIID riid, void **object)
{
	auto *allocator = new (std::nothrow) MemoryAllocator;
	if (!allocator)
		return E_OUTOFMEMORY;
	const HRESULT result = allocator->QueryInterface(riid, object);
	// On success this leaves the caller's reference as the only one; when the interface is unknown
	// it destroys the allocator.
	allocator->Release();
	return result;
}
