// A downstream input pin of the tests' own, with an allocator of its own, that records what the
// virtual camera's output pin does to it and every sample it receives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dshow-interfaces.h"

namespace vcam_test {

struct ReceivedSample {
	std::vector<uint8_t> data;
	REFERENCE_TIME start = 0;
	REFERENCE_TIME end = 0;
	bool sync_point = false;
	// The format the sample announced, when it carried a media type.
	std::optional<GUID> new_subtype;
	std::optional<VIDEOINFOHEADER> new_format;
};

struct DownstreamOptions {
	bool own_allocator = true;        // false: GetAllocator answers VFW_E_NO_ALLOCATOR
	bool states_requirements = false; // false: GetAllocatorRequirements answers E_NOTIMPL
	ALLOCATOR_PROPERTIES requirements{2, 0, 16, 0};
	bool has_memory_input = true; // false: the pin has no IMemInputPin
	HRESULT receive_connection = S_OK;
};

class FakeAllocator;

class FakeDownstream final : public IPin, public IMemInputPin {
      public:
	explicit FakeDownstream(DownstreamOptions options = {});
	virtual ~FakeDownstream();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT Connect(IPin *, const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
	HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	HRESULT Disconnect() override { return S_OK; }
	HRESULT ConnectedTo(IPin **) override { return E_NOTIMPL; }
	HRESULT ConnectionMediaType(AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
	HRESULT QueryPinInfo(PIN_INFO *) override { return E_NOTIMPL; }
	HRESULT QueryDirection(PIN_DIRECTION *) override { return E_NOTIMPL; }
	HRESULT QueryId(LPWSTR *) override { return E_NOTIMPL; }
	HRESULT QueryAccept(const AM_MEDIA_TYPE *) override { return S_OK; }
	HRESULT EnumMediaTypes(IEnumMediaTypes **) override { return E_NOTIMPL; }
	HRESULT QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
	HRESULT EndOfStream() override { return S_OK; }
	HRESULT BeginFlush() override;
	HRESULT EndFlush() override;
	HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

	HRESULT GetAllocator(IMemAllocator **allocator) override;
	HRESULT NotifyAllocator(IMemAllocator *allocator, BOOL read_only) override;
	HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties) override;
	HRESULT Receive(IMediaSample *sample) override;

	// What happened, in order: "ReceiveConnection", "GetAllocator", "NotifyAllocator",
	// "BeginFlush", "EndFlush", and the allocator's "SetProperties", "Commit", "Decommit".
	std::vector<std::string> calls();
	void record(const std::string &call);
	std::vector<ReceivedSample> samples();
	size_t sample_count();
	// The allocator the output pin announced, with a reference, or null.
	IMemAllocator *notified_allocator();
	FakeAllocator *own_allocator() { return allocator; }
	std::optional<GUID> connection_subtype();

      private:
	DownstreamOptions options;
	std::atomic<ULONG> references{1};
	std::mutex lock;
	std::vector<std::string> call_log;
	std::vector<ReceivedSample> received;
	FakeAllocator *allocator;
	IMemAllocator *notified = nullptr;
	std::optional<GUID> subtype_at_connection;
};

// Buffers of the negotiated size, never blocking: a sample is handed out while another waits
// downstream.
class FakeAllocator final : public IMemAllocator {
      public:
	explicit FakeAllocator(FakeDownstream &owner) : owner(owner) {}
	virtual ~FakeAllocator() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) override;
	HRESULT GetProperties(ALLOCATOR_PROPERTIES *properties) override;
	HRESULT Commit() override;
	HRESULT Decommit() override;
	HRESULT GetBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *end, DWORD flags) override;
	HRESULT ReleaseBuffer(IMediaSample *) override { return S_OK; }

	// The fill byte of every new buffer, to see what a sample left unwritten.
	static constexpr uint8_t fresh_byte = 0xAB;
	bool committed();
	ALLOCATOR_PROPERTIES properties();
	// How many buffers GetBuffer handed out: one per tick of a filter that sends.
	size_t buffers_handed_out();

      private:
	FakeDownstream &owner;
	std::atomic<ULONG> references{1};
	std::mutex lock;
	ALLOCATOR_PROPERTIES current{};
	bool is_committed = false;
	size_t handed_out = 0;
};

} // namespace vcam_test
