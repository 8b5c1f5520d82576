// The go-live request: its members from a known core and settings, in sorted order, with nulls
// for what is absent and the caller's limits as given or capped.
#include "multitrack-fixture.hpp"

#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "main-window/multitrack/go-live-post.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Checks the JSON that ConstructGoLivePost builds from the running core, the registered encoder
// types and the caller's limits, and how GoLiveCapabilities is written. MemberNames lists an
// object's keys in iteration order, which is sorted for this json type, so comparing the lists
// also catches a member too many. The tests prepare the core first, since the function reads
// video, audio and encoder types at the time of the call. Canvas references stay with the test,
// which releases them itself.
std::vector<std::string> MemberNames(const json &object)
{
	std::vector<std::string> names;
	for (auto member = object.begin(); member != object.end(); ++member)
		names.push_back(member.key());
	return names;
}

class GoLivePost : public MultitrackTest {};

TEST_F(GoLivePost, DescribesTheClientCanvasesAndAudioWithSortedMembers)
{
	// Codec names are matched without regard to case and reported once each: h264 and H264 give
	// one "h264", and HEVC gives "h265". The vp9 and audio types must not appear in the list.
	RegisterIdleEncoderType("test_h264_a", VUK_ENCODER_VIDEO, "h264");
	RegisterIdleEncoderType("test_h264_b", VUK_ENCODER_VIDEO, "H264");
	RegisterIdleEncoderType("test_hevc", VUK_ENCODER_VIDEO, "HEVC");
	RegisterIdleEncoderType("test_vp9", VUK_ENCODER_VIDEO, "vp9");
	RegisterIdleEncoderType("test_aac", VUK_ENCODER_AUDIO, "aac");
	OpenWindow();

	// Starts from the running video settings, so that only the sizes and the frame rate differ
	// from the main canvas.
	vuk_video_info extra_video = {};
	ASSERT_TRUE(vuk_get_video_info(&extra_video));
	extra_video.base_width = 72;
	extra_video.base_height = 128;
	extra_video.output_width = 36;
	extra_video.output_height = 64;
	extra_video.fps_num = 60000;
	extra_video.fps_den = 1001;
	vuk_canvas *extra = vuk_canvas_create("Vertical", &extra_video, 0);
	vuk_canvas *without_video = vuk_canvas_create("Empty", nullptr, 0);
	vuk_canvas *main_canvas = vuk_get_main_canvas();
	ASSERT_NE(extra, nullptr);

	const json post = ConstructGoLivePost("live_secret", 8000, 4, true, {main_canvas, without_video, extra});

	EXPECT_EQ(MemberNames(post), (std::vector<std::string>{"authentication", "capabilities", "client",
							       "preferences", "schema_version", "service"}));
	EXPECT_EQ(post["service"], "IVS");
	EXPECT_EQ(post["schema_version"], "2025-01-25");
	EXPECT_EQ(post["authentication"], "live_secret");
	// The inner list of codecs stays an array, because json takes a braced list for an object only
	// if each element is a pair that begins with a string.
	EXPECT_EQ(post["client"], (json{{"name", "vuk-studio"},
					{"version", vuk_get_version_string()},
					{"supported_codecs", {"h264", "h265"}}}));
	// Only the names are compared, since the values depend on the machine that runs the test.
	EXPECT_EQ(MemberNames(post["capabilities"]),
		  (std::vector<std::string>{"cpu", "gaming_features", "gpu", "memory", "system"}));

	const json &preferences = post["preferences"];
	EXPECT_EQ(MemberNames(preferences),
		  (std::vector<std::string>{"audio_channels", "audio_fixed_buffering", "audio_max_buffering_ms",
					    "audio_samples_per_sec", "canvases", "composition_gpu_index",
					    "maximum_aggregate_bitrate", "maximum_video_tracks", "vod_track_audio"}));
	EXPECT_EQ(preferences["maximum_aggregate_bitrate"], 8000);
	EXPECT_EQ(preferences["maximum_video_tracks"], 4);
	EXPECT_EQ(preferences["vod_track_audio"], true);
	EXPECT_EQ(preferences["composition_gpu_index"], 0);
	// The expected audio values are asked from the core, so the test does not depend on its
	// defaults, apart from the two channels.
	vuk_audio_info2 audio = {};
	ASSERT_TRUE(vuk_get_audio_info2(&audio));
	EXPECT_EQ(preferences["audio_samples_per_sec"], audio.samples_per_sec);
	EXPECT_EQ(preferences["audio_channels"], 2);
	EXPECT_EQ(preferences["audio_max_buffering_ms"], audio.max_buffering_ms);
	EXPECT_EQ(preferences["audio_fixed_buffering"], audio.fixed_buffering);

	// The canvas without video is left out; the others keep the caller's order.
	ASSERT_EQ(preferences["canvases"].size(), 2u);
	EXPECT_EQ(
		preferences["canvases"][0].dump(),
		R"({"canvas_height":72,"canvas_width":128,"framerate":{"denominator":1,"numerator":30},"height":72,"width":128})");
	// The base size 72x128 becomes canvas_width and canvas_height, the output size 36x64 becomes
	// width and height. The rate stays the fraction 60000/1001 and is not rounded.
	EXPECT_EQ(
		preferences["canvases"][1].dump(),
		R"({"canvas_height":128,"canvas_width":72,"framerate":{"denominator":1001,"numerator":60000},"height":64,"width":36})");

	// The main canvas is only borrowed and needs just its reference released. The two canvases
	// made here are also removed before their last release.
	vuk_canvas_release(main_canvas);
	vuk_canvas_remove(without_video);
	vuk_canvas_release(without_video);
	vuk_canvas_remove(extra);
	vuk_canvas_release(extra);
}

struct TrackLimitCase {
	std::optional<uint32_t> tracks;
	// Held as json so that one field can expect either a number or null.
	json sent;
};

TEST_F(GoLivePost, CapsTheVideoTrackCountAndSendsNullForWhatIsNotGiven)
{
	// 12 is cut to the limit of 10 and 10 passes unchanged. 0 is sent as 0, so a given zero is not
	// mistaken for a limit that was not given.
	const TrackLimitCase cases[] = {{12, 10}, {10, 10}, {0, 0}, {std::nullopt, nullptr}};
	for (const TrackLimitCase &c : cases) {
		const json post = ConstructGoLivePost("key", std::nullopt, c.tracks, false, {});
		EXPECT_EQ(post["preferences"]["maximum_video_tracks"], c.sent) << c.sent;
		EXPECT_TRUE(post["preferences"]["maximum_aggregate_bitrate"].is_null());
	}
}

TEST_F(GoLivePost, WithoutVideoOrAudioSendsNoCanvasNoAdapterAndZeroAudio)
{
	// No window is opened, so the core has neither video nor audio, and an audio encoder is the
	// only type registered by the test. The codec list must then be empty but still an array.
	RegisterIdleEncoderType("test_opus", VUK_ENCODER_AUDIO, "opus");
	vuk_canvas *main_canvas = vuk_get_main_canvas();
	const json post = ConstructGoLivePost("key", 1, 1, false, {main_canvas});
	vuk_canvas_release(main_canvas);

	EXPECT_EQ(post["client"]["supported_codecs"], json::array());
	const json &preferences = post["preferences"];
	EXPECT_EQ(preferences["canvases"], json::array());
	// Null here and 0 in the test with video: the first adapter must stay distinct from having
	// none.
	EXPECT_TRUE(preferences["composition_gpu_index"].is_null());
	EXPECT_EQ(preferences["audio_samples_per_sec"], 0);
	EXPECT_EQ(preferences["audio_channels"], 0);
	EXPECT_EQ(preferences["audio_max_buffering_ms"], 0);
	EXPECT_EQ(preferences["audio_fixed_buffering"], false);
}

struct LayoutCase {
	speaker_layout layout;
	int channels;
};

TEST_F(GoLivePost, CountsTheChannelsOfTheSpeakerLayout)
{
	const LayoutCase cases[] = {
		{SPEAKERS_MONO, 1}, {SPEAKERS_2POINT1, 3}, {SPEAKERS_5POINT1, 6}, {SPEAKERS_7POINT1, 8}};
	for (const LayoutCase &c : cases) {
		// The core is restarted for each case, so a layout is set on a fresh core and not over the
		// previous one.
		vuk_shutdown();
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_audio_info audio = {48000, c.layout};
		ASSERT_TRUE(vuk_reset_audio(&audio));
		const json post = ConstructGoLivePost("key", std::nullopt, std::nullopt, false, {});
		EXPECT_EQ(post["preferences"]["audio_channels"], c.channels) << c.layout;
	}
}

TEST(GoLiveCapabilitiesJson, WritesUnreadableFactsAsNullButHardwareSchedulingAsFalse)
{
	GoLiveCapabilities capabilities;
	EXPECT_TRUE(json(capabilities)["gpu"].is_null());
	EXPECT_TRUE(json(capabilities)["gaming_features"].is_null());
	EXPECT_TRUE(json(capabilities)["cpu"]["speed"].is_null());
	EXPECT_TRUE(json(capabilities)["cpu"]["name"].is_null());

	// An empty list now exists, so gpu is written as [] instead of null: no adapter found is not
	// the same as not readable.
	capabilities.gpu.emplace();
	capabilities.gaming_features.emplace();
	capabilities.gaming_features->game_mode_enabled = true;
	const json written = capabilities;
	EXPECT_EQ(written["gpu"], json::array());
	// Only game_mode_enabled was set. The other facts are null, but hags_enabled has no unknown
	// state and is written as false.
	EXPECT_EQ(written["gaming_features"].dump(),
		  R"({"game_bar_enabled":null,"game_dvr_allowed":null,"game_dvr_bg_recording":null,)"
		  R"("game_dvr_enabled":null,"game_mode_enabled":true,"hags_enabled":false})");

	GoLiveGpu gpu;
	gpu.model = "Card";
	gpu.vendor_id = 0x10de;
	capabilities.gpu->push_back(gpu);
	// The vendor number is written in decimal, so 0x10de appears as 4318, and sizes that were
	// never set are 0 while the driver version is null.
	EXPECT_EQ(json(capabilities)["gpu"][0].dump(),
		  R"({"dedicated_video_memory":0,"device_id":0,"driver_version":null,"model":"Card",)"
		  R"("shared_system_memory":0,"vendor_id":4318})");
}

} // namespace
