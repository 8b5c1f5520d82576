// Raw media of outputs: audio waits for the first video frame and is cut to it, goes out in blocks
// of 1024 frames per mix, and takes the pipe's rate where the conversion leaves it 0.
#include "libvuk/vuk-output-test-support.hpp"

namespace {

// Hands raw blocks and frames directly to on_raw_audio_block and on_raw_video_frame, then reads
// from the fake type which blocks, timestamps and mixes came out. Most outputs come from
// running(), which starts them with the chosen mixes. An output with both media keeps audio only
// after its first video frame, so the order of block() and video_frame() calls matters.
class output_raw_test : public output_test {
      protected:
	vuk_output *running(uint32_t flags, size_t mixers = 1)
	{
		vuk_test::fake_output_type &type = output_type(flags);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		fake = &type;
		vuk_output *output = make_output(type);
		vuk_output_set_media(output, pipe, sound);
		vuk_output_set_mixers(output, mixers);
		EXPECT_TRUE(vuk_output_start(output));
		return output;
	}

	// Planar stereo silence of this many frames.
	void block(vuk_output *output, uint64_t timestamp, uint32_t frames, size_t mix = 0)
	{
		// Both channels point at this one buffer, which stays valid until the next call of
		// block().
		samples.assign(frames, 0.0f);
		audio_data data = {};
		data.data[0] = data.data[1] = reinterpret_cast<uint8_t *>(samples.data());
		data.frames = frames;
		data.timestamp = timestamp;
		on_raw_audio_block(output, mix, &data);
	}

	static void video_frame(vuk_output *output, uint64_t timestamp)
	{
		video_data frame = {};
		frame.timestamp = timestamp;
		on_raw_video_frame(output, &frame);
	}

	std::vector<float> samples;
	vuk_test::fake_output_type *fake = nullptr;
};

TEST_F(output_raw_test, HandsOnABlockOnlyOnceMoreThan1024FramesWait)
{
	vuk_output *output = running(VUK_OUTPUT_AUDIO);
	// Exactly 1024 frames are not enough. The second block makes 2048, of which 1024 go out and
	// 1024 stay for the third.
	block(output, 1000000000, 1024);
	EXPECT_EQ(fake->raw_blocks, 0u);
	block(output, 1021333333, 1024);
	ASSERT_EQ(fake->raw_blocks, 1u);
	EXPECT_EQ(fake->raw_block_timestamps[0], 1000000000u);
	block(output, 1042666666, 1024);
	ASSERT_EQ(fake->raw_blocks, 2u);
	// The time is counted on from the first block by frames sent: 1024 frames at 48000 Hz are
	// 21333333 ns.
	EXPECT_EQ(fake->raw_block_timestamps[1], 1000000000u + 1024ULL * 1000000000 / 48000);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(output_raw_test, DropsAudioUntilTheFirstFrameAndCutsItToTheFramesTime)
{
	vuk_output *output = running(VUK_OUTPUT_AV);
	const uint64_t first_frame = 2000000000;
	block(output, first_frame - 50000000, 1024);
	video_frame(output, first_frame);
	// Ends before the frame: dropped; then one that straddles it by 10 ms (480 frames).
	block(output, first_frame - 30000000, 1024);
	block(output, first_frame - 10000000, 1024);
	// Of the 1024 frames, the 480 before the video frame are cut, leaving 544 floats, or 2176
	// bytes, in this channel.
	EXPECT_EQ(output->audio_buffer[0][0].size, (1024 - 480) * sizeof(float));
	// Follows the straddling block without a gap, 21.3 ms after its start. Now 544 + 1024 = 1568
	// frames wait, so one block leaves, stamped with the video frame's time.
	block(output, first_frame + 11333333, 1024);
	ASSERT_EQ(fake->raw_blocks, 1u);
	EXPECT_EQ(fake->raw_block_timestamps[0], first_frame);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(output_raw_test, DeliversEverySelectedMixThroughTheMultiTrackCall)
{
	// The mask 0x5 has bits 0 and 2 set, which selects mixes 0 and 2.
	vuk_output *output = running(VUK_OUTPUT_AUDIO | VUK_OUTPUT_MULTI_TRACK, 0x5);
	// Each mix fills separately, so the first round delivers nothing and the second lets one block
	// out per mix.
	for (size_t mix : {0, 2, 0, 2})
		block(output, 1000000000, 1024, mix);
	EXPECT_EQ(fake->raw_block_mixes, (std::vector<size_t>{0, 2}));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(output_raw_test, AConversionRateOfZeroKeepsThePipesRate)
{
	const std::pair<uint32_t, size_t> cases[] = {{0, 48000}, {44100, 44100}};
	for (const auto &[rate, expected] : cases) {
		vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_AUDIO);
		vuk_output *output = make_output(type);
		vuk_output_set_media(output, nullptr, sound);
		const audio_convert_request conversion = {rate, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO, false};
		vuk_output_set_audio_conversion(output, &conversion);
		ASSERT_TRUE(vuk_output_begin_data_capture(output, 0));
		EXPECT_EQ(output->sample_rate, expected) << "conversion rate " << rate;
		// 16-bit stereo here is interleaved: one plane, with 2 channels * 2 bytes = 4 bytes per
		// frame.
		EXPECT_EQ(output->planes, 1u);
		EXPECT_EQ(output->audio_size, 4u);
		vuk_output_end_data_capture(output);
		ASSERT_TRUE(stopped(output));
	}
}

TEST_F(output_raw_test, CountsFramesWhileDataIsInactiveWithoutHandingThemOn)
{
	// Never started, so the frame is counted but must not reach the type.
	vuk_output *output = make_output(output_type(VUK_OUTPUT_VIDEO));
	video_frame(output, 1000);
	EXPECT_EQ(vuk_output_get_total_frames(output), 1);
	EXPECT_EQ(output_types.back().raw_frames, 0u);
}

} // namespace
