// The source filter framework through its COM interfaces: lookup, negotiation with a downstream
// pin of the tests' own, stream configuration, the pin category, enumerators and samples.
#include <gtest/gtest.h>

#include "com-runtime.h"
#include "dshow/output-filter.h"
#include "dshow/output-pin.h"
#include "fake-downstream.hpp"

namespace {

using vcam_test::DownstreamOptions;
using vcam_test::FakeDownstream;

// In units of 100 ns, as DirectShow counts time: 10,000,000 / 333,333 is about 30 frames a second.
constexpr uint64_t frame_interval = 333333;
const GUID nv12 = fourcc_guid(make_fourcc("NV12"));

// A filter, as the virtual camera derives one, offering NV12 and YUY2 at 64 × 32.
struct Source {
	// Passing false leaves the pin without any format, for the tests of an empty offer.
	explicit Source(bool with_formats = true)
	{
		// This reference is the one the destructor gives back. The member initializer below has
		// already made the filter when this body runs.
		filter->AddRef();
		if (with_formats) {
			filter->AddVideoFormat(VIDEO_FORMAT_NV12, 64, 32, frame_interval);
			filter->AddVideoFormat(VIDEO_FORMAT_YUY2, 64, 32, frame_interval);
			// Adding a format only lists it. This call makes NV12 the current one, which the
			// connection tests then expect downstream.
			filter->SetVideoFormat(VIDEO_FORMAT_NV12, 64, 32, frame_interval);
		}
	}
	~Source()
	{
		// A Downstream declared after the Source is destroyed first and drops only the test's own
		// reference, so the connection has to keep the fake pin alive until this call. On an
		// unconnected pin, Disconnect just answers S_FALSE.
		pin()->Disconnect();
		filter->Release();
	}
	DShow::OutputPin *pin() { return filter->Pin(); }
	// The pin has several COM bases. Pointers that come back from the interfaces compare equal to
	// its IPin base, hence the explicit cast.
	IPin *ipin() { return static_cast<IPin *>(filter->Pin()); }
	// The pointer comes back with a reference that the calling test must release.
	template <typename Interface> Interface *query(REFIID riid)
	{
		Interface *found = nullptr;
		EXPECT_EQ(pin()->QueryInterface(riid, reinterpret_cast<void **>(&found)), S_OK);
		return found;
	}

	DShow::OutputFilter *filter = new DShow::OutputFilter;
};

// Holds the test's reference on the fake pin. The fake starts with a count of one, so there is no
// AddRef here, unlike in Source.
struct Downstream {
	explicit Downstream(DownstreamOptions options = {}) : pin(new FakeDownstream(options)) {}
	~Downstream() { pin->Release(); }
	FakeDownstream *pin;
};

TEST(DShowOutputPin, IsFoundByItsIdAndNamedForItsMediaType)
{
	Source source;
	IPin *found = nullptr;
	ASSERT_EQ(source.filter->FindPin(L"Output Pin", &found), S_OK);
	EXPECT_EQ(found, source.ipin());
	PIN_INFO info{};
	ASSERT_EQ(found->QueryPinInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"Video Output");
	EXPECT_EQ(info.dir, PINDIR_OUTPUT);
	EXPECT_EQ(info.pFilter, source.filter);
	// QueryPinInfo hands out the filter with a reference of its own, next to the one FindPin put
	// on the pin. A test that forgets either one keeps the filter alive.
	info.pFilter->Release();
	found->Release();

	// The variable still holds the pin from the successful lookup, so the null check after this
	// call shows that a failed lookup clears it.
	EXPECT_EQ(source.filter->FindPin(L"Input", &found), VFW_E_NOT_FOUND);
	EXPECT_EQ(found, nullptr);
	EXPECT_EQ(source.filter->FindPin(nullptr, &found), E_POINTER);

	// A filter without a video format names its pin as audio, so the name depends on the current
	// format and is not fixed.
	Source bare(false);
	ASSERT_EQ(bare.ipin()->QueryPinInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"Audio Output");
	info.pFilter->Release();

	LPWSTR id = nullptr;
	ASSERT_EQ(source.ipin()->QueryId(&id), S_OK);
	EXPECT_STREQ(id, L"Output Pin");
	// The id is a copy in COM task memory that belongs to the caller.
	CoTaskMemFree(id);
}

TEST(DShowOutputPin, TheFilterAnswersForItsSourceFlags)
{
	Source source;
	IAMFilterMiscFlags *flags = nullptr;
	ASSERT_EQ(source.filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void **>(&flags)), S_OK);
	EXPECT_EQ(flags->GetMiscFlags(), AM_FILTER_MISC_FLAGS_IS_SOURCE);
	// Through the flags pointer even its own interface is refused, and the result is nulled.
	// IUnknown is granted, with a reference to release.
	void *again = nullptr;
	EXPECT_EQ(flags->QueryInterface(IID_IAMFilterMiscFlags, &again), E_NOINTERFACE);
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(flags->QueryInterface(IID_IUnknown, &again), S_OK);
	static_cast<IUnknown *>(again)->Release();
	flags->Release();

	// These interfaces form one chain of inheritance, IUnknown to IPersist to IMediaFilter to
	// IBaseFilter, so a single pointer serves for them all. Each successful query adds a
	// reference, released through the filter itself.
	for (const IID &iid : {IID_IUnknown, IID_IPersist, IID_IMediaFilter, IID_IBaseFilter}) {
		void *object = nullptr;
		EXPECT_EQ(source.filter->QueryInterface(iid, &object), S_OK);
		EXPECT_EQ(object, static_cast<IBaseFilter *>(source.filter));
		source.filter->Release();
	}
	// The start value is not null, so the check below proves that the refusal wrote null.
	void *object = reinterpret_cast<void *>(1);
	EXPECT_EQ(source.filter->QueryInterface(IID_IPin, &object), E_NOINTERFACE);
	EXPECT_EQ(object, nullptr);
	EXPECT_EQ(source.filter->GetClassID(nullptr), E_NOTIMPL);

	FILTER_INFO info{};
	ASSERT_EQ(source.filter->QueryFilterInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"Output Filter");
	// The filter never joined a graph, so there is no graph reference to release.
	EXPECT_EQ(info.pGraph, nullptr);
}

TEST(DShowOutputPin, RefusesToConnectWhileRunning)
{
	Source source;
	Downstream downstream;
	source.filter->Run(0);
	EXPECT_EQ(source.ipin()->Connect(downstream.pin, nullptr), VFW_E_NOT_STOPPED);
	// The refusal comes before anything reaches the other pin: its call log is still empty.
	EXPECT_TRUE(downstream.pin->calls().empty());
	// Pausing is enough to connect, although the error is named for a filter that is not stopped.
	source.filter->Pause();
	EXPECT_EQ(source.ipin()->Connect(downstream.pin, nullptr), S_OK);
}

TEST(DShowOutputPin, NegotiatesTheDownstreamAllocatorAndCommitsItOnPause)
{
	Source source;
	// The downstream asks for 2 buffers aligned to 16 and leaves the size at 0. The source keeps
	// the count and the alignment and fills in the size of an NV12 frame, 64 × 32 × 3 / 2 = 3072.
	Downstream downstream({.own_allocator = true, .states_requirements = true, .requirements = {2, 0, 16, 0}});
	ASSERT_EQ(source.ipin()->Connect(downstream.pin, nullptr), S_OK);
	// The order matters: the type is accepted before an allocator is asked for, and the properties
	// are set before the allocator is announced, so the receiver never hears of one without a
	// size.
	const std::vector<std::string> expected = {"ReceiveConnection", "GetAllocator", "SetProperties",
						   "NotifyAllocator"};
	EXPECT_EQ(downstream.pin->calls(), expected);
	EXPECT_EQ(downstream.pin->connection_subtype(), nv12);
	const ALLOCATOR_PROPERTIES properties = downstream.pin->own_allocator()->properties();
	EXPECT_EQ(properties.cBuffers, 2);
	EXPECT_EQ(properties.cbBuffer, 64 * 32 * 3 / 2);
	EXPECT_EQ(properties.cbAlign, 16);
	// Connecting only agrees on the buffers; committing them waits for the Pause below.
	EXPECT_FALSE(downstream.pin->own_allocator()->committed());

	source.filter->Pause();
	EXPECT_TRUE(downstream.pin->own_allocator()->committed());
	EXPECT_EQ(source.ipin()->Connect(downstream.pin, nullptr), VFW_E_ALREADY_CONNECTED);

	IPin *connected = nullptr;
	ASSERT_EQ(source.ipin()->ConnectedTo(&connected), S_OK);
	EXPECT_EQ(connected, static_cast<IPin *>(downstream.pin));
	// ConnectedTo adds a reference for the caller.
	connected->Release();
	AM_MEDIA_TYPE type{};
	ASSERT_EQ(source.ipin()->ConnectionMediaType(&type), S_OK);
	EXPECT_EQ(type.subtype, nv12);
	// 88 is the size of a VIDEOINFOHEADER: 48 bytes before the bitmap header and 40 for the
	// header.
	EXPECT_EQ(type.cbFormat, 88u);
	// The struct is on the stack, so only what it points to is freed. A type returned by pointer
	// goes to delete_media_type instead.
	free_media_type(&type);
	EXPECT_EQ(source.ipin()->ConnectionMediaType(nullptr), S_FALSE);

	// The filter is still paused, so it is the disconnection that decommits the allocator. A
	// second call finds nothing to undo and answers S_FALSE.
	EXPECT_EQ(source.ipin()->Disconnect(), S_OK);
	EXPECT_FALSE(downstream.pin->own_allocator()->committed());
	EXPECT_EQ(source.ipin()->Disconnect(), S_FALSE);
	EXPECT_EQ(source.ipin()->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
	EXPECT_EQ(connected, nullptr);
	EXPECT_EQ(source.ipin()->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
}

TEST(DShowOutputPin, MakesAMemoryAllocatorWhenDownstreamHasNone)
{
	Source source;
	// The fake answers VFW_E_NO_ALLOCATOR and states no requirements, so the source has to create
	// an allocator and use its own defaults: 4 buffers, aligned to 32, without a prefix.
	Downstream downstream({.own_allocator = false, .states_requirements = false});
	ASSERT_EQ(source.ipin()->Connect(downstream.pin, nullptr), S_OK);
	IMemAllocator *allocator = downstream.pin->notified_allocator();
	ASSERT_NE(allocator, nullptr);
	EXPECT_NE(allocator, static_cast<IMemAllocator *>(downstream.pin->own_allocator()));
	ALLOCATOR_PROPERTIES properties{};
	ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
	EXPECT_EQ(properties.cBuffers, 4);
	EXPECT_EQ(properties.cbBuffer, 64 * 32 * 3 / 2);
	EXPECT_EQ(properties.cbAlign, 32);
	EXPECT_EQ(properties.cbPrefix, 0);
	// notified_allocator added a reference for the test.
	allocator->Release();
}

TEST(DShowOutputPin, StaysUnconnectedWhenTheReceiverFails)
{
	Source source;
	Downstream refusing({.receive_connection = E_FAIL});
	EXPECT_EQ(source.ipin()->Connect(refusing.pin, nullptr), E_FAIL);
	// The same source tries again here. Had the first failure left it half connected, this Connect
	// would answer VFW_E_ALREADY_CONNECTED instead of E_FAIL.
	Downstream without_memory_input({.has_memory_input = false});
	EXPECT_EQ(source.ipin()->Connect(without_memory_input.pin, nullptr), E_FAIL);
	IPin *connected = nullptr;
	EXPECT_EQ(source.ipin()->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
}

TEST(DShowOutputPin, FlushesDownstreamOnlyWhenStoppingFromAnotherState)
{
	Source source;
	Downstream downstream;
	ASSERT_EQ(source.ipin()->Connect(downstream.pin, nullptr), S_OK);
	const size_t calls_after_connect = downstream.pin->calls().size();
	// Stopping a filter that is already stopped must not add a call to the log.
	source.filter->Stop();
	EXPECT_EQ(downstream.pin->calls().size(), calls_after_connect);
	source.filter->Pause();
	source.filter->Stop();
	const std::vector<std::string> calls = downstream.pin->calls();
	// Only the last two entries are compared, as the log also holds the allocator's calls. The
	// size check keeps the index below from going under zero.
	ASSERT_GE(calls.size(), 2u);
	EXPECT_EQ(calls[calls.size() - 2], "BeginFlush");
	EXPECT_EQ(calls.back(), "EndFlush");
	// Starts as another state, so that GetState has to write the answer.
	FILTER_STATE state = State_Running;
	EXPECT_EQ(source.filter->GetState(0, &state), S_OK);
	EXPECT_EQ(state, State_Stopped);
}

TEST(DShowOutputPin, DescribesEachOfferedFormatsCapabilities)
{
	Source source;
	IAMStreamConfig *config = source.query<IAMStreamConfig>(IID_IAMStreamConfig);
	int count = 0, size = 0;
	ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
	EXPECT_EQ(count, 2);
	// The size of VIDEO_STREAM_CONFIG_CAPS. A host allocates this many bytes for GetStreamCaps, as
	// the raw buffers in other tests do.
	EXPECT_EQ(size, 128);
	AM_MEDIA_TYPE *type = nullptr;
	VIDEO_STREAM_CONFIG_CAPS caps{};
	// Index 1 is the format added second, YUY2. The type is allocated for the caller, who deletes
	// it.
	ASSERT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE *>(&caps)), S_OK);
	EXPECT_EQ(type->subtype, fourcc_guid(make_fourcc("YUY2")));
	const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type->pbFormat);
	EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
	EXPECT_EQ(caps.InputSize.cx, 64);
	EXPECT_EQ(caps.MaxCroppingSize.cy, 32);
	// A granularity of the full size, with equal minimum and maximum, says that a format comes in
	// exactly one size. The two frame intervals are equal for the same reason.
	EXPECT_EQ(caps.CropGranularityX, 64);
	EXPECT_EQ(caps.CropGranularityY, 32);
	EXPECT_EQ(caps.MinOutputSize.cx, 64);
	EXPECT_EQ(caps.MaxOutputSize.cy, 32);
	EXPECT_EQ(caps.MinFrameInterval, static_cast<LONGLONG>(frame_interval));
	EXPECT_EQ(caps.MaxFrameInterval, static_cast<LONGLONG>(frame_interval));
	EXPECT_EQ(caps.MinBitsPerSecond, static_cast<LONG>(info->dwBitRate));
	delete_media_type(type);

	// One past the end gives S_FALSE, which is a success code: a host that tests only for failure
	// would miss the end of the list. A negative index is a real error.
	EXPECT_EQ(config->GetStreamCaps(2, &type, reinterpret_cast<BYTE *>(&caps)), S_FALSE);
	EXPECT_EQ(config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE *>(&caps)), E_INVALIDARG);
	EXPECT_EQ(config->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE *>(&caps)), E_POINTER);
	EXPECT_EQ(config->GetNumberOfCapabilities(nullptr, &size), E_POINTER);
	config->Release();
}

TEST(DShowOutputPin, OffersNothingWithoutFormats)
{
	Source source(false);
	IAMStreamConfig *config = source.query<IAMStreamConfig>(IID_IAMStreamConfig);
	// Starts at -1, so a count that was never written cannot pass for zero.
	int count = -1, size = 0;
	ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
	EXPECT_EQ(count, 0);
	AM_MEDIA_TYPE *type = nullptr;
	BYTE caps[128];
	EXPECT_EQ(config->GetStreamCaps(0, &type, caps), S_FALSE);
	config->Release();
	IEnumMediaTypes *types = nullptr;
	ASSERT_EQ(source.ipin()->EnumMediaTypes(&types), S_OK);
	// A nonzero start shows that Next writes the count even when it has nothing to return.
	ULONG fetched = 9;
	EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 0u);
	types->Release();
}

TEST(DShowOutputPin, EnumeratesItsOnePin)
{
	Source source;
	IEnumPins *pins = nullptr;
	ASSERT_EQ(source.filter->EnumPins(&pins), S_OK);
	IPin *found[2] = {};
	ULONG fetched = 0;
	// Two pins are asked for and one exists: S_FALSE here still comes with a valid pin, and its
	// reference must be released.
	EXPECT_EQ(pins->Next(2, found, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 1u);
	EXPECT_EQ(found[0], source.ipin());
	found[0]->Release();
	EXPECT_EQ(pins->Next(1, found, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 0u);
	pins->Reset();
	// Skipping exactly to the end succeeds; skipping beyond it gives S_FALSE.
	EXPECT_EQ(pins->Skip(1), S_OK);
	pins->Reset();
	EXPECT_EQ(pins->Skip(2), S_FALSE);
	pins->Reset();
	IEnumPins *clone = nullptr;
	ASSERT_EQ(pins->Clone(&clone), S_OK);
	// With a single item asked for, the fetched count may be null.
	EXPECT_EQ(clone->Next(1, found, nullptr), S_OK);
	found[0]->Release();
	clone->Release();
	pins->Release();
}

TEST(DShowOutputPin, EnumeratesCopiesOfTheOfferedTypes)
{
	Source source;
	IEnumMediaTypes *types = nullptr;
	ASSERT_EQ(source.ipin()->EnumMediaTypes(&types), S_OK);
	AM_MEDIA_TYPE *found[3] = {};
	ULONG fetched = 0;
	EXPECT_EQ(types->Next(3, found, &fetched), S_FALSE);
	// An ASSERT, because the lines below dereference both entries.
	ASSERT_EQ(fetched, 2u);
	EXPECT_EQ(found[0]->subtype, nv12);
	EXPECT_EQ(found[1]->subtype, fourcc_guid(make_fourcc("YUY2")));
	delete_media_type(found[0]);
	delete_media_type(found[1]);
	types->Reset();
	EXPECT_EQ(types->Skip(2), S_OK);
	EXPECT_EQ(types->Skip(1), S_FALSE);
	types->Reset();
	// The original moves past NV12 before it is cloned, so YUY2 from the clone proves that the
	// position is copied too.
	types->Skip(1);
	IEnumMediaTypes *clone = nullptr;
	ASSERT_EQ(types->Clone(&clone), S_OK);
	EXPECT_EQ(clone->Next(1, found, &fetched), S_OK);
	EXPECT_EQ(found[0]->subtype, fourcc_guid(make_fourcc("YUY2")));
	delete_media_type(found[0]);
	clone->Release();
	types->Release();
}

// One call of IKsPropertySet::Get. The two flags choose between a real pointer and null, and the
// last field is what the size variable holds afterwards: it starts at 0, so 0 also means it was
// not written.
struct PropertyCase {
	const char *what;
	GUID set;
	DWORD id;
	bool with_data;
	DWORD data_length;
	bool with_returned;
	HRESULT result;
	DWORD returned;
};

TEST(DShowOutputPin, AnswersItsCategoryAsACapturePin)
{
	// A GUID takes 16 bytes, so 15 is one too few, yet the needed size is still reported. IID_IPin
	// merely serves as a GUID that is not the pin property set.
	const PropertyCase cases[] = {
		{"the category", AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, true, 16, true, S_OK, 16},
		{"without a returned size", AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, true, 16, false, S_OK, 0},
		{"a short buffer", AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, true, 15, true, E_UNEXPECTED, 16},
		{"the size alone", AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, false, 0, true, S_OK, 16},
		{"no buffer and no size", AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, false, 0, false, E_POINTER, 0},
		{"another set", IID_IPin, AMPROPERTY_PIN_CATEGORY, true, 16, true, E_PROP_SET_UNSUPPORTED, 0},
		{"another property", AMPROPSETID_Pin, 1, true, 16, true, E_PROP_ID_UNSUPPORTED, 0},
	};
	Source source;
	IKsPropertySet *properties = source.query<IKsPropertySet>(IID_IKsPropertySet);
	for (const auto &c : cases) {
		GUID category = GUID_NULL;
		DWORD returned = 0;
		EXPECT_EQ(properties->Get(c.set, c.id, nullptr, 0, c.with_data ? &category : nullptr, c.data_length,
					  c.with_returned ? &returned : nullptr),
			  c.result)
			<< c.what;
		EXPECT_EQ(returned, c.returned) << c.what;
		// The conditional binds last: the capture category is expected only on success with a
		// buffer, and in the other cases the variable must keep its GUID_NULL.
		EXPECT_EQ(category, c.result == S_OK && c.with_data ? PIN_CATEGORY_CAPTURE : GUID_NULL) << c.what;
	}
	DWORD support = 0;
	EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
	EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
	EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, 5, &support), E_PROP_ID_UNSUPPORTED);
	// The category can be read but not set, which matches the GET-only support flag above.
	EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 0), E_NOTIMPL);
	properties->Release();
}

TEST(DShowOutputPin, TakesTheHostsFormatAsTheCurrentOne)
{
	Source source;
	IAMStreamConfig *config = source.query<IAMStreamConfig>(IID_IAMStreamConfig);
	EXPECT_EQ(config->SetFormat(nullptr), VFW_E_INVALIDMEDIATYPE);
	// I420 at 320 × 180 is not among the offered formats. SetFormat takes it all the same and does
	// not look it up in the list.
	AM_MEDIA_TYPE i420 = make_video_media_type(VIDEO_FORMAT_I420, 320, 180, 166666);
	ASSERT_EQ(config->SetFormat(&i420), S_OK);
	free_media_type(&i420);
	EXPECT_EQ(source.pin()->GetFormatCode(), VIDEO_FORMAT_I420);
	EXPECT_EQ(source.pin()->GetWidth(), 320);
	EXPECT_EQ(source.pin()->GetHeight(), 180);
	EXPECT_EQ(source.pin()->GetInterval(), 166666u);
	AM_MEDIA_TYPE *current = nullptr;
	ASSERT_EQ(config->GetFormat(&current), S_OK);
	EXPECT_EQ(current->subtype, fourcc_guid(make_fourcc("I420")));
	// A type that is not video keeps the code, and takes the size.
	current->majortype = fourcc_guid(make_fourcc("auds"));
	// GetFormat returned a copy, so this edit reaches the pin only through the SetFormat below.
	reinterpret_cast<VIDEOINFOHEADER *>(current->pbFormat)->bmiHeader.biWidth = 160;
	ASSERT_EQ(config->SetFormat(current), S_OK);
	EXPECT_EQ(source.pin()->GetFormatCode(), VIDEO_FORMAT_I420);
	EXPECT_EQ(source.pin()->GetWidth(), 160);
	delete_media_type(current);
	EXPECT_EQ(config->GetFormat(nullptr), E_POINTER);
	config->Release();
}

TEST(DShowOutputPin, RefusesAHostsFormatWithoutAUsableSize)
{
	Source source;
	IAMStreamConfig *config = source.query<IAMStreamConfig>(IID_IAMStreamConfig);
	AM_MEDIA_TYPE type = make_video_media_type(VIDEO_FORMAT_YUY2, 320, 180, 1000);
	auto *info = reinterpret_cast<VIDEOINFOHEADER *>(type.pbFormat);
	type.cbFormat = 60; // too short to hold the size
	EXPECT_EQ(config->SetFormat(&type), VFW_E_INVALIDMEDIATYPE);
	type.cbFormat = 88;
	// In a bitmap header a negative height means rows stored top-down. The length is valid again,
	// so only the height can cause this refusal.
	info->bmiHeader.biHeight = -180;
	EXPECT_EQ(config->SetFormat(&type), VFW_E_INVALIDMEDIATYPE);
	info->bmiHeader.biHeight = 180;
	// 16,777,216 × 180 × 2 is 6,039,797,760 bytes, beyond the 4,294,967,295 that 32 bits can hold.
	// A wrapped size would ask for buffers far too small.
	info->bmiHeader.biWidth = 1 << 24; // no 32-bit frame size holds it
	EXPECT_EQ(config->SetFormat(&type), VFW_E_INVALIDMEDIATYPE);
	// None of the refused calls may leave part of its format behind: the pin still has the NV12
	// and the width it started with.
	EXPECT_EQ(source.pin()->GetFormatCode(), VIDEO_FORMAT_NV12);
	EXPECT_EQ(source.pin()->GetWidth(), 64);
	free_media_type(&type);
	config->Release();
}

TEST(DShowOutputPin, SendsSamplesAndMarksTheFirstAfterAFormatChange)
{
	Source source;
	Downstream downstream;
	BYTE *data = nullptr;
	LONG size = 0;
	// Without a connection there is no buffer to lock, and the caller gets false.
	EXPECT_FALSE(source.pin()->LockSampleData(&data, &size));
	ASSERT_EQ(source.ipin()->Connect(downstream.pin, nullptr), S_OK);
	source.filter->Pause();

	// Each successful lock is followed by one SendSample, which delivers the locked buffer with
	// its start and end time.
	ASSERT_TRUE(source.pin()->LockSampleData(&data, &size));
	EXPECT_EQ(size, 64 * 32 * 3 / 2);
	std::memset(data, 9, static_cast<size_t>(size));
	source.pin()->SendSample(1000, 2000);
	ASSERT_EQ(downstream.pin->sample_count(), 1u);
	const vcam_test::ReceivedSample first = downstream.pin->samples()[0];
	EXPECT_EQ(first.start, 1000);
	EXPECT_EQ(first.end, 2000);
	EXPECT_TRUE(first.sync_point);
	EXPECT_EQ(first.data, std::vector<uint8_t>(64 * 32 * 3 / 2, 9));
	// The format was agreed on at the connection, so the first sample does not announce it again.
	EXPECT_FALSE(first.new_subtype);

	// The same format again changes nothing; a new one renegotiates at once.
	const size_t calls_before = downstream.pin->calls().size();
	EXPECT_TRUE(source.pin()->SetVideoFormat(VIDEO_FORMAT_NV12, 64, 32, frame_interval));
	EXPECT_EQ(downstream.pin->calls().size(), calls_before);
	// The pin is connected and paused, so the change must also size the buffers anew, to 128 × 64
	// × 2 = 16384 bytes, and leave the allocator committed for the next lock.
	EXPECT_TRUE(source.pin()->SetVideoFormat(VIDEO_FORMAT_YUY2, 128, 64, frame_interval));
	EXPECT_TRUE(downstream.pin->own_allocator()->committed());
	EXPECT_EQ(downstream.pin->own_allocator()->properties().cbBuffer, 128 * 64 * 2);

	ASSERT_TRUE(source.pin()->LockSampleData(&data, &size));
	EXPECT_EQ(size, 128 * 64 * 2);
	source.pin()->SendSample(2000, 3000);
	ASSERT_TRUE(source.pin()->LockSampleData(&data, &size));
	source.pin()->SendSample(3000, 4000);
	const std::vector<vcam_test::ReceivedSample> samples = downstream.pin->samples();
	ASSERT_EQ(samples.size(), 3u);
	// The first sample after the change carries the new type and the one after it does not: the
	// announcement is made once.
	ASSERT_TRUE(samples[1].new_subtype);
	EXPECT_EQ(*samples[1].new_subtype, fourcc_guid(make_fourcc("YUY2")));
	EXPECT_EQ(samples[1].new_format->bmiHeader.biWidth, 128);
	EXPECT_FALSE(samples[2].new_subtype);
}

TEST(DShowOutputPin, KeepsOneReferenceOnTheClock)
{
	// Counts references without ever deleting itself, as it lives on the stack. The initial 1
	// stands for the test's own reference.
	struct CountedClock final : IReferenceClock {
		virtual ~CountedClock() = default;
		HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
		ULONG AddRef() override { return ++count; }
		ULONG Release() override { return --count; }
		HRESULT GetTime(REFERENCE_TIME *time) override
		{
			*time = 0;
			return S_OK;
		}
		ULONG count = 1;
	} clock;
	{
		Source source;
		EXPECT_EQ(source.filter->SetSyncSource(&clock), S_OK);
		// Setting the same clock again must release the reference it replaces, so the count stays
		// at 1 + 1 = 2.
		EXPECT_EQ(source.filter->SetSyncSource(&clock), S_OK);
		EXPECT_EQ(clock.count, 2u);
		IReferenceClock *kept = nullptr;
		ASSERT_EQ(source.filter->GetSyncSource(&kept), S_OK);
		EXPECT_EQ(kept, &clock);
		EXPECT_EQ(clock.count, 3u);
		kept->Release();
		EXPECT_EQ(source.filter->SetSyncSource(nullptr), S_OK);
		EXPECT_EQ(clock.count, 1u);
		// Left set on purpose: the Source is destroyed at the end of this block, and the check
		// after it shows that the filter gives the clock back by itself.
		source.filter->SetSyncSource(&clock);
	}
	EXPECT_EQ(clock.count, 1u);
}

} // namespace
