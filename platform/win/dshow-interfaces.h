// The DirectShow records and interfaces that a video source filter implements and calls, with
// their identifiers; method order is each interface's slot order.
#pragma once

#include <cstddef>

#include "com-unknown.h"

// Fixes the binary contract between a source filter and the graph that hosts it: identifiers
// select an interface, records cross by exact layout, and calls go by slot. The graph reaches pins
// through IBaseFilter, and two pins agree on an AM_MEDIA_TYPE in Connect and ReceiveConnection.
// They then settle on an allocator through IMemInputPin. While streaming, the output pin takes an
// empty sample from IMemAllocator::GetBuffer, fills it and passes it to IMemInputPin::Receive.
inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes = {
	0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_IReferenceClock = {
	0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IAMStreamConfig = {
	0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IKsPropertySet = {
	0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
inline constexpr IID IID_IAMFilterMiscFlags = {
	0x2DD74950, 0xA890, 0x11D1, {0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
inline constexpr IID IID_IFilterMapper2 = {
	0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};

inline constexpr CLSID CLSID_MemoryAllocator = {
	0x1E651CC0, 0xB199, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
inline constexpr CLSID CLSID_FilterMapper2 = {
	0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// Names a category and not a class to create: it is passed to IFilterMapper2 as the group a
// capture filter is registered under.
inline constexpr CLSID CLSID_VideoInputDeviceCategory = {
	0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

// The characters become the first field of the GUID, 0x73646976 with 'v' as the lowest byte.
inline constexpr GUID MEDIATYPE_Video = fourcc_guid(make_fourcc("vids"));
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
	0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
	0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_ARGB32 = {
	0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
	0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID AMPROPSETID_Pin = {0x9B00F101, 0x1567, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr GUID PIN_CATEGORY_CAPTURE = {
	0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// An identifier inside the AMPROPSETID_Pin set: a capture pin answers IKsPropertySet::Get for this
// pair with PIN_CATEGORY_CAPTURE.
inline constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
inline constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 2;
// Automatic graph building passes over filters of this merit, so such a filter is used only when
// an application picks it.
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// formattype says which structure pbFormat points to, and cbFormat gives its size. The block is
// task memory owned by the record, so a plain struct copy shares it: a real copy needs its own
// block, and freeing the record means freeing the block and releasing pUnk first.
struct AM_MEDIA_TYPE {
	GUID majortype;
	GUID subtype;
	BOOL bFixedSizeSamples;
	BOOL bTemporalCompression;
	// Meaningful only when bFixedSizeSamples is set.
	ULONG lSampleSize;
	GUID formattype;
	IUnknown *pUnk;
	ULONG cbFormat;
	BYTE *pbFormat;
};

struct BITMAPINFOHEADER {
	DWORD biSize;
	LONG biWidth;
	// For uncompressed RGB a positive height means the bottom row comes first and a negative one
	// the top row, so size calculations need the absolute value.
	LONG biHeight;
	WORD biPlanes;
	WORD biBitCount;
	DWORD biCompression;
	// RGB rows are padded to four bytes: 638 pixels at 24 bits take 1914 bytes, stored as 1916, so
	// 480 rows need 919,680.
	DWORD biSizeImage;
	LONG biXPelsPerMeter;
	LONG biYPelsPerMeter;
	DWORD biClrUsed;
	DWORD biClrImportant;
};
// Nine four-byte fields and two two-byte fields; this fails where LONG or DWORD is wider than 32
// bits.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
	RECT rcSource;
	RECT rcTarget;
	DWORD dwBitRate;
	DWORD dwBitErrorRate;
	// Counted in units of 100 nanoseconds: 30 frames a second gives 333,333.
	REFERENCE_TIME AvgTimePerFrame;
	BITMAPINFOHEADER bmiHeader;
};
// Two 16-byte rectangles, two four-byte rates and the eight-byte frame time put the bitmap header
// at 48, and its 40 bytes end the record at 88.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct VIDEO_STREAM_CONFIG_CAPS {
	GUID guid;
	ULONG VideoStandard;
	SIZE InputSize;
	SIZE MinCroppingSize;
	SIZE MaxCroppingSize;
	int CropGranularityX;
	int CropGranularityY;
	int CropAlignX;
	int CropAlignY;
	SIZE MinOutputSize;
	SIZE MaxOutputSize;
	int OutputGranularityX;
	int OutputGranularityY;
	int StretchTapsX;
	int StretchTapsY;
	int ShrinkTapsX;
	int ShrinkTapsY;
	// The shortest interval is the highest frame rate, so the minimum here is the upper limit on
	// speed.
	LONGLONG MinFrameInterval;
	LONGLONG MaxFrameInterval;
	LONG MinBitsPerSecond;
	LONG MaxBitsPerSecond;
};
// The fields before MinFrameInterval end at byte 100, and four bytes of padding align it to 104;
// GetStreamCaps fills this layout through a bare byte pointer.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

struct ALLOCATOR_PROPERTIES {
	LONG cBuffers;
	LONG cbBuffer;
	LONG cbAlign;
	LONG cbPrefix;
};

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct IBaseFilter;
struct IPin;

struct IFilterGraph : IUnknown {
      protected:
	// Protected and not virtual: delete through an interface pointer does not compile, which
	// leaves Release as the way to let go, and no destructor slot enters the method table.
	~IFilterGraph() = default;
};

struct IMoniker : IUnknown {
      protected:
	~IMoniker() = default;
};

struct FILTER_INFO {
	WCHAR achName[128];
	// QueryFilterInfo adds a reference to a non-null graph, which the caller must release;
	// PIN_INFO::pFilter follows the same rule.
	IFilterGraph *pGraph;
};

struct PIN_INFO {
	IBaseFilter *pFilter;
	PIN_DIRECTION dir;
	WCHAR achName[128];
};

struct IReferenceClock : IUnknown {
	virtual HRESULT GetTime(REFERENCE_TIME *time) = 0;

      protected:
	~IReferenceClock() = default;
};

struct IEnumPins : IUnknown {
	// Returns S_OK only when all the requested pins were delivered and S_FALSE when fewer were
	// left. fetched may be null only for a count of one, and the caller releases each pin.
	virtual HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumPins **clone) = 0;

      protected:
	~IEnumPins() = default;
};

struct IEnumMediaTypes : IUnknown {
	virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumMediaTypes **clone) = 0;

      protected:
	~IEnumMediaTypes() = default;
};

struct IMediaFilter : IPersist {
	virtual HRESULT Stop() = 0;
	virtual HRESULT Pause() = 0;
	// Sample times are relative to start: with start at 50,000,000, a sample stamped 333,333 is
	// due at clock time 50,333,333.
	virtual HRESULT Run(REFERENCE_TIME start) = 0;
	virtual HRESULT GetState(DWORD timeout_ms, FILTER_STATE *state) = 0;
	virtual HRESULT SetSyncSource(IReferenceClock *clock) = 0;
	virtual HRESULT GetSyncSource(IReferenceClock **clock) = 0;

      protected:
	~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter {
	virtual HRESULT EnumPins(IEnumPins **pins) = 0;
	virtual HRESULT FindPin(LPCWSTR id, IPin **pin) = 0;
	virtual HRESULT QueryFilterInfo(FILTER_INFO *info) = 0;
	// A null graph means the filter is leaving. The filter keeps the pointer without a reference,
	// because the graph already holds the filter and a cycle would keep both alive.
	virtual HRESULT JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) = 0;
	virtual HRESULT QueryVendorInfo(LPWSTR *vendor_info) = 0;

      protected:
	~IBaseFilter() = default;
};

struct IPin : IUnknown {
	virtual HRESULT Connect(IPin *receiver, const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT Disconnect() = 0;
	virtual HRESULT ConnectedTo(IPin **pin) = 0;
	virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT QueryPinInfo(PIN_INFO *info) = 0;
	virtual HRESULT QueryDirection(PIN_DIRECTION *direction) = 0;
	virtual HRESULT QueryId(LPWSTR *id) = 0;
	// Refusal is S_FALSE, which counts as a success code, so compare with S_OK and not with
	// SUCCEEDED.
	virtual HRESULT QueryAccept(const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT EnumMediaTypes(IEnumMediaTypes **types) = 0;
	virtual HRESULT QueryInternalConnections(IPin **pins, ULONG *count) = 0;
	virtual HRESULT EndOfStream() = 0;
	virtual HRESULT BeginFlush() = 0;
	virtual HRESULT EndFlush() = 0;
	virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

      protected:
	~IPin() = default;
};

struct IMediaSample : IUnknown {
	virtual HRESULT GetPointer(BYTE **buffer) = 0;
	virtual LONG GetSize() = 0;
	virtual HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) = 0;
	virtual HRESULT SetTime(REFERENCE_TIME *start, REFERENCE_TIME *end) = 0;
	virtual HRESULT IsSyncPoint() = 0;
	virtual HRESULT SetSyncPoint(BOOL sync_point) = 0;
	virtual HRESULT IsPreroll() = 0;
	virtual HRESULT SetPreroll(BOOL preroll) = 0;
	// The bytes in use, as against GetSize, which gives the buffer's capacity.
	virtual LONG GetActualDataLength() = 0;
	virtual HRESULT SetActualDataLength(LONG length) = 0;
	virtual HRESULT GetMediaType(AM_MEDIA_TYPE **type) = 0;
	virtual HRESULT SetMediaType(AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT IsDiscontinuity() = 0;
	virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
	virtual HRESULT GetMediaTime(LONGLONG *start, LONGLONG *end) = 0;
	virtual HRESULT SetMediaTime(LONGLONG *start, LONGLONG *end) = 0;

      protected:
	~IMediaSample() = default;
};

// Properties are set while decommitted, and Commit must come before GetBuffer. GetBuffer can wait
// for a free sample, and Decommit wakes such a wait with a failure. A sample calls ReleaseBuffer
// itself when its last reference goes; users only call Release.
struct IMemAllocator : IUnknown {
	virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES *request, ALLOCATOR_PROPERTIES *actual) = 0;
	virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES *properties) = 0;
	virtual HRESULT Commit() = 0;
	virtual HRESULT Decommit() = 0;
	virtual HRESULT GetBuffer(IMediaSample **sample, REFERENCE_TIME *start, REFERENCE_TIME *end, DWORD flags) = 0;
	virtual HRESULT ReleaseBuffer(IMediaSample *sample) = 0;

      protected:
	~IMemAllocator() = default;
};

struct IMemInputPin : IUnknown {
	virtual HRESULT GetAllocator(IMemAllocator **allocator) = 0;
	virtual HRESULT NotifyAllocator(IMemAllocator *allocator, BOOL read_only) = 0;
	virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *properties) = 0;
	virtual HRESULT Receive(IMediaSample *sample) = 0;

      protected:
	~IMemInputPin() = default;
};

struct IAMStreamConfig : IUnknown {
	virtual HRESULT SetFormat(AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT GetFormat(AM_MEDIA_TYPE **type) = 0;
	virtual HRESULT GetNumberOfCapabilities(int *count, int *size) = 0;
	// The caller provides caps with at least the size reported by GetNumberOfCapabilities, while
	// the media type is allocated for it and must be freed by it.
	virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) = 0;

      protected:
	~IAMStreamConfig() = default;
};

struct IKsPropertySet : IUnknown {
	virtual HRESULT Set(REFGUID set, DWORD id, void *instance_data, DWORD instance_length, void *data,
			    DWORD data_length) = 0;
	virtual HRESULT Get(REFGUID set, DWORD id, void *instance_data, DWORD instance_length, void *data,
			    DWORD data_length, DWORD *returned) = 0;
	virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD *support) = 0;

      protected:
	~IKsPropertySet() = default;
};

struct IAMFilterMiscFlags : IUnknown {
	virtual ULONG GetMiscFlags() = 0;

      protected:
	~IAMFilterMiscFlags() = default;
};

struct REGPINTYPES {
	const CLSID *clsMajorType;
	const CLSID *clsMinorType;
};

// Both arrays reached from a registration are borrowed: nMediaTypes must match the entries at
// lpMediaType, and they have to stay valid until RegisterFilter returns.
struct REGFILTERPINS {
	LPWSTR strName;
	BOOL bRendered;
	BOOL bOutput;
	BOOL bZero;
	BOOL bMany;
	const CLSID *clsConnectsToFilter;
	const WCHAR *strConnectsToPin;
	UINT nMediaTypes;
	const REGPINTYPES *lpMediaType;
};

// Only the version-1 form, with REGFILTERPINS.
struct REGFILTER2 {
	DWORD dwVersion;
	DWORD dwMerit;
	ULONG cPins;
	const REGFILTERPINS *rgPins;
};

struct IFilterMapper2 : IUnknown {
	virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker **moniker, const CLSID *category,
				       LPCWSTR instance, const REGFILTER2 *registration) = 0;
	virtual HRESULT UnregisterFilter(const CLSID *category, LPCWSTR instance, REFCLSID filter) = 0;

      protected:
	~IFilterMapper2() = default;
};
