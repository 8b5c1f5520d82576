// The MoQ source over a stand-in for the MoQ library: settings and reconnects by generation, the
// consume retries, catalogs and frames of stale or ended tasks, the decoder's keyframe wait and
// error counting, the scaler and what reaches the core.
#include "fake-moq-entries.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-video-internal.hpp"
#include "libvuk/vuk-source-frame.h"
#include "module/decoder-codecs.hpp"
#include "module/moq-source.hpp"
#include "support/wait-until.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using moq_module_test::FakeFrame;
using moq_module_test::FakeMoq;
using moq_module_test::KeptCallback;
using vuk_moq::MoqSource;

struct QueuedPicture {
	uint32_t width;
	uint32_t height;
	uint64_t timestamp;
	video_format format;
};

class moq_source_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		ASSERT_TRUE(vuk_module_load());
	}
	void TearDown() override
	{
		if (source)
			vuk_source_release(source);
		core_test::TearDown();
	}

	vuk_data *settings(const char *url, const char *broadcast)
	{
		vuk_data *data = vuk_data_create();
		if (url)
			vuk_data_set_string(data, "url", url);
		if (broadcast)
			vuk_data_set_string(data, "broadcast", broadcast);
		return data;
	}

	void create(const char *url = "http://127.0.0.1:4443", const char *broadcast = "vuk/test")
	{
		vuk_data *data = settings(url, broadcast);
		source = vuk_source_create_private("moq_source", "MoQ", data);
		vuk_data_release(data);
		ASSERT_NE(source, nullptr);
	}

	void update(const char *url, const char *broadcast)
	{
		// Straight to the type: the core defers a video source's updates to its next tick.
		vuk_data *data = settings(url, broadcast);
		MoqSource::update(object(), data);
		vuk_data_release(data);
	}

	MoqSource *object() { return static_cast<MoqSource *>(source->context.data); }

	KeptCallback latest_session() const { return fake.session(fake.sessions() - 1); }

	// The session comes up, the broadcast is consumed and its catalog task answers with the value.
	void catalog_arrives(int32_t value)
	{
		latest_session()(0);
		ASSERT_TRUE(vuk_test::wait_until([&] { return !fake.calls_of("consume_catalog").empty(); }));
		fake.latest_catalog_task()(value);
	}

	// The warning the source's properties show above its settings, empty when they show none.
	std::string shown_problem()
	{
		vuk_properties *properties = MoqSource::get_properties(object());
		vuk_property *problem = vuk_properties_get(properties, "problem");
		const std::string text = problem ? vuk_property_description(problem) : "";
		EXPECT_TRUE(!problem || vuk_property_text_info_type(problem) == VUK_TEXT_INFO_WARNING);
		vuk_properties_destroy(properties);
		return text;
	}

	// Connected, consuming and subscribed: the session's 0, then one catalog (id 1).
	void play()
	{
		create();
		fake.session(0)(0);
		ASSERT_TRUE(fake.wait_for_call("consume_catalog 1"));
		fake.catalog_task(0)(1);
		ASSERT_EQ(fake.calls_of("catalog_video_subscribe").size(), 1u);
	}

	void send_frame(int32_t id, FakeFrame frame)
	{
		{
			std::lock_guard guard(fake.mutex);
			fake.frames[id] = std::move(frame);
		}
		fake.track(0)(id);
	}

	std::vector<QueuedPicture> queued()
	{
		std::vector<QueuedPicture> pictures;
		pthread_mutex_lock(&source->video.frame_mutex);
		for (const vuk_source_frame *frame : source->video.queue)
			pictures.push_back({frame->width, frame->height, frame->timestamp, frame->format});
		pthread_mutex_unlock(&source->video.frame_mutex);
		return pictures;
	}

	static AVFrame *picture(int width, int height)
	{
		AVFrame *frame = av_frame_alloc();
		frame->width = width;
		frame->height = height;
		frame->format = AV_PIX_FMT_YUV420P;
		EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
		for (int plane = 0; plane < 3; plane++)
			std::memset(frame->data[plane], 128,
				    static_cast<size_t>(frame->linesize[plane]) *
					    static_cast<size_t>(plane ? (height + 1) / 2 : height));
		return frame;
	}

	// The first pixel's bytes of the newest picture the core has queued.
	std::vector<int> newest_first_pixel()
	{
		std::vector<int> bytes;
		pthread_mutex_lock(&source->video.frame_mutex);
		if (!source->video.queue.empty()) {
			const uint8_t *pixel = source->video.queue.back()->data[0];
			bytes.assign(pixel, pixel + 4);
		}
		pthread_mutex_unlock(&source->video.frame_mutex);
		return bytes;
	}

	void present(int width, int height, uint64_t timestamp_us)
	{
		AVFrame *frame = picture(width, height);
		object()->present_picture(frame, timestamp_us);
		av_frame_free(&frame);
	}

	FakeMoq fake;
	vuk_source *source = nullptr;
};

TEST(MoqSourceCodecs, ChoosesTheDecoderByCaseInsensitivePrefix)
{
	const struct {
		const char *codec;
		AVCodecID id;
	} cases[] = {
		{"avc1.64001f", AV_CODEC_ID_H264},
		{"avc3.42001f", AV_CODEC_ID_H264},
		{"H264", AV_CODEC_ID_H264},
		{"hev1.1.6.L93.90", AV_CODEC_ID_HEVC},
		{"hvc1.1.6.L93.90", AV_CODEC_ID_HEVC},
		{"h265", AV_CODEC_ID_HEVC},
		{"HEVC", AV_CODEC_ID_HEVC},
		{"vp09.00.10.08", AV_CODEC_ID_VP9},
		{"vp9", AV_CODEC_ID_VP9},
		{"av01.0.08M.08", AV_CODEC_ID_AV1},
		{"AV1", AV_CODEC_ID_AV1},
		{"vp8", AV_CODEC_ID_VP8},
		{"theora", AV_CODEC_ID_NONE},
		{"av", AV_CODEC_ID_NONE},
		{"", AV_CODEC_ID_NONE},
		{"mp4a.40.2", AV_CODEC_ID_NONE},
	};
	for (const auto &c : cases)
		EXPECT_EQ(vuk_moq::decoder_codec_id(c.codec), c.id) << c.codec;
}

TEST_F(moq_source_test, ConnectsAtCreateAndConsumesOnceTheSessionIsUp)
{
	create();
	EXPECT_EQ(fake.calls_of("session_connect"),
		  std::vector<std::string>{"session_connect http://127.0.0.1:4443 0 1 1"});
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Connecting to MoQ server (generation 1)"));
	fake.session(0)(0);
	ASSERT_TRUE(fake.wait_for_call("consume_catalog 1"));
	EXPECT_EQ(fake.calls_of("origin_consume"), std::vector<std::string>{"origin_consume 1 vuk/test 1"});
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Consuming broadcast: vuk/test"));
}

TEST_F(moq_source_test, LogsTheRelaysAddressWithoutItsTokenAndSaysHttpIsNotAuthenticated)
{
	create();
	update("https://user:pass@127.0.0.1:4443/anon?jwt=secret-token", "vuk/test");
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Settings changed, reconnecting (url=https://127.0.0.1:4443/anon, "
				     "broadcast=vuk/test)"));
	for (int level : {LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERROR})
		for (const std::string &line : log.texts(level))
			EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
	vuk_properties *properties = MoqSource::get_properties(object());
	vuk_property *note = vuk_properties_get(properties, "http_note");
	ASSERT_NE(note, nullptr);
	EXPECT_EQ(std::string(vuk_property_description(note))
			  .rfind("An http:// address is not authenticated unless it "
				 "names this computer",
				 0),
		  0u);
	vuk_properties_destroy(properties);
}

TEST_F(moq_source_test, TheSameSettingsAgainDoNothing)
{
	create();
	log.clear();
	fake.clear_calls();
	update("http://127.0.0.1:4443", "vuk/test");
	EXPECT_TRUE(fake.calls().empty());
	EXPECT_TRUE(log.texts(LOG_INFO).empty());
}

TEST_F(moq_source_test, AnEmptyBroadcastDisconnectsAndBlanks)
{
	create();
	fake.clear_calls();
	update("http://127.0.0.1:4443", "");
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Settings changed but invalid - disconnecting"));
	EXPECT_EQ(fake.calls(), (std::vector<std::string>{"session_close 1", "origin_close 1"}));
	EXPECT_TRUE(logged(LOG_DEBUG, "[vuk-moq] Video preview blanked"));
}

TEST_F(moq_source_test, AStatusOfAnEarlierGenerationChangesNothing)
{
	create();
	update("http://127.0.0.1:4444", "vuk/test");
	ASSERT_EQ(fake.sessions(), 2u);
	fake.clear_calls();
	// The first session's end comes after the second session is stored.
	fake.session(0)(MOQ_ERROR_CLOSED);
	EXPECT_TRUE(fake.calls().empty());
	EXPECT_TRUE(logged(LOG_DEBUG, "[vuk-moq] Ignoring session status callback of generation 1 (now 2)"));
	fake.session(1)(0);
	EXPECT_TRUE(fake.wait_for_call("consume_catalog 1"));
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] MoQ session connected successfully (generation 2)"));
}

TEST_F(moq_source_test, AnUpdateWhileConnectingIsSkippedAndTheRunningReconnectKeepsItsUrl)
{
	create();
	std::atomic<bool> held{false};
	std::atomic<bool> release{false};
	fake.on_origin_create = [&] {
		held = true;
		vuk_test::wait_until([&] { return release.load(); });
	};
	std::thread first([&] { update("http://127.0.0.1:4444", "vuk/test"); });
	ASSERT_TRUE(vuk_test::wait_until([&] { return held.load(); }));
	update("http://127.0.0.1:5555", "vuk/test");
	EXPECT_TRUE(logged(LOG_DEBUG, "[vuk-moq] Reconnect already in progress, skipping"));
	release = true;
	first.join();
	const auto connects = fake.calls_of("session_connect");
	ASSERT_EQ(connects.size(), 2u);
	EXPECT_EQ(connects[1], "session_connect http://127.0.0.1:4444 0 2 2");
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Reconnecting (generation 1 -> 2)"));
	EXPECT_FALSE(logged(LOG_INFO, "[vuk-moq] Reconnecting (generation 2 -> 3)"));
}

TEST_F(moq_source_test, ABroadcastNotYetAnnouncedIsConsumedOnARetry)
{
	fake.consume_answers = {MOQ_ERROR_NOT_FOUND, MOQ_ERROR_NOT_FOUND, 7};
	create();
	fake.session(0)(0);
	ASSERT_TRUE(fake.wait_for_call("consume_catalog 7"));
	EXPECT_EQ(fake.calls_of("origin_consume").size(), 3u);
	EXPECT_FALSE(logged(LOG_ERROR, "[vuk-moq] Failed to consume broadcast 'vuk/test': -8"));
}

TEST_F(moq_source_test, ABroadcastNeverAnnouncedFailsAfterTheRetries)
{
	fake.consume_answers.assign(60, MOQ_ERROR_NOT_FOUND);
	create();
	fake.session(0)(0);
	ASSERT_TRUE(fake.wait_for_call("origin_close 1"));
	EXPECT_EQ(fake.calls_of("origin_consume").size(), 51u);
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] Failed to consume broadcast 'vuk/test': -8"));
	EXPECT_EQ(fake.calls_of("session_close"), std::vector<std::string>{"session_close 1"});
}

TEST_F(moq_source_test, RetriesOfAnEarlierGenerationStop)
{
	fake.consume_answers.assign(60, MOQ_ERROR_NOT_FOUND);
	create();
	fake.session(0)(0);
	update("http://127.0.0.1:4444", "vuk/test");
	const size_t consumes = fake.calls_of("origin_consume").size();
	std::this_thread::sleep_for(std::chrono::milliseconds(400));
	EXPECT_LE(fake.calls_of("origin_consume").size(), consumes + 1);
	EXPECT_FALSE(logged(LOG_ERROR, "[vuk-moq] Failed to consume broadcast 'vuk/test': -8"));
}

TEST_F(moq_source_test, TheEndOfTheCatalogTaskCallsNothing)
{
	play();
	fake.clear_calls();
	fake.catalog_task(0)(0);
	EXPECT_TRUE(fake.calls().empty());
	EXPECT_TRUE(logged(LOG_DEBUG, "[vuk-moq] Catalog task ended"));
	fake.track(0)(0);
	EXPECT_TRUE(fake.calls().empty());
	EXPECT_TRUE(logged(LOG_DEBUG, "[vuk-moq] Video track task ended"));
}

TEST_F(moq_source_test, ANewCatalogClosesTheTrackAndThenTheCatalogBeforeItsOwnAreStored)
{
	play();
	fake.clear_calls();
	fake.catalog_task(0)(2);
	const auto calls = fake.calls();
	ASSERT_EQ(calls.size(), 4u);
	EXPECT_EQ(calls[0], "catalog_video_config 2 0");
	EXPECT_EQ(calls[1], "catalog_video_subscribe 2 0 0 2");
	EXPECT_EQ(calls[2], "track_close 1");
	EXPECT_EQ(calls[3], "catalog_close 1");
	fake.clear_calls();
	vuk_source_release(source);
	source = nullptr;
	// The core destroys released sources on its own thread.
	ASSERT_TRUE(fake.wait_for_call("origin_close 1"));
	EXPECT_EQ(fake.calls_of("track_close"), std::vector<std::string>{"track_close 2"});
	EXPECT_EQ(fake.calls_of("catalog_close"), std::vector<std::string>{"catalog_close 2"});
}

TEST_F(moq_source_test, CallbacksAfterDestroyOnlyCloseWhatTheyWereHanded)
{
	play();
	vuk_source_release(source);
	source = nullptr;
	ASSERT_TRUE(fake.wait_for_call("origin_close 1"));
	fake.clear_calls();
	fake.track(0)(9);
	fake.catalog_task(0)(4);
	fake.session(0)(MOQ_ERROR_CLOSED);
	EXPECT_EQ(fake.calls(), (std::vector<std::string>{"frame_close 9", "catalog_close 4"}));
}

TEST_F(moq_source_test, AnUnknownCodecFailsTheCatalog)
{
	fake.video_config.codec = "theora";
	create();
	fake.session(0)(0);
	ASSERT_TRUE(fake.wait_for_call("consume_catalog 1"));
	fake.catalog_task(0)(1);
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] Unknown or unsupported codec: 'theora'"));
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] Failed to initialize decoder"));
	EXPECT_EQ(fake.calls_of("catalog_close"), std::vector<std::string>{"catalog_close 1"});
	EXPECT_TRUE(fake.calls_of("catalog_video_subscribe").empty());
}

TEST_F(moq_source_test, WaitsForAKeyframeAndSaysSoAtTheFirstAndThirtiethFrame)
{
	play();
	EXPECT_TRUE(logged(
		LOG_INFO,
		"[vuk-moq] Decoder initialized: codec=avc1.42001f, dimensions=64x36 (may be refined on first frame)"));
	for (int32_t id = 1; id <= 31; id++)
		send_frame(id, {{0, 0, 0, 1, 0x41}, 1000u * id, false});
	const std::vector<std::string> waits = {"[vuk-moq] Waiting for keyframe... (skipped 1 frames so far)",
						"[vuk-moq] Waiting for keyframe... (skipped 30 frames so far)"};
	std::vector<std::string> seen;
	for (const std::string &line : log.texts(LOG_INFO))
		if (line.rfind("[vuk-moq] Waiting for keyframe", 0) == 0)
			seen.push_back(line);
	EXPECT_EQ(seen, waits);
	EXPECT_EQ(fake.calls_of("frame_close").size(), 31u);
	send_frame(32, {{0, 0, 0, 1, 0x65}, 32000, true});
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Got keyframe after waiting for 31 frames, payload_size=5"));
}

TEST_F(moq_source_test, OneErrorLineThenAFlushAtTheFifthError)
{
	fake.video_config = {"vp8", {}, 64, 36};
	play();
	// A key frame without its start code, then inter frames with no key frame before them: every
	// one fails, and only a key frame would zero the count.
	send_frame(1, {std::vector<uint8_t>(16, 0), 1000, true});
	for (int32_t id = 2; id <= 5; id++)
		send_frame(id, {std::vector<uint8_t>(16, 1), 1000u * id, false});
	const auto errors = log.texts(LOG_ERROR);
	EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
				[](const std::string &line) {
					return line.rfind("[vuk-moq] Error sending packet to decoder: ", 0) == 0;
				}),
		  1);
	EXPECT_TRUE(
		logged(LOG_WARNING, "[vuk-moq] Too many send errors (5), flushing decoder and waiting for keyframe"));
	send_frame(6, {std::vector<uint8_t>(16, 1), 6000, false});
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Waiting for keyframe... (skipped 1 frames so far)"));
}

TEST_F(moq_source_test, APictureWiderThanTheLimitIsDropped)
{
	play();
	present(16385, 16, 0);
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] Invalid decoded frame dimensions: 16385x16"));
	EXPECT_TRUE(queued().empty());
}

TEST_F(moq_source_test, TheScalerIsKeptForTheSameSizeAndRebuiltOnAChange)
{
	play();
	present(64, 36, 1000);
	present(64, 36, 2000);
	present(32, 18, 3000);
	EXPECT_EQ(count_logged(LOG_INFO, "[vuk-moq] Scaler initialized for 64x36 pix_fmt=yuv420p"), 1u);
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Decoded frame pixel format changed: -1 -> 0 (yuv420p)"));
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Decoded frame dimensions changed: 64x36 -> 32x18"));
	EXPECT_EQ(count_logged(LOG_INFO, "[vuk-moq] Scaler initialized for 32x18 pix_fmt=yuv420p"), 1u);
	// The core's queue starts over at a new size.
	const auto pictures = queued();
	ASSERT_EQ(pictures.size(), 1u);
	EXPECT_EQ(pictures[0].width, 32u);
	EXPECT_EQ(pictures[0].height, 18u);
	EXPECT_EQ(pictures[0].format, VIDEO_FORMAT_RGBA);
}

// Pure red in the codes of each signalled matrix and range comes out red.
TEST_F(moq_source_test, ConvertsWithTheMatrixAndRangeTheStreamSignals)
{
	struct signalled_case {
		AVColorSpace space;
		AVColorRange range;
		uint8_t y, u, v;
	};
	const signalled_case cases[] = {
		{AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 63, 102, 240},
		{AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 63, 102, 240},
		{AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 81, 90, 240},
		{AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, 81, 90, 240},
		{AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 54, 99, 255},
	};
	play();
	int size = 16;
	for (const signalled_case &c : cases) {
		// A new size each time makes a new scaler for the case's picture.
		size += 2;
		AVFrame *frame = picture(size, size);
		frame->colorspace = c.space;
		frame->color_range = c.range;
		const uint8_t codes[] = {c.y, c.u, c.v};
		for (int plane = 0; plane < 3; plane++)
			std::memset(frame->data[plane], codes[plane],
				    static_cast<size_t>(frame->linesize[plane]) *
					    static_cast<size_t>(plane ? (size + 1) / 2 : size));
		object()->present_picture(frame, 1000);
		av_frame_free(&frame);

		const std::vector<int> rgba = newest_first_pixel();
		ASSERT_EQ(rgba.size(), 4u);
		const std::string what = std::string(av_color_space_name(c.space)) + " " + av_color_range_name(c.range);
		EXPECT_GE(rgba[0], 251) << what;
		EXPECT_LE(rgba[1], 4) << what;
		EXPECT_LE(rgba[2], 4) << what;
	}
}

TEST_F(moq_source_test, HandsTheCoreNanoseconds)
{
	play();
	present(64, 36, 1'100'000);
	present(64, 36, UINT64_MAX / 1000 + 1);
	const auto pictures = queued();
	ASSERT_EQ(pictures.size(), 2u);
	EXPECT_EQ(pictures[0].timestamp, 1'100'000'000u);
	EXPECT_EQ(pictures[1].timestamp, UINT64_MAX);
}

TEST_F(moq_source_test, AFailedSessionDisconnectsUntilTheSettingsChange)
{
	create();
	fake.clear_calls();
	fake.session(0)(MOQ_ERROR_CONNECT);
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] MoQ session failed with code: -5 (generation 1)"));
	EXPECT_EQ(fake.calls(), (std::vector<std::string>{"session_close 1", "origin_close 1"}));
	EXPECT_EQ(fake.sessions(), 1u);
}

TEST_F(moq_source_test, ItsPropertiesSayWhyItDoesNotPlayUntilTheSettingsChange)
{
	const std::string again = ". The source connects again when its settings change.";
	struct ProblemCase {
		const char *name;
		std::function<void()> fail;
		std::string shown;
	};
	const ProblemCase cases[] = {
		{"refused url", [] {}, "Not playing: the URL 'http://127.0.0.1:4443' is not valid"},
		{"never up", [this] { latest_session()(MOQ_ERROR_CONNECT); },
		 "Not playing: cannot connect to the relay at http://127.0.0.1:4443"},
		{"lost",
		 [this] {
			 latest_session()(0);
			 ASSERT_TRUE(vuk_test::wait_until([&] { return !fake.calls_of("consume_catalog").empty(); }));
			 EXPECT_EQ(shown_problem(), "");
			 latest_session()(MOQ_ERROR_MOQ);
		 },
		 "Not playing: lost the connection to the relay at http://127.0.0.1:4443"},
		{"no broadcast",
		 [this] {
			 fake.consume_answers.assign(60, MOQ_ERROR_NOT_FOUND);
			 latest_session()(0);
		 },
		 "Not playing: the relay has no broadcast 'vuk/test'"},
		{"catalog refused", [this] { catalog_arrives(MOQ_ERROR_VELK); },
		 "Not playing: the broadcast's catalog cannot be read (the log says which part)"},
		{"no video",
		 [this] {
			 fake.video_config_answer = MOQ_ERROR_NO_INDEX;
			 catalog_arrives(1);
		 },
		 "Not playing: the broadcast's catalog lists no video"},
		{"codec",
		 [this] {
			 fake.video_config.codec = "theora";
			 catalog_arrives(1);
		 },
		 "Not playing: its video codec 'theora' cannot be decoded"},
	};
	for (const ProblemCase &c : cases) {
		fake.session_connect_answer = std::string(c.name) == "refused url" ? MOQ_ERROR_URL : 0;
		create();
		c.fail();
		ASSERT_TRUE(vuk_test::wait_until([&] { return !shown_problem().empty(); })) << c.name;
		EXPECT_EQ(shown_problem(), c.shown + again) << c.name;
		fake.session_connect_answer = 0;
		fake.video_config_answer = 0;
		fake.video_config.codec = "avc1.42001f";
		update("http://127.0.0.1:4444", "vuk/test");
		EXPECT_EQ(shown_problem(), "") << c.name;
		vuk_source_release(source);
		source = nullptr;
		fake.clear_calls();
	}
}

} // namespace
