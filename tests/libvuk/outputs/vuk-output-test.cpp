// The output object: creation, type queries, wiring of mixes, encoders and sizes with the refusals
// for the wrong kind, statistics with their clamps, the last error and packet callbacks.
#include "libvuk/vuk-output-test-support.hpp"

#include <cmath>

namespace {

using OutputCore = output_test;

TEST_F(OutputCore, AnUnknownIdGivesAnOutputThatCannotStart)
{
	// An unknown id still gives an object, which keeps the id it was asked for. The failure shows
	// in the log, in the empty flags and in the refused start, not as a null pointer.
	vuk_output *output = vuk_output_create("no_such_type", "lost", nullptr, nullptr);
	ASSERT_NE(output, nullptr);
	EXPECT_STREQ(vuk_output_get_id(output), "no_such_type");
	EXPECT_EQ(vuk_output_get_flags(output), 0u);
	EXPECT_FALSE(vuk_output_start(output));
	EXPECT_TRUE(logged(LOG_ERROR, "Output ID 'no_such_type' not found"));
	EXPECT_TRUE(logged(LOG_ERROR, "Failed to create output 'lost'!"));
	vuk_output_release(output);
	EXPECT_EQ(vuk_get_output_flags("no_such_type"), 0u);
	EXPECT_EQ(vuk_output_get_display_name("no_such_type"), nullptr);
}

TEST_F(OutputCore, AnEmptyNameTakesTheCoresUnnamedCounter)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	// Sets the counter to a known value. The name takes the value before it is raised: 0 gives
	// "__unnamed0000" and leaves 1 for the next one.
	vuk->data.unnamed_index = 0;
	vuk_output *output = make_output(type, "");
	EXPECT_STREQ(vuk_output_get_name(output), "__unnamed0000");
	EXPECT_EQ(vuk->data.unnamed_index, 1);
}

TEST_F(OutputCore, DrawsTheRetryFactorAroundOneAndAHalf)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	// Both start outside the expected range on the far side, so the first draw replaces them.
	float lowest = 2.0f, highest = 0.0f;
	// If the draws are even over 1.45 to 1.55, each has a chance of one in ten to fall below 1.46.
	// That a thousand draws all miss it has a chance of about 10 to the power -46, so the spread
	// checks below do not fail by bad luck.
	for (int i = 0; i < 1000; i++) {
		vuk_output *output = vuk_output_create(type.id.c_str(), "retry", nullptr, nullptr);
		EXPECT_EQ(output->reconnect_retry_sec, 2);
		EXPECT_EQ(output->reconnect_retry_max, 20);
		lowest = std::min(lowest, output->reconnect_retry_exp);
		highest = std::max(highest, output->reconnect_retry_exp);
		vuk_output_release(output);
	}
	EXPECT_GE(lowest, 1.45f);
	EXPECT_LE(highest, 1.55f);
	// Spread over the range, not one value.
	EXPECT_LT(lowest, 1.46f);
	EXPECT_GT(highest, 1.54f);
}

TEST_F(OutputCore, ClampsTheCongestionAndAnswersMinusOneWithoutAConnectTime)
{
	// Static, because the lambda below must become a plain function pointer and so cannot capture
	// a local; it can still read a static one.
	static float reported;
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	vuk_output *output = make_output(type);
	// Without a callback from the type the congestion is 0, while a missing connect time is -1,
	// which no real duration can be.
	EXPECT_EQ(vuk_output_get_congestion(output), 0.0f);
	EXPECT_EQ(vuk_output_get_connect_time_ms(output), -1);
	output->info.get_congestion = [](void *) { return reported; };
	// Above 1 becomes 1, below 0 becomes 0, and a value in between passes unchanged, which is why
	// an exact comparison of floats holds.
	const std::pair<float, float> cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
	for (const auto &[given, answered] : cases) {
		reported = given;
		EXPECT_EQ(vuk_output_get_congestion(output), answered) << "reported " << given;
	}
}

TEST_F(OutputCore, SelectsOneMixByItsIndexModulo64)
{
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO);
	vuk_output *output = make_output(type);
	// 66 modulo 64 is 2, so the mask is 1 << 2 = 0x4.
	vuk_output_set_mixer(output, 66);
	EXPECT_EQ(vuk_output_get_mixers(output), 0x4u);
	EXPECT_EQ(vuk_output_get_mixer(output), 2u);
	// 0x40 sets bit 6 alone, yet the answer is 0 and not 6. An answer of 0 therefore does not
	// prove that mix 0 is selected.
	vuk_output_set_mixers(output, 0x40);
	EXPECT_EQ(vuk_output_get_mixer(output), 0u);
}

TEST_F(OutputCore, RefusesOperationsThatDoNotFitTheKind)
{
	// One raw audio output and one encoded video output are enough to meet each refusal. A refused
	// setter logs a warning and stores nothing, and a refused getter answers 0.
	vuk_output *raw = make_output(output_type(VUK_OUTPUT_AUDIO), "raw");
	vuk_output *encoded = make_output(output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED), "enc");
	vuk_output_set_mixer(encoded, 1);
	vuk_output_set_video_encoder(raw, video_encoder());
	vuk_output_set_audio_encoder(encoded, audio_encoder(), 0);
	vuk_output_set_service(encoded, make_service());
	EXPECT_EQ(vuk_output_get_width(raw), 0u);
	EXPECT_TRUE(logged(LOG_WARNING, "Output 'enc': Tried to use vuk_output_set_mixer on an encoded output"));
	// The call without a track index is logged under the name of the indexed one, so a change to
	// that function's warning shows up here.
	EXPECT_TRUE(logged(LOG_WARNING, "Output 'raw': Tried to use vuk_output_set_video_encoder2 on a raw output"));
	EXPECT_TRUE(
		logged(LOG_WARNING, "Output 'enc': Tried to use vuk_output_set_audio_encoder on a non-audio output"));
	EXPECT_TRUE(logged(LOG_WARNING, "Output 'enc': Tried to use vuk_output_set_service on a non-service output"));
	EXPECT_TRUE(logged(LOG_WARNING, "Output 'raw': Tried to use vuk_output_get_width on a non-video output"));
	EXPECT_EQ(vuk_output_get_video_encoder(raw), nullptr);
	EXPECT_EQ(vuk_output_get_audio_encoder(encoded, 0), nullptr);
}

TEST_F(OutputCore, IgnoresAVideoTrackAboveZeroWithoutMultiTrackVideo)
{
	vuk_output *output = make_output(output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED));
	vuk_encoder *encoder = video_encoder();
	log.clear();
	vuk_output_set_video_encoder2(output, encoder, 3);
	EXPECT_EQ(vuk_output_get_video_encoder2(output, 3), nullptr);
	// Unlike a call for the wrong kind, a track that the output cannot have is refused without a
	// warning, and the encoder is not linked to the output either.
	EXPECT_TRUE(log.texts(LOG_WARNING).empty());
	EXPECT_TRUE(encoder->outputs.empty());
}

TEST_F(OutputCore, HoldsEachTrackEncoderOnceWithItsCaptionTrack)
{
	vuk_output *output =
		make_output(output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK_VIDEO));
	vuk_encoder *encoder = video_encoder();
	vuk_output_set_video_encoder2(output, encoder, 2);
	// Taken after the first set, so it includes the output's one reference. Setting the same
	// encoder again must neither add a second reference nor list the output twice.
	const int32_t strong = encoder->context.control->strong;
	vuk_output_set_video_encoder2(output, encoder, 2);
	EXPECT_EQ(encoder->context.control->strong, strong);
	EXPECT_EQ(encoder->outputs, std::vector<vuk_output *>{output});
	EXPECT_NE(output->caption_tracks[2], nullptr);
	// Tracks 0 and 1 are empty; the getter without an index still finds the encoder on track 2.
	EXPECT_EQ(vuk_output_get_video_encoder(output), encoder);
	vuk_output_set_video_encoder2(output, nullptr, 2);
	EXPECT_EQ(output->caption_tracks[2], nullptr);
	EXPECT_TRUE(encoder->outputs.empty());
	// Clearing the track gives back exactly the one reference it held, along with the caption
	// track and the encoder's link to the output.
	EXPECT_EQ(encoder->context.control->strong, strong - 1);
}

TEST_F(OutputCore, FallsBackToTheEncodersLastError)
{
	vuk_output *output = make_output(output_type(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED));
	vuk_encoder *video = video_encoder();
	vuk_encoder *audio = audio_encoder();
	vuk_output_set_video_encoder(output, video);
	vuk_output_set_audio_encoder(output, audio, 0);
	EXPECT_EQ(vuk_output_get_last_error(output), nullptr);
	// The errors are set from the lowest rank to the highest, so each step must override the one
	// before: audio encoder, then video encoder, then the output's own text.
	vuk_encoder_set_last_error(audio, "audio failed");
	EXPECT_STREQ(vuk_output_get_last_error(output), "audio failed");
	vuk_encoder_set_last_error(video, "video failed");
	EXPECT_STREQ(vuk_output_get_last_error(output), "video failed");
	vuk_output_set_last_error(output, "output failed");
	EXPECT_STREQ(vuk_output_get_last_error(output), "output failed");
}

TEST_F(OutputCore, TakesThePreferredSizeForARawOutputAndItsConversion)
{
	vuk_output *output = make_output(output_type(VUK_OUTPUT_VIDEO));
	vuk_output_set_media(output, pipe, nullptr);
	// Without a preferred size the output takes the width of its pipe, and as nothing is scaled
	// there is no conversion to report.
	EXPECT_EQ(vuk_output_get_width(output), 64u);
	EXPECT_EQ(vuk_output_get_video_conversion(output), nullptr);
	vuk_output_set_preferred_size(output, 32, 18);
	EXPECT_EQ(vuk_output_get_height(output), 18u);
	const video_scale_request *conversion = vuk_output_get_video_conversion(output);
	ASSERT_NE(conversion, nullptr);
	EXPECT_EQ(conversion->format, VIDEO_FORMAT_I420);
	EXPECT_EQ(conversion->width, 32u);
	EXPECT_EQ(conversion->height, 18u);
	// A scaled size without a pipe has nothing to convert from.
	vuk_output_set_media(output, nullptr, nullptr);
	EXPECT_EQ(vuk_output_get_video_conversion(output), nullptr);
}

TEST_F(OutputCore, CallsTheNewestPacketCallbackFirst)
{
	vuk_output *output = make_output(output_type(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED));
	// Two lambdas with the same body are still two functions, so their pointers tell the callbacks
	// apart.
	auto a = [](vuk_output *, vuk_encoder_packet *, encoder_packet_timing *, void *) {};
	auto b = [](vuk_output *, vuk_encoder_packet *, encoder_packet_timing *, void *) {};
	int param = 0;
	vuk_output_add_packet_callback(output, a, &param);
	vuk_output_add_packet_callback(output, b, &param);
	ASSERT_EQ(output->packet_callbacks.size(), 2u);
	EXPECT_EQ(output->packet_callbacks[0].packet_cb, static_cast<vuk_output_packet_callback>(b));
	// A removal must match both the function and its parameter. With a null parameter it finds no
	// entry and leaves the list as it is.
	vuk_output_remove_packet_callback(output, b, nullptr);
	EXPECT_EQ(output->packet_callbacks.size(), 2u);
	vuk_output_remove_packet_callback(output, b, &param);
	ASSERT_EQ(output->packet_callbacks.size(), 1u);
	EXPECT_EQ(output->packet_callbacks[0].packet_cb, static_cast<vuk_output_packet_callback>(a));
	vuk_output_add_packet_callback(nullptr, a, &param);
	vuk_output_set_reconnect_callback(nullptr, nullptr, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_output_add_packet_callback: Null 'output' parameter"));
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_output_set_reconnect_callback: Null 'output' parameter"));
}

TEST_F(OutputCore, EnumeratesTheServiceTypesThatSpeakAProtocol)
{
	// The protocol list is split at semicolons and compared by whole entries: "RTMP;MOQ" and "MOQ"
	// match, "MOQX" does not. The ids number the types in the order they were registered, hence 1
	// and 3 below.
	output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "RTMP;MOQ");
	output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQX");
	output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, "MOQ");
	std::vector<std::string> ids;
	vuk_enum_output_types_with_protocol("MOQ", &ids, [](void *data, const char *id) {
		static_cast<std::vector<std::string> *>(data)->push_back(id);
		// Returning true keeps the enumeration going, so that all matches are collected.
		return true;
	});
	EXPECT_EQ(ids, (std::vector<std::string>{"fake_output_1", "fake_output_3"}));
}

} // namespace
