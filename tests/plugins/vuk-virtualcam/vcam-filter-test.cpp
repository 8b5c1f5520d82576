// The virtual camera filter through the built module: the formats it offers from the queue or
// the fallback size file, and the frame thread sending queue frames, the placeholder or grey.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fake-downstream.hpp"
#include "gdiplus-bitmap.h"
#include "nv12-scale.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/video-queue-writer.hpp"
#include "support/wait-until.hpp"
#include "vcam-module.hpp"
#include "video-format.h"

namespace {

using vcam_test::FakeDownstream;
using vcam_test::ReceivedSample;
using vcam_test::VCamModule;
using vuk_test::VideoQueueWriter;
using vuk_test::wait_until;

constexpr uint64_t interval = 333333;
// Half a second in units of 100 ns. It is not zero, so start times that ignore the clock would be
// noticed.
constexpr REFERENCE_TIME clock_time = 5'000'000;

std::filesystem::path fallback_file()
{
	// XDG_CONFIG_HOME has to be set before these tests run, because a path cannot be made from the
	// null that getenv would return.
	return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "vuk-virtualcam.txt";
}

// Writes the fallback size file for the life of the object.
struct FallbackFile {
	// The temporary stream is closed at the end of the statement, so the text is on disk before a
	// Camera declared afterwards looks for it.
	explicit FallbackFile(const std::string &text) { std::ofstream(fallback_file()) << text; }
	~FallbackFile() { std::filesystem::remove(fallback_file()); }
};

// The time never moves, so the tests can work out sample times exactly, and any progress in them
// must come from the filter's own count. The reference counts are constants because the clock is a
// member of Camera and is not freed through Release.
struct FixedClock final : IReferenceClock {
	virtual ~FixedClock() = default;
	HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
	ULONG AddRef() override { return 2; }
	ULONG Release() override { return 1; }
	HRESULT GetTime(REFERENCE_TIME *time) override
	{
		*time = clock_time;
		return S_OK;
	}
};

// A filter of the module with its pin and stream configuration, and a downstream pin to feed.
struct Camera {
	explicit Camera(VCamModule &module = VCamModule::shipped()) : filter(module.create_filter())
	{
		// This call and the next each return a reference, which the destructor releases.
		filter->FindPin(L"Output Pin", &pin);
		pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void **>(&config));
	}
	~Camera()
	{
		// The order matters: sending stops and the connection ends before the references go. The
		// filter's Release must then return 0, so a reference leaked by any test fails here. The
		// downstream pin goes after the filter that fed it, and the clock, a member, outlives
		// both.
		filter->Stop();
		pin->Disconnect();
		config->Release();
		pin->Release();
		EXPECT_EQ(filter->Release(), 0u);
		downstream->Release();
	}

	int offered_count()
	{
		int count = -1, size = 0;
		config->GetNumberOfCapabilities(&count, &size);
		return count;
	}

	VIDEOINFOHEADER offered_format(int index, GUID *subtype)
	{
		AM_MEDIA_TYPE *type = nullptr;
		BYTE caps[128];
		EXPECT_EQ(config->GetStreamCaps(index, &type, caps), S_OK);
		VIDEOINFOHEADER info{};
		// EXPECT_EQ does not end the function, so without this check a failed call would
		// dereference null.
		if (!type)
			return info;
		*subtype = type->subtype;
		std::memcpy(&info, type->pbFormat, sizeof(info));
		delete_media_type(type);
		return info;
	}

	// Connects the downstream pin and starts the frame thread with the fixed clock.
	void start()
	{
		// The clock has to be in place before Pause, which is when the filter takes its base time.
		// A failing ASSERT in here leaves only start(), and the calling test goes on.
		filter->SetSyncSource(&clock);
		ASSERT_EQ(pin->Connect(downstream, nullptr), S_OK);
		ASSERT_EQ(filter->Pause(), S_OK);
	}

	bool wait_for_samples(size_t count)
	{
		// At least this many: the frame thread keeps sending, so an exact count could be missed.
		return wait_until([&] { return downstream->sample_count() >= count; });
	}

	IBaseFilter *filter;
	IPin *pin = nullptr;
	IAMStreamConfig *config = nullptr;
	FakeDownstream *downstream = new FakeDownstream;
	FixedClock clock;
};

// The shipped placeholder as the filter turns it into NV12.
std::vector<uint8_t> placeholder_nv12()
{
	const std::string path = vuk_test::joined({test_paths::source_dir, "/data/vuk-virtualcam/placeholder.png"});
	// The path is widened byte by byte, which is right only for ASCII characters.
	Gdiplus::Bitmap bitmap(std::wstring(path.begin(), path.end()).c_str());
	Gdiplus::BitmapData data{};
	// A null rectangle locks the whole picture. GDI+ stores 24bppRGB pixels in B, G, R order, as
	// bgr_to_nv12 expects them.
	bitmap.LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data);
	return bgr_to_nv12(static_cast<const uint8_t *>(data.Scan0), data.Stride, 640, 360);
}

std::vector<uint8_t> converted(const std::vector<uint8_t> &nv12, scale_params params)
{
	std::vector<uint8_t> out(static_cast<size_t>(nv12_scale_output_size(params)));
	nv12_scale(params, out.data(), nv12.data());
	return out;
}

std::vector<uint8_t> flat_frame(uint32_t width, uint32_t height, uint8_t luma, uint8_t chroma)
{
	// The whole frame is filled with the chroma value first, and then the leading width × height
	// bytes are overwritten with luma.
	std::vector<uint8_t> frame(width * height * 3 / 2, chroma);
	std::fill(frame.begin(), frame.begin() + width * height, luma);
	return frame;
}

bool received(Camera &camera, const std::vector<uint8_t> &data)
{
	// samples() returns a copy, so the frame thread can add more during the comparison. The whole
	// list is searched because placeholder frames may lie before or between the expected ones.
	for (const ReceivedSample &sample : camera.downstream->samples()) {
		if (sample.data == data)
			return true;
	}
	return false;
}

TEST(VCamFilter, OffersNothingWithoutAQueueOrAFallbackFile)
{
	Camera camera;
	EXPECT_EQ(camera.offered_count(), 0);
	// Destroyed without a Pause: the frame thread ends on the stop event alone.
}

TEST(VCamFilter, OffersTheFallbackFilesSizeInThreeFormats)
{
	FallbackFile file("640x360x333333\n");
	Camera camera;
	ASSERT_EQ(camera.offered_count(), 3);
	const GUID subtypes[] = {fourcc_guid(make_fourcc("NV12")), fourcc_guid(make_fourcc("I420")),
				 fourcc_guid(make_fourcc("YUY2"))};
	for (int i = 0; i < 3; i++) {
		GUID subtype{};
		const VIDEOINFOHEADER info = camera.offered_format(i, &subtype);
		EXPECT_EQ(subtype, subtypes[i]) << "format " << i;
		EXPECT_EQ(info.bmiHeader.biWidth, 640);
		EXPECT_EQ(info.bmiHeader.biHeight, 360);
		EXPECT_EQ(info.AvgTimePerFrame, static_cast<REFERENCE_TIME>(interval));
	}
	// With no choice made by a host, the current format is the first one offered.
	AM_MEDIA_TYPE *current = nullptr;
	ASSERT_EQ(camera.config->GetFormat(&current), S_OK);
	EXPECT_EQ(current->subtype, subtypes[0]);
	delete_media_type(current);
}

TEST(VCamFilter, OffersNothingForAFallbackFileItCannotUse)
{
	// In turn: no interval, zeros, no numbers, a size too large and a negative width. 99999 ×
	// 99999 is 9,999,800,001 pixels, more than 32 bits can count.
	const char *texts[] = {"640x360", "0x0x0", "wide", "99999x99999x333333", "-640x360x333333"};
	for (const char *text : texts) {
		FallbackFile file(text);
		Camera camera;
		EXPECT_EQ(camera.offered_count(), 0) << text;
	}
}

TEST(VCamFilter, TakesTheSizeOfAReadyQueueOverTheFallbackFile)
{
	FallbackFile file("640x360x333333");
	// Width, height and interval all differ from the file's, so each value checked below shows
	// where it came from.
	VideoQueueWriter writer(64, 32, 400000);
	{
		// A queue that exists but is not ready hides the fallback file too.
		Camera camera;
		EXPECT_EQ(camera.offered_count(), 0);
	}
	// The Camera above is gone by now. The one below is created after the state change, so it
	// finds the queue ready.
	writer.set_state(VIDEO_QUEUE_READY);
	Camera camera;
	ASSERT_EQ(camera.offered_count(), 3);
	GUID subtype{};
	const VIDEOINFOHEADER info = camera.offered_format(0, &subtype);
	EXPECT_EQ(info.bmiHeader.biWidth, 64);
	EXPECT_EQ(info.bmiHeader.biHeight, 32);
	EXPECT_EQ(info.AvgTimePerFrame, 400000);
}

TEST(VCamFilter, SendsThePlaceholderTimedFromTheClockAtTheFirstPause)
{
	FallbackFile file("640x360x333333");
	Camera camera;
	camera.start();
	// Run after Pause must not start the timing anew: the first sample still begins at the clock's
	// time.
	ASSERT_EQ(camera.filter->Run(0), S_OK);
	ASSERT_TRUE(camera.wait_for_samples(3));
	const std::vector<ReceivedSample> samples = camera.downstream->samples();
	const std::vector<uint8_t> expected = placeholder_nv12();
	for (size_t i = 0; i < 3; i++) {
		// The starts are 5,000,000, then 5,333,333, then 5,666,666, and each sample ends where the
		// next one begins.
		EXPECT_EQ(samples[i].start, clock_time + static_cast<REFERENCE_TIME>(i * interval)) << "sample " << i;
		EXPECT_EQ(samples[i].end, samples[i].start + static_cast<REFERENCE_TIME>(interval)) << "sample " << i;
		EXPECT_TRUE(samples[i].sync_point);
		// Compared inside EXPECT_TRUE, so that a failure does not print two frames of 345,600
		// bytes.
		EXPECT_TRUE(samples[i].data == expected) << "sample " << i;
	}
}

TEST(VCamFilter, LoadsThePlaceholderOnceForFiltersStartingTogether)
{
	FallbackFile file("640x360x333333");
	Camera first(VCamModule::fresh_copy()), second(VCamModule::fresh_copy());
	// Both filters are started before either is waited for, so their frame threads can reach the
	// placeholder at the same time.
	first.start();
	second.start();
	ASSERT_TRUE(first.wait_for_samples(1));
	ASSERT_TRUE(second.wait_for_samples(1));
	const std::vector<uint8_t> expected = placeholder_nv12();
	EXPECT_TRUE(first.downstream->samples()[0].data == expected);
	EXPECT_TRUE(second.downstream->samples()[0].data == expected);
}

TEST(VCamFilter, SendsGreyWithoutAPlaceholderPicture)
{
	FallbackFile file("64x32x333333");
	Camera camera(VCamModule::without_placeholder());
	camera.start();
	ASSERT_TRUE(camera.wait_for_samples(1));
	// Luma and chroma bytes alike are 127, so the whole sample is one repeated value.
	EXPECT_EQ(camera.downstream->samples()[0].data, std::vector<uint8_t>(64 * 32 * 3 / 2, 127));
}

TEST(VCamFilter, SendsTheFormatTheHostChose)
{
	FallbackFile file("640x360x333333");
	const std::vector<uint8_t> placeholder = placeholder_nv12();
	struct Choice {
		int index;
		scale_params params;
	};
	// Indexes 1 and 2 are I420 and YUY2 in the order of the offer. Source and target sizes are
	// equal, so only the byte layout changes.
	const Choice choices[] = {{1, {SCALE_TO_I420, 640, 360, 640, 360}}, {2, {SCALE_TO_YUY2, 640, 360, 640, 360}}};
	for (const auto &choice : choices) {
		Camera camera;
		AM_MEDIA_TYPE *type = nullptr;
		BYTE caps[128];
		ASSERT_EQ(camera.config->GetStreamCaps(choice.index, &type, caps), S_OK);
		// The choice is made before start(), since connecting negotiates the format that is
		// current at that moment.
		ASSERT_EQ(camera.config->SetFormat(type), S_OK);
		delete_media_type(type);
		camera.start();
		ASSERT_TRUE(camera.wait_for_samples(1));
		EXPECT_TRUE(camera.downstream->samples()[0].data == converted(placeholder, choice.params))
			<< "format " << choice.index;
	}
}

TEST(VCamFilter, FillsAFormatItDoesNotConvertToWithinItsSize)
{
	// Grey-only Y800 holds fewer bytes than the NV12 the filter scales the placeholder into: the
	// sample gets the first frame-size bytes of it, and nothing is written past a buffer's end.
	FallbackFile file("320x180x333333");
	Camera camera;
	AM_MEDIA_TYPE y800 = make_video_media_type(VIDEO_FORMAT_Y800, 320, 180, interval);
	ASSERT_EQ(camera.config->SetFormat(&y800), S_OK);
	free_media_type(&y800);
	camera.start();
	ASSERT_TRUE(camera.wait_for_samples(1));
	// The scaled NV12 frame has 320 × 180 × 3 / 2 = 86,400 bytes and the Y800 sample 57,600, which
	// is exactly its luma plane.
	const std::vector<uint8_t> scaled = converted(placeholder_nv12(), {SCALE_TO_NV12, 640, 360, 320, 180});
	EXPECT_TRUE(camera.downstream->samples()[0].data ==
		    std::vector<uint8_t>(scaled.begin(), scaled.begin() + 320 * 180));
}

TEST(VCamFilter, SendsNothingLargerThanTheNegotiatedBuffers)
{
	FallbackFile file("64x32x333333");
	Camera camera;
	camera.start();
	ASSERT_TRUE(camera.wait_for_samples(1));
	// YUY2 frames are larger than the NV12 buffers negotiated at the connection; the sanitizer
	// would see a frame written past a buffer's end.
	AM_MEDIA_TYPE *yuy2 = nullptr;
	BYTE caps[128];
	ASSERT_EQ(camera.config->GetStreamCaps(2, &yuy2, caps), S_OK);
	ASSERT_EQ(camera.config->SetFormat(yuy2), S_OK);
	delete_media_type(yuy2);
	// A 64 × 32 YUY2 frame takes 4096 bytes and the buffers hold 3072, so no samples can be
	// counted here. Buffers handed out show instead that the thread is still ticking. Waiting for
	// two more allows for a tick already under way when the format changed.
	const size_t ticks = camera.downstream->own_allocator()->buffers_handed_out();
	ASSERT_TRUE(wait_until([&] { return camera.downstream->own_allocator()->buffers_handed_out() >= ticks + 2; }));
	AM_MEDIA_TYPE *nv12 = nullptr;
	ASSERT_EQ(camera.config->GetStreamCaps(0, &nv12, caps), S_OK);
	ASSERT_EQ(camera.config->SetFormat(nv12), S_OK);
	delete_media_type(nv12);
	const size_t sent = camera.downstream->sample_count();
	// Once the format fits again, sending resumes without a new connection.
	ASSERT_TRUE(camera.wait_for_samples(sent + 2));
	for (const ReceivedSample &sample : camera.downstream->samples())
		EXPECT_EQ(sample.data.size(), 64u * 32 * 3 / 2);
}

TEST(VCamFilter, SendsQueueFramesThenThePlaceholderWhenTheQueueStops)
{
	VideoQueueWriter writer(64, 32, interval);
	writer.set_state(VIDEO_QUEUE_READY);
	Camera camera;
	camera.start();
	for (uint8_t k = 1; k <= 3; k++) {
		// Luma 20, 40, 60 and chroma 101, 102, 103 make each frame unique, so a match cannot come
		// from an earlier one.
		const std::vector<uint8_t> frame =
			flat_frame(64, 32, static_cast<uint8_t>(20 * k), static_cast<uint8_t>(100 + k));
		writer.write_frame(frame);
		// The next frame is written only once this one has arrived, so the test does not depend on
		// how fast the filter reads.
		EXPECT_TRUE(wait_until([&] { return received(camera, frame); })) << "frame " << int(k);
	}
	writer.set_state(VIDEO_QUEUE_STOPPING);
	const std::vector<uint8_t> placeholder = converted(placeholder_nv12(), {SCALE_TO_NV12, 640, 360, 64, 32});
	EXPECT_TRUE(wait_until([&] { return received(camera, placeholder); }));
}

TEST(VCamFilter, ScalesAQueueMadeAnewToTheNegotiatedSize)
{
	// Held by pointer so that the writer can be destroyed in the middle of the test.
	auto first = std::make_unique<VideoQueueWriter>(128, 64, interval);
	first->set_state(VIDEO_QUEUE_READY);
	Camera camera;
	camera.start();
	const std::vector<uint8_t> big = flat_frame(128, 64, 50, 60);
	first->write_frame(big);
	ASSERT_TRUE(wait_until([&] { return received(camera, big); }));

	// The writer goes without stopping, as one that crashed, and comes back smaller: the stalled
	// queue is dropped, the new one read at its own size, and this host keeps its size.
	first.reset();
	VideoQueueWriter second(32, 16, interval);
	second.set_state(VIDEO_QUEUE_READY);
	const std::vector<uint8_t> small = flat_frame(32, 16, 90, 70);
	const std::vector<uint8_t> scaled = converted(small, {SCALE_TO_NV12, 32, 16, 128, 64});
	EXPECT_TRUE(wait_until([&] {
		// Written again on every poll, because the filter needs time to give up the old queue and
		// open the new one, and a single early frame could be missed.
		second.write_frame(small);
		return received(camera, scaled);
	}));
	EXPECT_EQ(camera.offered_count(), 3);
	AM_MEDIA_TYPE *current = nullptr;
	ASSERT_EQ(camera.config->GetFormat(&current), S_OK);
	// The host negotiated a width of 128, which must stay although the queue is now 32 wide.
	EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(current->pbFormat)->bmiHeader.biWidth, 128);
	delete_media_type(current);
}

TEST(VCamFilter, KeepsItsTicksAcrossStopAndPause)
{
	FallbackFile file("64x32x333333");
	Camera camera;
	camera.start();
	ASSERT_TRUE(camera.wait_for_samples(2));
	ASSERT_EQ(camera.filter->Stop(), S_OK);
	const std::vector<std::string> calls = camera.downstream->calls();
	ASSERT_GE(calls.size(), 2u);
	EXPECT_EQ(calls[calls.size() - 2], "BeginFlush");
	EXPECT_EQ(calls.back(), "EndFlush");
	// Counted after Stop, so the two samples waited for below were sent after the second Pause.
	const size_t before_resume = camera.downstream->sample_count();
	ASSERT_EQ(camera.filter->Pause(), S_OK);
	ASSERT_TRUE(camera.wait_for_samples(before_resume + 2));
	const std::vector<ReceivedSample> samples = camera.downstream->samples();
	for (size_t i = 0; i < samples.size(); i++) {
		// The starts stay on the grid 5,000,000 + k × 333,333 laid down at the first Pause. The
		// clock stands still, so taking the base time again would repeat 5,000,000 and fail the
		// check that starts keep rising.
		EXPECT_EQ((samples[i].start - clock_time) % static_cast<REFERENCE_TIME>(interval), 0) << "sample " << i;
		if (i > 0) {
			EXPECT_GT(samples[i].start, samples[i - 1].start) << "sample " << i;
		}
	}
}

} // namespace
