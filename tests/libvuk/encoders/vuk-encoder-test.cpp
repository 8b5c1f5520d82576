// Encoder objects with fake types: creation, rerouting, the media setters and their refusals, the
// divided pipe record, the audio geometry, and regions of interest.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/fake-encoder-type.hpp"
#include "support/silent-audio-pipe.hpp"

#include <regex>

namespace {

using vuk_test::fake_encoder_type;
using vuk_test::register_fake_encoder_type;

// Runs encoder objects against fake types whose behaviour a test can still change after
// registering them, with a 60 fps, 64x36 pipe opened anew for each test. An encoder is created,
// takes its pipe from a media setter and is then initialised, and the tests read the outcome from
// getters, the log and the encoder's own fields. Encoders listed in made are released by TearDown
// before it closes the pipe they may still point to. An encoder that a test makes without the
// helper has to be added to that list or released by hand.
class encoder_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		register_fake_encoder_type(video, "fake_video", VUK_ENCODER_VIDEO, VUK_ENCODER_CAP_ROI);
		register_fake_encoder_type(audio, "fake_audio", VUK_ENCODER_AUDIO, 0, "aac");
		video_output_info info = {"video",      VIDEO_FORMAT_I420,  60, 1, 64, 36, 2,
					  VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		ASSERT_EQ(video_output_open(&pipe, &info), VIDEO_OUTPUT_SUCCESS);
	}
	void TearDown() override
	{
		for (vuk_encoder *encoder : made)
			vuk_encoder_release(encoder);
		video_output_close(pipe);
		core_test::TearDown();
	}
	// A null result is handed back without being listed. A test that releases the encoder itself
	// must also take it out of made, or TearDown would release it a second time.
	vuk_encoder *video_encoder(const char *name, const char *id = "fake_video")
	{
		vuk_encoder *encoder = vuk_video_encoder_create(id, name, nullptr, nullptr);
		if (encoder)
			made.push_back(encoder);
		return encoder;
	}

	// The registered types go on using these objects, so they are members: TearDown releases
	// encoders after the locals of a test have gone.
	fake_encoder_type video;
	fake_encoder_type audio;
	fake_encoder_type extra[2];
	video_t *pipe = nullptr;
	std::vector<vuk_encoder *> made;
};

TEST_F(encoder_test, CreatesByKindAndKeepsAnUnknownIdWithoutInstance)
{
	// A type of the wrong kind or a null name gives no object at all, unlike the unknown id below,
	// which gives one that cannot be initialised.
	EXPECT_EQ(vuk_video_encoder_create("fake_audio", "a", nullptr, nullptr), nullptr);
	EXPECT_EQ(vuk_audio_encoder_create("fake_video", "v", nullptr, 0, nullptr), nullptr);
	EXPECT_EQ(vuk_video_encoder_create("fake_video", nullptr, nullptr, nullptr), nullptr);

	vuk_encoder *unknown = video_encoder("lost", "nope");
	ASSERT_NE(unknown, nullptr);
	EXPECT_TRUE(logged(LOG_ERROR, "Encoder ID 'nope' not found"));
	EXPECT_STREQ(vuk_encoder_get_id(unknown), "nope");
	// With a pipe set, the missing type is what is left to make initialisation fail.
	vuk_encoder_set_video(unknown, pipe);
	EXPECT_FALSE(vuk_encoder_initialize_internal(unknown));

	vuk_encoder *named = video_encoder("Cam");
	EXPECT_TRUE(logged(LOG_DEBUG, "encoder 'Cam' (fake_video) created"));
	vuk_encoder_release(named);
	// The encoder just released is the last one listed, so dropping the back entry keeps TearDown
	// away from it.
	made.pop_back();
	EXPECT_TRUE(logged(LOG_DEBUG, "encoder 'Cam' destroyed"));

	const std::regex unnamed("__unnamed([0-9]{4,})");
	// The matches hold iterators into the matched strings, so both names are copied into strings
	// that live as long as they do.
	std::smatch first, second;
	const std::string a = vuk_encoder_get_name(video_encoder(""));
	const std::string b = vuk_encoder_get_name(video_encoder(""));
	ASSERT_TRUE(std::regex_match(a, first, unnamed)) << a;
	ASSERT_TRUE(std::regex_match(b, second, unnamed)) << b;
	// The step between the names is checked and not their values, since numbers may have been used
	// before: 0007 would have to be followed by 0008.
	EXPECT_EQ(std::stoll(second[1]), std::stoll(first[1]) + 1);
}

TEST_F(encoder_test, WarnsOfADeprecatedType)
{
	register_fake_encoder_type(extra[0], "old_video", VUK_ENCODER_VIDEO, VUK_ENCODER_CAP_DEPRECATED);
	video_encoder("old", "old_video");
	EXPECT_TRUE(
		logged(LOG_WARNING, "Encoder ID 'old_video' is deprecated and may be removed in a future version."));
}

TEST_F(encoder_test, ReroutesOnlyInsideCreateToTheSameKindAndCodec)
{
	fake_encoder_type &target = extra[0];
	register_fake_encoder_type(target, "target_video", VUK_ENCODER_VIDEO, 0, "H264");
	register_fake_encoder_type(extra[1], "hevc_video", VUK_ENCODER_VIDEO, 0, "hevc");
	struct reroute_case {
		const char *to;
		bool initialises;
	};
	// The first target shares kind and codec with fake_video. The others are refused: hevc_video
	// has another codec, fake_audio is of the other kind and the last id is not registered.
	const reroute_case cases[] = {
		{"target_video", true}, {"hevc_video", false}, {"fake_audio", false}, {"missing", false}};
	for (const reroute_case &c : cases) {
		// Changes the type that is already registered. A refused target makes initialisation fail;
		// the encoder does not fall back to fake_video.
		video.reroute_to = c.to;
		vuk_encoder *encoder = video_encoder("routed");
		vuk_encoder_set_video(encoder, pipe);
		EXPECT_EQ(vuk_encoder_initialize_internal(encoder), c.initialises) << c.to;
		// Rerouting leaves the id alone: the encoder still names the type it was created with,
		// even when another one does the work.
		EXPECT_STREQ(vuk_encoder_get_id(encoder), "fake_video");
	}
	ASSERT_FALSE(target.call_log().empty());
	EXPECT_EQ(target.call_log().front(), "create routed");
	// The target accepted in the first case is refused here, because this call is made outside a
	// create callback.
	EXPECT_EQ(vuk_encoder_create_rerouted(made.front(), "target_video"), nullptr);
	EXPECT_STREQ(vuk_encoder_get_codec(made.front()), "H264");
}

TEST_F(encoder_test, RefusesMediaSettersForTheWrongKindWhileActiveAndAfterInitialisation)
{
	vuk_encoder *encoder = video_encoder("v");
	vuk_encoder *sound = vuk_audio_encoder_create("fake_audio", "a", nullptr, 0, nullptr);
	made.push_back(sound);
	vuk_encoder_set_scaled_size(sound, 10, 10);
	vuk_encoder_set_gpu_scale_type(sound, VUK_SCALE_BICUBIC);
	EXPECT_FALSE(vuk_encoder_set_frame_rate_divisor(sound, 2));
	vuk_encoder_set_video(sound, pipe);
	vuk_encoder_set_audio(encoder, nullptr);
	for (const char *text : {"vuk_encoder_set_scaled_size: encoder 'a' is not a video encoder",
				 "vuk_encoder_set_gpu_scale_type: encoder 'a' is not a video encoder",
				 "vuk_encoder_set_frame_rate_divisor: encoder 'a' is not a video encoder",
				 "vuk_encoder_set_video: encoder 'a' is not a video encoder",
				 "vuk_encoder_set_audio: encoder 'v' is not an audio encoder"})
		EXPECT_TRUE(logged(LOG_WARNING, text)) << text;

	vuk_encoder_set_video(encoder, pipe);
	// The flags are written directly, so nothing has really started. Active is cleared before
	// initialized is set, which leaves the second pair of refusals to initialisation alone.
	encoder->active = true;
	vuk_encoder_set_scaled_size(encoder, 10, 10);
	vuk_encoder_set_video(encoder, pipe);
	encoder->active = false;
	encoder->initialized = true;
	vuk_encoder_set_gpu_scale_type(encoder, VUK_SCALE_BICUBIC);
	EXPECT_FALSE(vuk_encoder_set_frame_rate_divisor(encoder, 2));
	encoder->initialized = false;
	for (const char *text : {"encoder 'v': Cannot set the scaled resolution while the encoder is active",
				 "encoder 'v': Cannot apply a new video_t object while the encoder is active",
				 "encoder 'v': Cannot enable GPU scaling after the encoder has been initialized",
				 "encoder 'v': Cannot set frame rate divisor after the encoder has been initialized"})
		EXPECT_TRUE(logged(LOG_WARNING, text)) << text;
	// The refused calls left nothing behind: neither the bicubic scale type nor the 10x10 size was
	// taken.
	EXPECT_EQ(vuk_encoder_get_scale_type(encoder), VUK_SCALE_DISABLE);
	EXPECT_FALSE(vuk_encoder_scaling_enabled(encoder));
}

TEST_F(encoder_test, DescribesADividedFrameRateWithARecordOfItsOwn)
{
	vuk_encoder *encoder = video_encoder("v");
	vuk_encoder_set_video(encoder, pipe);
	EXPECT_FALSE(vuk_encoder_set_frame_rate_divisor(encoder, 0));
	EXPECT_TRUE(logged(LOG_WARNING, "encoder 'v': Cannot set frame rate divisor to 0"));
	ASSERT_TRUE(vuk_encoder_set_frame_rate_divisor(encoder, 2));
	video_t *divided = vuk_encoder_video(encoder);
	ASSERT_NE(divided, pipe);
	EXPECT_EQ(video_output_get_info(divided)->fps_num, 60u);
	// The divisor multiplies the denominator: 60/1 with divisor 2 becomes 60/2, which is 30 fps.
	// The pipe itself still says 60/1.
	EXPECT_EQ(video_output_get_info(divided)->fps_den, 2u);
	EXPECT_EQ(video_output_get_info(vuk_encoder_parent_video(encoder))->fps_den, 1u);
	EXPECT_EQ(video_output_get_width(divided), 64u);
	EXPECT_EQ(vuk_encoder_get_frame_rate_divisor(encoder), 2u);
	// Divisor 1 needs no separate record, so the encoder is back on the very pipe it was given.
	ASSERT_TRUE(vuk_encoder_set_frame_rate_divisor(encoder, 1));
	EXPECT_EQ(vuk_encoder_video(encoder), pipe);
}

TEST_F(encoder_test, DisablesScalingToThePipesOwnSize)
{
	vuk_encoder *encoder = video_encoder("v");
	vuk_encoder_set_video(encoder, pipe);
	vuk_encoder_set_scaled_size(encoder, 64, 36);
	EXPECT_TRUE(logged(LOG_WARNING, "encoder 'v': Scaled resolution matches output resolution, scaling disabled"));
	EXPECT_FALSE(vuk_encoder_scaling_enabled(encoder));
	// Without scaling the size comes from the pipe; with it, as at the end of this test, from the
	// size that was set.
	EXPECT_EQ(vuk_encoder_get_width(encoder), 64u);
	EXPECT_EQ(vuk_encoder_get_height(encoder), 36u);
	vuk_encoder_set_scaled_size(encoder, 32, 18);
	EXPECT_TRUE(vuk_encoder_scaling_enabled(encoder));
	EXPECT_EQ(vuk_encoder_get_width(encoder), 32u);
}

TEST_F(encoder_test, DerivesTheAudioGeometryFromTheConversionItIsFed)
{
	struct geometry_case {
		audio_format format;
		speaker_layout speakers;
		size_t planes;
		size_t block_size;
	};
	// Block size counts the bytes of one sample in one plane. Planar stereo float has 2 planes of
	// 4 bytes, interleaved 16-bit stereo has 1 plane of 2 x 2 = 4 bytes, and planar 8-bit mono has
	// 1 plane of 1 byte.
	const geometry_case cases[] = {
		{AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, 2, 4},
		{AUDIO_FORMAT_16BIT, SPEAKERS_STEREO, 1, 4},
		{AUDIO_FORMAT_U8BIT_PLANAR, SPEAKERS_MONO, 1, 1},
	};
	const audio_output_info info = vuk_test::silent_stereo_audio_info();
	audio_t *sound = nullptr;
	ASSERT_EQ(audio_output_open(&sound, &info), AUDIO_OUTPUT_SUCCESS);
	for (const geometry_case &c : cases) {
		// The leading 0 asks for no sample rate of its own, yet the encoder has to report 48000
		// below.
		audio.audio_info = {0, c.format, c.speakers, false};
		vuk_encoder *encoder = vuk_audio_encoder_create("fake_audio", "a", nullptr, 0, nullptr);
		vuk_encoder_set_audio(encoder, sound);
		ASSERT_TRUE(vuk_encoder_initialize_internal(encoder));
		EXPECT_EQ(encoder->plane_count, c.planes);
		EXPECT_EQ(encoder->block_size, c.block_size);
		EXPECT_EQ(vuk_encoder_get_frame_size(encoder), 1024u);
		EXPECT_EQ(vuk_encoder_get_sample_rate(encoder), 48000u);
		// Released here and not through made, because TearDown runs after this test has closed the
		// audio output.
		vuk_encoder_release(encoder);
	}
	// A conversion that gives frames of no bytes could never be encoded.
	audio.audio_info = {0, AUDIO_FORMAT_UNKNOWN, SPEAKERS_STEREO, false};
	audio.frame_size = 0;
	vuk_encoder *empty = vuk_audio_encoder_create("fake_audio", "empty", nullptr, 0, nullptr);
	vuk_encoder_set_audio(empty, sound);
	EXPECT_FALSE(vuk_encoder_initialize_internal(empty));
	EXPECT_NE(vuk_encoder_get_last_error(empty), nullptr);
	vuk_encoder_release(empty);
	audio_output_close(sound);
}

TEST_F(encoder_test, AcceptsRegionsOfAtLeastSixteenPixelsWithAPriorityInRange)
{
	struct roi_case {
		encoder_roi roi;
		bool accepted;
	};
	// Both edges count: 15 rows are refused and 16 by 16 is accepted, as are priorities of exactly
	// 1 and -1. The last two regions have their ends swapped, which is refused as well.
	const roi_case cases[] = {
		{{0, 15, 0, 100, 0.0f}, false}, {{0, 16, 0, 16, 1.0f}, true},    {{0, 16, 0, 16, -1.0f}, true},
		{{0, 16, 0, 16, 1.5f}, false},  {{40, 10, 0, 100, 0.0f}, false}, {{0, 100, 50, 20, 0.0f}, false},
	};
	vuk_encoder *encoder = video_encoder("v");
	for (const roi_case &c : cases)
		EXPECT_EQ(vuk_encoder_add_roi(encoder, &c.roi), c.accepted) << c.roi.top << " " << c.roi.bottom;
	EXPECT_TRUE(vuk_encoder_has_roi(encoder));
	// Counts changes to the list and not its length: two accepted regions make 2, refused ones add
	// nothing, and clearing is a change too, so it goes on to 3 and does not return to 0.
	EXPECT_EQ(vuk_encoder_get_roi_increment(encoder), 2u);
	vuk_encoder_clear_roi(encoder);
	EXPECT_FALSE(vuk_encoder_has_roi(encoder));
	EXPECT_EQ(vuk_encoder_get_roi_increment(encoder), 3u);
	EXPECT_FALSE(vuk_encoder_has_roi(nullptr));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_encoder_has_roi: Null 'encoder' parameter"));

	vuk_encoder *plain = vuk_audio_encoder_create("fake_audio", "no caps", nullptr, 0, nullptr);
	made.push_back(plain);
	// This region would be accepted by fake_video, so the refusal comes from the missing ROI
	// capability.
	const encoder_roi roi = {0, 16, 0, 16, 0.0f};
	EXPECT_FALSE(vuk_encoder_add_roi(plain, &roi));
}

TEST_F(encoder_test, AnswersTypeQueriesById)
{
	EXPECT_STREQ(vuk_encoder_get_display_name("fake_video"), "fake_video");
	EXPECT_STREQ(vuk_get_encoder_codec("fake_audio"), "aac");
	EXPECT_EQ(vuk_get_encoder_type("fake_video"), VUK_ENCODER_VIDEO);
	EXPECT_EQ(vuk_get_encoder_caps("fake_video"), uint32_t(VUK_ENCODER_CAP_ROI));
	EXPECT_EQ(vuk_encoder_get_display_name("nope"), nullptr);
	EXPECT_EQ(vuk_encoder_defaults("nope"), nullptr);
	// Null does not mean an unknown id here: the type is registered but offers no properties.
	EXPECT_EQ(vuk_get_encoder_properties("fake_video"), nullptr);
	// Registered by the test, not by a module.
	EXPECT_EQ(vuk_encoder_get_module("fake_video"), nullptr);
	EXPECT_EQ(vuk_encoder_load_state("fake_video"), VUK_MODULE_LOAD_STATE_DISABLED);
	vuk_data *defaults = vuk_encoder_defaults("fake_video");
	ASSERT_NE(defaults, nullptr);
	// The caller owns the defaults it is given and has to release them.
	vuk_data_release(defaults);
	EXPECT_EQ(vuk_encoder_get_priming_samples(nullptr), 0u);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_encoder_get_priming_samples: Null 'encoder' parameter"));
}

} // namespace
