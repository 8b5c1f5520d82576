// The one video output pin of a source filter: its offered formats and current format, the
// connection to a downstream pin and the samples pushed through it.
#pragma once

#include <mutex>
#include <vector>

#include "dshow-interfaces.h"
#include "reference-count.h"
#include "video-format.h"

namespace DShow {

class OutputFilter;

class OutputPin final : public IPin, public IAMStreamConfig, public IKsPropertySet {
      public:
	explicit OutputPin(OutputFilter *filter);
	virtual ~OutputPin();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;

	// IPin
	HRESULT Connect(IPin *receiver, const AM_MEDIA_TYPE *type) override;
	HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	HRESULT Disconnect() override;
	HRESULT ConnectedTo(IPin **pin) override;
	HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) override;
	HRESULT QueryPinInfo(PIN_INFO *info) override;
	HRESULT QueryDirection(PIN_DIRECTION *direction) override;
	HRESULT QueryId(LPWSTR *id) override;
	HRESULT QueryAccept(const AM_MEDIA_TYPE *type) override;
	HRESULT EnumMediaTypes(IEnumMediaTypes **types) override;
	HRESULT QueryInternalConnections(IPin **pins, ULONG *count) override;
	HRESULT EndOfStream() override;
	HRESULT BeginFlush() override;
	HRESULT EndFlush() override;
	HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

	// IAMStreamConfig
	HRESULT SetFormat(AM_MEDIA_TYPE *type) override;
	HRESULT GetFormat(AM_MEDIA_TYPE **type) override;
	HRESULT GetNumberOfCapabilities(int *count, int *size) override;
	HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

	// IKsPropertySet
	HRESULT Set(REFGUID set, DWORD id, void *instance_data, DWORD instance_length, void *data,
		    DWORD data_length) override;
	HRESULT Get(REFGUID set, DWORD id, void *instance_data, DWORD instance_length, void *data, DWORD data_length,
		    DWORD *returned) override;
	HRESULT QuerySupported(REFGUID set, DWORD id, DWORD *support) override;

	// For the filter that owns the pin.
	void AddVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval);
	bool SetVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval);
	// The next sample's buffer and its size; false when there is none to fill.
	bool LockSampleData(BYTE **data, LONG *size);
	void SendSample(REFERENCE_TIME start, REFERENCE_TIME end);

	video_format_code GetFormatCode();
	int32_t GetWidth();
	int32_t GetHeight();
	uint64_t GetInterval();

	void CommitAllocator();
	// BeginFlush and EndFlush downstream, when connected.
	void FlushDownstream();

	// For the media-type enumerator.
	size_t OfferedTypeCount();
	AM_MEDIA_TYPE *CloneOfferedType(size_t index);

      private:
	bool ReallocateBuffers(IPin *receiver, bool connecting);
	IMemInputPin *ConnectedInput();

	ReferenceCount references{0};
	// The host's threads and the filter's frame thread both reach the connection, the allocator,
	// the held sample and the current format; the lock is never held across a call that may wait
	// on downstream (GetBuffer, Receive, the flushes).
	std::recursive_mutex lock;
	std::vector<AM_MEDIA_TYPE> offered_types;
	AM_MEDIA_TYPE current_type{};
	video_format_code current_code = VIDEO_FORMAT_NONE;
	uint64_t current_interval = 0;
	int32_t current_width = 0;
	int32_t current_height = 0;
	bool new_type = false;
	IPin *connected = nullptr;
	OutputFilter *filter;
	IMemAllocator *allocator = nullptr;
	IMediaSample *sample = nullptr;
	LONG sample_size = 0;
};

} // namespace DShow
