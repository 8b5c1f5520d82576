// Building one multitrack stream: encoders per rendition on their canvases, audio tracks in order,
// the checks that stop a start, and the ingest service's address and key.
#include "multitrack-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "main-window/multitrack/multitrack-encoders.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// Builds outputs, encoders and the ingest service from configuration text and inspects the
// resulting objects. A test calls Open first, which puts the main canvas at index 0, and then
// Build, which passes the parsed text to BuildOutputPair and returns the error, if one was raised.
// A successful build leaves its results in the fixture's outputs, audioEncoders and group, where
// the tests read them and TearDown releases them. MakeMultitrackService is checked apart from
// this, as it needs only the configuration and the user's choices.
GoLiveConfig Config(const std::string &text)
{
	return ParseGoLiveJson(text).get<GoLiveConfig>();
}

// A fragment without outer braces, to be joined after a comma. Its single two-channel track is the
// least audio these tests give a build that should succeed.
const char *const stereo_live =
	R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}]})";

class MultitrackEncoders : public MultitrackTest {
      protected:
	void SetUp() override
	{
		MultitrackTest::SetUp();
		parent = std::make_unique<QWidget>();
		RegisterTestStreamOutput();
		RegisterIdleEncoderType("test_h264", VUK_ENCODER_VIDEO, "h264");
		RegisterIdleEncoderType("test_aac", VUK_ENCODER_AUDIO, "aac");
		LoadModule("rtmp-services");
	}
	void TearDown() override
	{
		// What was built is let go before what it was built on: outputs, then encoders and their
		// group, then canvases. The list gives up its reference to the extra canvas before that
		// canvas is removed and the fixture's own reference released.
		outputs = {};
		audioEncoders.clear();
		group.reset();
		canvases.clear();
		if (extraCanvas) {
			vuk_canvas_remove(extraCanvas);
			vuk_canvas_release(extraCanvas);
		}
		parent.reset();
		MultitrackTest::TearDown();
	}

	void Open(const std::string &profileLines = std::string())
	{
		// Must come before Build, since the main canvas exists with video only once the window is
		// open. The profile lines take effect here and cannot be changed for a later build.
		OpenWindow(profileLines);
		canvases.emplace_back(vuk_get_main_canvas());
	}

	void AddExtraCanvas()
	{
		vuk_video_info video = {};
		ASSERT_TRUE(vuk_get_video_info(&video));
		extraCanvas = vuk_canvas_create("Vertical", &video, 0);
		// The list gets a reference of its own, because extraCanvas keeps the first one for
		// TearDown. After Open the new canvas has index 1.
		canvases.emplace_back(vuk_canvas_get_ref(extraCanvas));
	}

	// The error raised, or none; the outputs stay in `outputs`.
	std::optional<MultitrackVideoError> Build(const std::string &members, std::optional<size_t> vodMixer = {})
	{
		try {
			// The text has no meta, which reads as defaults. Live audio uses mixer 0 and vod audio
			// the given mixer, if any. When the call throws, the assignment does not happen and
			// outputs still holds the result of an earlier build.
			outputs = BuildOutputPair(parent.get(), "Enhanced", nullptr, Config("{" + members + "}"),
						  audioEncoders, group, "test_aac", 0, vodMixer, canvases);
		} catch (const MultitrackVideoError &error) {
			return error;
		}
		return std::nullopt;
	}

	std::unique_ptr<QWidget> parent;
	std::vector<OwnedCanvasRef> canvases;
	vuk_canvas *extraCanvas = nullptr;
	std::pair<OwnedOutput, OwnedOutput> outputs;
	std::vector<OwnedEncoder> audioEncoders;
	SharedEncoderGroup group;
};

TEST_F(MultitrackEncoders, MakesOneEncoderPerRenditionInOneGroup)
{
	Open();
	// Starts after the window is open, so only lines from the build are counted.
	log_capture log;
	ASSERT_FALSE(Build(
		R"("encoder_configurations":[)"
		R"({"type":"test_h264","width":128,"height":72,"framerate":{"numerator":30,"denominator":1},"settings":{"bitrate":900}},)"
		R"({"type":"test_h264","width":640,"height":36,"framerate":{"numerator":15,"denominator":1},"gpu_scale_type":"VUK_SCALE_AREA"},)"
		R"({"type":"test_h264","width":32,"height":18,"framerate":{"numerator":60,"denominator":1}}],)" +
		std::string(stereo_live)));
	vuk_output *output = outputs.first;
	ASSERT_NE(output, nullptr);
	EXPECT_EQ(outputs.second.Get(), nullptr);
	EXPECT_NE(group, nullptr);

	// The program runs at 30 frames per second: 30 asked gives divisor 1, 15 gives 2, and 60
	// cannot be reached, so the divisor stays 1. The second encoder keeps its width of 640
	// although the canvas is only 128 wide.
	const std::pair<uint32_t, uint32_t> divisors_and_widths[] = {{1, 128}, {2, 640}, {1, 32}};
	for (size_t index = 0; index < 3; index++) {
		vuk_encoder *encoder = vuk_output_get_video_encoder2(output, index);
		ASSERT_NE(encoder, nullptr) << index;
		EXPECT_EQ(vuk_encoder_get_name(encoder), "multitrack video video encoder " + std::to_string(index));
		EXPECT_EQ(vuk_encoder_get_frame_rate_divisor(encoder), divisors_and_widths[index].first) << index;
		EXPECT_EQ(vuk_encoder_get_width(encoder), divisors_and_widths[index].second) << index;
		VUKDataAutoRelease settings = vuk_encoder_get_settings(encoder);
		// Set for all three encoders, although two of the renditions bring no settings object at
		// all.
		EXPECT_TRUE(vuk_data_get_bool(settings, "disable_scenecut"));
	}
	// The rendition names no format, color space or range, so these are the values used in their
	// absence.
	EXPECT_EQ(vuk_encoder_get_preferred_video_format(vuk_output_get_video_encoder2(output, 0)), VIDEO_FORMAT_NV12);
	EXPECT_EQ(vuk_encoder_get_preferred_color_space(vuk_output_get_video_encoder2(output, 0)), VIDEO_CS_709);
	EXPECT_EQ(vuk_encoder_get_preferred_range(vuk_output_get_video_encoder2(output, 0)), VIDEO_RANGE_PARTIAL);
	// Three renditions fill the slots 0 to 2, and nothing may follow them.
	EXPECT_EQ(vuk_output_get_video_encoder2(output, 3), nullptr);

	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_EQ(std::count(info.begin(), info.end(), "Setting frame rate divisor to 2 for encoder 1"), 1);
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	// One dimension over the limit is enough: 640 exceeds 128 while 36 fits into 72. It is only a
	// warning, and the encoder was still made.
	EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
			     "Requested resolution exceeds canvas/available resolution for encoder 1: 640x36 > 128x72"),
		  1);
}

TEST_F(MultitrackEncoders, ReadsTheCanvasThatTheRenditionNames)
{
	Open();
	const std::string on_canvas_one =
		R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36,"canvas_index":1}],)" +
		std::string(stereo_live);
	// Only the main canvas exists so far, so index 1 points past the end of the list and the build
	// must stop.
	std::optional<MultitrackVideoError> error = Build(on_canvas_one);
	ASSERT_TRUE(error);
	EXPECT_EQ(error->kind, MultitrackVideoError::Warning);
	EXPECT_EQ(error->message, "Go live config contains an invalid encoder configuration");

	AddExtraCanvas();
	// The same text now succeeds, which shows that the canvas was the only thing lacking.
	EXPECT_FALSE(Build(on_canvas_one));
	EXPECT_NE(outputs.first.Get(), nullptr);
}

struct RefusalCase {
	std::string members;
	std::optional<size_t> vodMixer;
	// Empty when the build is expected to succeed.
	QString message;
};

TEST_F(MultitrackEncoders, RefusesConfigurationsItCannotBuild)
{
	Open();
	const std::string one_video = R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36}])";
	// Missing video, missing live audio, and a vod mixer with an absent or empty vod list all end
	// in the same message. Type names are compared with their case, so TEST_H264 is not found.
	// Without a vod mixer the vod list is not used, so the last case builds even though a vod
	// track is listed.
	const RefusalCase cases[] = {
		{std::string(stereo_live), std::nullopt, "Go live config did not include encoder configurations"},
		{R"("encoder_configurations":[{"type":"TEST_H264"}],)" + std::string(stereo_live), std::nullopt,
		 "Failed to find encoder type 'TEST_H264'"},
		{one_video, std::nullopt, "Go live config did not include encoder configurations"},
		{one_video + "," + stereo_live, 1, "Go live config did not include encoder configurations"},
		{one_video +
			 R"(,"audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}],"vod":[]})",
		 1, "Go live config did not include encoder configurations"},
		{one_video +
			 R"(,"audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}]})",
		 std::nullopt, ""},
		{one_video +
			 R"(,"audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}],"vod":[{"codec":"x","track_id":1,"channels":2,"settings":{}}]})",
		 std::nullopt, ""},
	};
	for (const RefusalCase &c : cases) {
		const std::optional<MultitrackVideoError> error = Build(c.members, c.vodMixer);
		if (c.message.isEmpty()) {
			EXPECT_FALSE(error) << c.members;
			continue;
		}
		ASSERT_TRUE(error) << c.members;
		EXPECT_EQ(error->kind, MultitrackVideoError::Warning);
		EXPECT_EQ(error->message, c.message) << c.members;
	}
	// Refusals are only raised; showing them is left to the caller.
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(MultitrackEncoders, NumbersTheAudioTracksAcrossTheLiveAndVodLists)
{
	Open();
	ASSERT_FALSE(Build(
		R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36}],)"
		R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{"bitrate":160}},)"
		R"({"codec":"aac","track_id":2,"channels":2,"settings":{}}],)"
		R"("vod":[{"codec":"aac","track_id":3,"channels":2,"settings":{}}]})",
		3));
	// The number in a name counts within its own list, while the track on the output runs on
	// across both: vod audio 0 sits on track 2.
	const char *const names[] = {"multitrack video live audio 0", "multitrack video live audio 1",
				     "multitrack video vod audio 0"};
	ASSERT_EQ(audioEncoders.size(), 3u);
	for (size_t track = 0; track < 3; track++) {
		vuk_encoder *encoder = vuk_output_get_audio_encoder(outputs.first, track);
		// Compares the pointers, so the list handed back must hold the very encoders that the
		// output uses, in the same order.
		ASSERT_EQ(encoder, audioEncoders[track].Get()) << track;
		EXPECT_STREQ(vuk_encoder_get_name(encoder), names[track]);
	}
	// The vod track takes the mixer 3 given to Build, and live tracks stay on mixer 0; neither
	// follows the track_id in the text.
	EXPECT_EQ(vuk_encoder_get_mixer_index(audioEncoders[2]), 3u);
	EXPECT_EQ(vuk_encoder_get_mixer_index(audioEncoders[0]), 0u);
}

TEST_F(MultitrackEncoders, StopsWhenTheAudioChannelsDoNotFitTheProgram)
{
	// The program has six channels here while the configuration asks for two.
	Open("[Audio]\nChannelSetup=5.1\n");
	// Queued before the build, because the box opens and is answered inside it.
	dialogs->answers.push_back(QMessageBox::Cancel);
	std::optional<MultitrackVideoError> error =
		Build(R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36}],)" +
		      std::string(stereo_live));
	ASSERT_TRUE(error);
	EXPECT_EQ(error->kind, MultitrackVideoError::Cancel);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, "Incompatible Settings");
	EXPECT_EQ(dialogs->boxes[0].text, "Enhanced is not currently compatible with [Audio → General → Channels] set "
					  "to '5.1', [Audio → General → Channels] needs to be set to 'Stereo'");
	// Cancel is the only button, so the user learns the reason but cannot go on with these
	// settings. The error raised afterwards is therefore a plain Cancel.
	ASSERT_EQ(dialogs->boxes[0].buttons.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].buttons[0].first, QMessageBox::Cancel);
}

TEST_F(MultitrackEncoders, AcceptsMoreChannelsThanTheProgramHas)
{
	Open();
	// The opposite mismatch, six channels asked from a stereo program, goes through without a box.
	EXPECT_FALSE(
		Build(R"("encoder_configurations":[{"type":"test_h264","width":64,"height":36}],)"
		      R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":6,"settings":{}}]})"));
	EXPECT_TRUE(dialogs->boxes.empty());
}

struct VaapiCase {
	const char *type;
	const char *profile;
	int value;
	const char *warning; // empty: none
};

TEST_F(MultitrackEncoders, GivesVaapiEncodersTheirCodecsProfileNumber)
{
	// The three types differ in codec, and the codec decides which profile names are known.
	RegisterIdleEncoderType("test_vaapi_h264", VUK_ENCODER_VIDEO, "h264");
	RegisterIdleEncoderType("test_vaapi_hevc", VUK_ENCODER_VIDEO, "hevc");
	RegisterIdleEncoderType("test_vaapi_vp9", VUK_ENCODER_VIDEO, "vp9");
	Open();
	// Names match in any case, as "high" and "MAIN 10" show. An unknown name falls back to the
	// codec's Main profile with a warning, 77 for H264 and 1 for HEVC. For another codec even
	// "Main" gives -99, since there is no table to look it up in.
	const VaapiCase cases[] = {
		{"test_vaapi_h264", "high", 100, ""},
		{"test_vaapi_h264", "Constrained Baseline", 578, ""},
		{"test_vaapi_h264", "baseline", 77, "Unsupported H264 profile 'baseline', setting to Main profile"},
		{"test_vaapi_hevc", "MAIN 10", 2, ""},
		{"test_vaapi_hevc", "Main 12", 1, "Unsupported HEVC profile 'Main 12', setting to Main profile"},
		{"test_vaapi_vp9", "Main", -99, "Unsupported codec 'vp9', setting profile to unknown"},
	};
	for (const VaapiCase &c : cases) {
		log_capture log;
		ASSERT_FALSE(Build(std::string(R"("encoder_configurations":[{"type":")") + c.type +
				   R"(","width":64,"height":36,"settings":{"profile":")" + c.profile + "\"}}]," +
				   stereo_live));
		VUKDataAutoRelease settings = vuk_encoder_get_settings(vuk_output_get_video_encoder2(outputs.first, 0));
		// The text under "profile" is replaced by a number, and the name as received moves to
		// "profile_str", even when it was not recognized.
		EXPECT_EQ(vuk_data_get_int(settings, "profile"), c.value) << c.profile;
		EXPECT_STREQ(vuk_data_get_string(settings, "profile_str"), c.profile);
		const std::vector<std::string> warnings = log.texts(LOG_WARNING);
		// A case without a warning has an empty text, whose first character is the terminator, so
		// the expected count is 0.
		EXPECT_EQ(std::count(warnings.begin(), warnings.end(), c.warning), *c.warning ? 1 : 0) << c.profile;
	}
}

struct ServiceCase {
	std::string endpoints;
	// The user's own server address. Unset means that the endpoint's address is used, while a set
	// but empty one is refused.
	std::optional<std::string> rtmpUrl;
	std::string streamKey;
	// Unset gives the same choice as false in these cases, the RTMP endpoint.
	std::optional<bool> useRtmps;
	std::string configId;
	std::string server; // empty: refused with `refusal`
	std::string key;
	QString refusal;
};

TEST_F(MultitrackEncoders, MakesTheIngestServiceFromTheChosenEndpoint)
{
	// The second protocol is written in lower case on purpose to show that case does not matter,
	// and only this endpoint brings a key of its own.
	const std::string both =
		R"([{"protocol":"RTMP","url_template":"rtmp://plain/app/{stream_key}"},)"
		R"({"protocol":"rtmps","url_template":"rtmps://secure/app/{stream_key}?region=eu","authentication":"from-service"}])";
	// The server is the template up to the slash before {stream_key}; the template's query moves
	// to the key. In the second case "from-service" replaces the user's key, then ?region=eu and
	// &clientConfigId=c1 follow. With an own address the endpoint still supplies the key, the
	// user's ?a=1 is kept and region=eu is dropped. The last case has only an RTMP endpoint while
	// RTMPS is wanted, and it is refused instead of falling back.
	const ServiceCase cases[] = {
		{both, std::nullopt, "user-key", std::nullopt, "", "rtmp://plain/app", "user-key", ""},
		{both, std::nullopt, "user-key", true, "c1", "rtmps://secure/app",
		 "from-service?region=eu&clientConfigId=c1", ""},
		{both, std::nullopt, "user-key", false, "", "rtmp://plain/app", "user-key", ""},
		{both, "rtmp://mine/live", "user-key?a=1", true, "", "rtmp://mine/live", "from-service?a=1", ""},
		{both, "", "user-key", std::nullopt, "", "", "", "Custom RTMP URL not specified"},
		{R"([{"protocol":"SRT","url_template":"srt://x"}])", std::nullopt, "k", std::nullopt, "", "", "",
		 "Config does not contain a stream target RTMP(S) URL"},
		{R"([{"protocol":"RTMP","url_template":"rtmp://plain/app/{stream_key}","authentication":""}])",
		 std::nullopt, "k", true, "", "", "", "Config does not contain a stream target RTMP(S) URL"},
	};
	for (const ServiceCase &c : cases) {
		GoLiveConfig config = Config("{\"ingest_endpoints\":" + c.endpoints + "}");
		// Set on the record directly, because the text has no meta; when empty, no clientConfigId
		// is added to the key.
		config.meta.config_id = c.configId;
		try {
			OwnedService service = MakeMultitrackService(config, c.rtmpUrl,
								     QString::fromStdString(c.streamKey), c.useRtmps);
			// Reaching this line means that a service was made, so a case that expects a refusal
			// fails here.
			ASSERT_TRUE(c.refusal.isEmpty()) << c.endpoints;
			EXPECT_STREQ(vuk_service_get_id(service), "rtmp_custom");
			EXPECT_STREQ(vuk_service_get_name(service), "multitrack video service");
			VUKDataAutoRelease settings = vuk_service_get_settings(service);
			EXPECT_EQ(vuk_data_get_string(settings, "server"), c.server) << c.endpoints;
			EXPECT_EQ(vuk_data_get_string(settings, "key"), c.key) << c.endpoints;
		} catch (const MultitrackVideoError &error) {
			// A case that should succeed has an empty refusal, so an error with any text fails
			// this comparison.
			EXPECT_EQ(error.message, c.refusal) << c.endpoints;
			EXPECT_EQ(error.kind, MultitrackVideoError::Warning);
		}
	}
}

TEST(LayoutDisplayKey, NamesEveryOtherLayoutStereo)
{
	EXPECT_STREQ(LayoutDisplayKey(SPEAKERS_MONO), "Mono");
	EXPECT_STREQ(LayoutDisplayKey(SPEAKERS_5POINT1), "5.1");
	EXPECT_STREQ(LayoutDisplayKey(SPEAKERS_STEREO), "Stereo");
	// A layout without a name of its own, even the unknown one, is called Stereo; these are the
	// same words as in the incompatible settings box.
	EXPECT_STREQ(LayoutDisplayKey(SPEAKERS_UNKNOWN), "Stereo");
}

} // namespace
