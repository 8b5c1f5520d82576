// The packet road of encoders with fake types, frames handed in directly: receivers, pts by the
// divisor, dts_usec, the first keyframe with its SEI bytes, the encode-error path, audio alignment
// to the paired video, the pause cut, and groups starting on one frame.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/fake-encoder-type.hpp"
#include "support/silent-audio-pipe.hpp"
#include "support/fake-output-type.hpp"

namespace {

using vuk_test::fake_encoder_type;

// What one receiver got for one packet. The bytes are copied, so the checks do not depend on the
// packet's buffer after the callback has returned.
struct receipt {
	int receiver;
	int64_t pts;
	std::vector<uint8_t> bytes;
	int64_t dts_usec;
	int32_t timebase_num;
	int32_t timebase_den;
	bool has_timing;
};

// All receipts in order of delivery, over all encoders and receivers of a test. SetUp empties it.
std::vector<receipt> receipts;
// The address is the param that tells two receivers with the same callback apart; the value is
// what ends up in the receipt.
int first_receiver = 1, second_receiver = 2;

void receive(void *param, vuk_encoder_packet *packet, encoder_packet_timing *timing)
{
	receipts.push_back({*static_cast<int *>(param), packet->pts,
			    std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->dts_usec,
			    packet->timebase_num, packet->timebase_den, timing != nullptr});
}

// Gives each test a core, two fake encoder types and open video and audio outputs. The tests hand
// frames to the encoders themselves, so timestamps are exact and nothing depends on when a thread
// runs. Encoders made through the helpers are stopped and released in TearDown.
class encoder_packets_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		receipts.clear();
		vuk_test::register_fake_encoder_type(video, "fake_video", VUK_ENCODER_VIDEO);
		vuk_test::register_fake_encoder_type(audio, "fake_audio", VUK_ENCODER_AUDIO, 0, "aac");
		// 60 frames a second gives the 60 in the time bases checked below.
		video_output_info info = {"video",      VIDEO_FORMAT_I420,  60, 1, 64, 36, 2,
					  VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
		ASSERT_EQ(video_output_open(&pipe, &info), VIDEO_OUTPUT_SUCCESS);
		const audio_output_info sound_info = vuk_test::silent_stereo_audio_info();
		ASSERT_EQ(audio_output_open(&sound, &sound_info), AUDIO_OUTPUT_SUCCESS);
	}
	void TearDown() override
	{
		for (vuk_encoder *encoder : made) {
			// Both receivers are stopped on every encoder, whether or not the test started them or
			// has stopped them already. A stop for an unknown receiver must therefore change
			// nothing.
			vuk_encoder_stop(encoder, receive, &first_receiver);
			vuk_encoder_stop(encoder, receive, &second_receiver);
			vuk_encoder_release(encoder);
		}
		// The outputs close after the encoders that were given them are released.
		video_output_close(pipe);
		audio_output_close(sound);
		core_test::TearDown();
	}

	// Creates and initialises a video encoder and, unless start is false, connects the first
	// receiver. Tests that set a group or a start time first leave it idle, since an active
	// encoder refuses a change of group.
	vuk_encoder *started_video(const char *name, uint32_t divisor = 1, bool start = true)
	{
		vuk_encoder *encoder = vuk_video_encoder_create("fake_video", name, nullptr, nullptr);
		made.push_back(encoder);
		vuk_encoder_set_video(encoder, pipe);
		vuk_encoder_set_frame_rate_divisor(encoder, divisor);
		EXPECT_TRUE(vuk_encoder_initialize_internal(encoder));
		if (start)
			vuk_encoder_start(encoder, receive, &first_receiver);
		return encoder;
	}

	// Initialised but not connected: blocks are handed in by the test, not by the audio thread.
	vuk_encoder *initialised_audio(const char *name)
	{
		vuk_encoder *encoder = vuk_audio_encoder_create("fake_audio", name, nullptr, 0, nullptr);
		made.push_back(encoder);
		vuk_encoder_set_audio(encoder, sound);
		EXPECT_TRUE(vuk_encoder_initialize_internal(encoder));
		return encoder;
	}

	// An audio encoder whose paired video encoder took its first frame at start.
	vuk_encoder *audio_paired_with_video_from(uint64_t start)
	{
		vuk_encoder *paired = started_video("v", 1, false);
		// Written by hand in place of a real first frame, so the audio tests know the video start
		// to the nanosecond.
		paired->start_ts = start;
		vuk_encoder *encoder = initialised_audio("a");
		encoder_add_partner(encoder, paired);
		return encoder;
	}

	// Stands in for the video thread. The timestamp is in nanoseconds, and no picture data is
	// attached.
	static void frame(vuk_encoder *encoder, uint64_t timestamp)
	{
		video_data data = {};
		data.timestamp = timestamp;
		receive_video(encoder, &data);
	}

	// A planar stereo block whose samples count up from first.
	void block(vuk_encoder *encoder, uint64_t timestamp, uint32_t frames, float first)
	{
		// Both channels point to this one buffer and the next call refills it, so checks must read
		// what the encoder stored, not this vector.
		samples.assign(frames, 0.0f);
		for (uint32_t i = 0; i < frames; i++)
			samples[i] = first + float(i);
		audio_data data = {};
		data.data[0] = data.data[1] = reinterpret_cast<uint8_t *>(samples.data());
		data.frames = frames;
		data.timestamp = timestamp;
		receive_audio(encoder, 0, &data);
	}

	// Copies the bytes because a byte buffer is not to be read through a float pointer.
	static float first_sample(const std::vector<uint8_t> &bytes)
	{
		float value;
		memcpy(&value, bytes.data(), sizeof(value));
		return value;
	}

	// One type for each kind, so the pts log of audio is not mixed with that of video.
	fake_encoder_type video;
	fake_encoder_type audio;
	video_t *pipe = nullptr;
	audio_t *sound = nullptr;
	std::vector<float> samples;
	// Every encoder the helpers create, for TearDown to stop and release.
	std::vector<vuk_encoder *> made;
	// Ten seconds. It has to be above zero, since a start_ts of 0 means not started, and large
	// enough to subtract a block length from the unsigned value.
	const uint64_t video_start = 10000000000ULL;
};

TEST_F(encoder_packets_test, StepsPtsByTheDivisorAndStampsDtsOnTheCoreClock)
{
	vuk_encoder *encoder = started_video("v", 2);
	EXPECT_TRUE(vuk_encoder_active(encoder));
	// Every second picture at 60 frames a second, so the steps are about 33.3 ms.
	for (uint64_t timestamp : {5000000000ULL, 5033333333ULL, 5066666666ULL})
		frame(encoder, timestamp);
	ASSERT_EQ(receipts.size(), 3u);
	// With divisor 2 the pts grows by 2 for each encoded frame and counts sixtieths of a second.
	EXPECT_EQ(video.pts_log(), (std::vector<int64_t>{0, 2, 4}));
	EXPECT_EQ(receipts[0].dts_usec, 5000000);
	// The step of 2 already contains the divisor, so the offset is divided by the denominator
	// alone: 2 * 1000000 / 60 = 33333, which gives 5033333. Multiplying by the numerator as well
	// would count the divisor twice.
	EXPECT_EQ(receipts[1].dts_usec, 5000000 + 2 * 1000000 / 60);
	EXPECT_EQ(receipts[0].timebase_num, 2);
	EXPECT_EQ(receipts[0].timebase_den, 60);
	EXPECT_TRUE(receipts[0].has_timing);
	EXPECT_EQ(vuk_encoder_get_encoded_frames(encoder), 3u);
}

TEST_F(encoder_packets_test, AddsAReceiverOnceAndStopsAfterTheLastLeaves)
{
	vuk_encoder *encoder = started_video("v");
	// The same callback with the same param is already there, so three starts leave two receivers.
	vuk_encoder_start(encoder, receive, &first_receiver);
	vuk_encoder_start(encoder, receive, &second_receiver);
	EXPECT_EQ(encoder->receivers.size(), 2u);
	frame(encoder, 1000);
	ASSERT_EQ(receipts.size(), 2u);
	// One frame gives two receipts, and the receiver added last is served first.
	EXPECT_EQ(receipts[0].receiver, 2);
	EXPECT_EQ(receipts[1].receiver, 1);
	vuk_encoder_stop(encoder, receive, &second_receiver);
	// One receiver is left, so the encoder keeps running.
	EXPECT_TRUE(vuk_encoder_active(encoder));
	vuk_encoder_stop(encoder, receive, &first_receiver);
	EXPECT_FALSE(vuk_encoder_active(encoder));
	// The last stop destroys the instance of the type, while the encoder object itself lives until
	// TearDown releases it.
	EXPECT_EQ(encoder->context.data, nullptr);
	EXPECT_EQ(video.call_log().back(), "destroy v");
}

TEST_F(encoder_packets_test, WithholdsPacketsBeforeTheFirstKeyframeAndPutsTheSeiInFrontOfIt)
{
	video.first_not_key = true;
	// Together with first_not_key this makes the third frame, number 2, the first keyframe.
	video.keyframe_interval = 2;
	video.sei = {0xaa, 0xbb};
	vuk_encoder *encoder = started_video("v");
	for (uint64_t timestamp : {1000, 2000, 3000, 4000})
		frame(encoder, timestamp);
	ASSERT_EQ(receipts.size(), 2u);
	// Frames 0 and 1 are held back. Frame 2 arrives with the two SEI bytes ahead of its own byte,
	// and frame 3 arrives without them, so they are added once.
	EXPECT_EQ(receipts[0].bytes, (std::vector<uint8_t>{0xaa, 0xbb, 2}));
	EXPECT_EQ(receipts[1].bytes, (std::vector<uint8_t>{3}));
}

TEST_F(encoder_packets_test, StopsEveryReceiverAndOutputOnAnEncodingError)
{
	vuk_test::fake_output_type output_type;
	vuk_test::register_fake_output_type(output_type, "fake_output", VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	vuk_output *output = vuk_output_create("fake_output", "rec", nullptr, nullptr);
	// Counted from 0: the first frame succeeds and the second one fails.
	video.fail_at_frame = 1;
	vuk_encoder *encoder = started_video("failing");
	vuk_encoder_start(encoder, receive, &second_receiver);
	encoder_add_output(encoder, output);
	frame(encoder, 1000);
	frame(encoder, 2000);
	frame(encoder, 3000);
	// Both receivers got the first frame. The failing frame and the one after it add nothing.
	EXPECT_EQ(receipts.size(), 2u);
	// Logged once although a third frame follows, because the encoder has already been stopped by
	// then.
	EXPECT_EQ(count_logged(LOG_ERROR, "Error encoding with encoder 'failing'"), 1u);
	EXPECT_TRUE(encoder->receivers.empty());
	EXPECT_FALSE(vuk_encoder_active(encoder));
	// The output is told of the failure by a packet pointer of null, once.
	EXPECT_EQ(output_type.null_packets, 1u);
	// Taken off before the release, so the encoder does not keep a pointer to an output that is
	// gone.
	encoder_remove_output(encoder, output);
	vuk_output_release(output);
}

TEST_F(encoder_packets_test, DropsAPacketWithoutATimeBase)
{
	vuk_encoder *encoder = started_video("v");
	// Broken after initialisation on purpose. The time in dts_usec is a division by this value, so
	// such a packet has to be dropped before that.
	encoder->timebase_den = 0;
	frame(encoder, 1000);
	EXPECT_TRUE(receipts.empty());
	EXPECT_TRUE(logged(LOG_WARNING, "encoder 'v': Dropped a packet without a time base"));
}

TEST_F(encoder_packets_test, SkipsAudioBeforeThePairedVideoStart)
{
	vuk_encoder *encoder = audio_paired_with_video_from(video_start);
	// 1024 frames at 48 kHz last 21.33 ms. The block begins 10 ms early, so its first 480 frames
	// are cut and 544 remain, too few to encode.
	block(encoder, video_start - 10000000, 1024, 0.0f);
	EXPECT_TRUE(audio.pts_log().empty());
	// Begins where the first block ended, 21333333 - 10000000 = 11333333 ns after the video start,
	// and its samples count on from 1024. The 544 waiting frames can now be filled up.
	block(encoder, video_start + 11333333, 1024, 1024.0f);
	ASSERT_EQ(audio.pts_log(), (std::vector<int64_t>{0}));
	// Sample 480 is the one that falls on the video start, and it gets pts 0.
	EXPECT_EQ(first_sample(audio.data[0]), 480.0f);
}

TEST_F(encoder_packets_test, FillsTheTimeFromTheVideoStartToALaterFirstBlockWithSilence)
{
	vuk_encoder *encoder = audio_paired_with_video_from(video_start);
	// The first block begins 10 ms, 480 frames at 48 kHz, after the first picture.
	block(encoder, video_start + 10000000, 1024, 100.0f);
	ASSERT_EQ(audio.pts_log(), (std::vector<int64_t>{0}));
	std::vector<float> first(1024);
	// Makes sure the copy below does not read past the end of the encoded bytes.
	ASSERT_GE(audio.data[0].size(), first.size() * sizeof(float));
	memcpy(first.data(), audio.data[0].data(), first.size() * sizeof(float));
	EXPECT_EQ(first[0], 0.0f);
	EXPECT_EQ(first[479], 0.0f);
	EXPECT_EQ(first[480], 100.0f);
	// The last of the 1024 frames is number 1023 - 480 = 543 of the block; the silence in front
	// took up the rest.
	EXPECT_EQ(first[1023], 100.0f + 543.0f);
}

TEST_F(encoder_packets_test, APictureDoesNotWaitForAPartnerThatHasNoSoundYet)
{
	vuk_encoder *encoder = started_video("v");
	vuk_encoder *partner = initialised_audio("a");
	encoder_add_partner(encoder, partner);
	frame(encoder, video_start);
	// The partner has received no block, so its start is unknown and the picture is taken at once.
	EXPECT_EQ(encoder->start_ts, video_start);
	EXPECT_EQ(video.pts_log(), (std::vector<int64_t>{0}));
}

TEST_F(encoder_packets_test, APictureBeforeThePartnersFirstSoundIsSkipped)
{
	vuk_encoder *encoder = started_video("v");
	vuk_encoder *partner = initialised_audio("a");
	encoder_add_partner(encoder, partner);
	// The partner's sound begins 1000 ns after the first picture.
	block(partner, video_start + 1000, 1024, 0.0f);
	frame(encoder, video_start);
	// Still 0, so the skipped picture did not count as a start.
	EXPECT_EQ(encoder->start_ts, 0u);
	frame(encoder, video_start + 16666667);
	// One picture later at 60 frames a second, the time lies past the first sound and becomes the
	// start.
	EXPECT_EQ(encoder->start_ts, video_start + 16666667);
}

TEST_F(encoder_packets_test, QueuesABlockEndingAtTheVideoStartAndEncodesTheNextWhole)
{
	vuk_encoder *encoder = audio_paired_with_video_from(video_start);
	// The length of the block rounded down to whole nanoseconds, so it ends at the video start to
	// within one of them.
	block(encoder, video_start - 21333333, 1024, 0.0f);
	// One plane of 1024 floats at 4 bytes each. The block waits in the queue and nothing is
	// encoded yet.
	EXPECT_EQ(encoder->audio_queues[0].size, 1024u * 4);
	EXPECT_TRUE(audio.pts_log().empty());
	block(encoder, video_start, 1024, 5000.0f);
	ASSERT_EQ(audio.pts_log(), (std::vector<int64_t>{0}));
	// The packet begins with the new block. If the queued one had been kept, the value here would
	// be 0.
	EXPECT_EQ(first_sample(audio.data[0]), 5000.0f);
}

TEST_F(encoder_packets_test, CutsAudioAtThePauseEndByWholeFramesOfEachPlane)
{
	vuk_encoder_pause pause;
	pause.pause_start = 500;
	// 10 ms after the block begins, which is 480 frames at 48 kHz.
	pause.pause_end = 1000000000ULL + 10000000;
	pause.ts_offset = 100;
	// 1024 frames of two interleaved channels. Each sample holds its own index, so the value at
	// the front tells how far the pointer moved.
	int16_t packed[2048] = {};
	for (int i = 0; i < 2048; i++)
		packed[i] = int16_t(i);
	audio_data data = {};
	data.data[0] = reinterpret_cast<uint8_t *>(packed);
	data.frames = 1024;
	data.timestamp = 1000000000ULL;
	// Packed 16-bit stereo: 4 bytes a frame.
	EXPECT_FALSE(audio_pause_check(&pause, &data, 48000, 4));
	EXPECT_EQ(data.frames, 1024u - 480u);
	// 480 frames of two samples make 960. Counting in samples instead of frames would stop at 480.
	EXPECT_EQ(reinterpret_cast<int16_t *>(data.data[0])[0], 960);
	// The rest of the block takes the time at which the pause began, less the offset: 500 - 100 =
	// 400. The sound thus goes on without a gap.
	EXPECT_EQ(data.timestamp, 400u);
	// Zero marks the pause as finished, so later blocks are not cut again.
	EXPECT_EQ(pause.pause_start, 0u);
}

TEST_F(encoder_packets_test, StartsGroupMembersOnTheStampedFrame)
{
	vuk_encoder_group *group = vuk_encoder_group_create();
	vuk_encoder *a = started_video("a", 1, false);
	vuk_encoder *b = started_video("b", 1, false);
	ASSERT_TRUE(vuk_encoder_set_group(a, group));
	ASSERT_TRUE(vuk_encoder_set_group(b, group));
	vuk_encoder_start(a, receive, &first_receiver);
	// The second member has not started and the group has no stamp, so this frame is not encoded.
	frame(a, 1000);
	vuk_encoder_start(b, receive, &second_receiver);
	vuk_stamp_encoder_groups(3000);
	// 2000 lies before the stamp and is skipped by both members.
	for (uint64_t timestamp : {2000, 3000, 4000}) {
		frame(a, timestamp);
		frame(b, timestamp);
	}
	EXPECT_EQ(a->start_ts, 3000u);
	EXPECT_EQ(b->start_ts, 3000u);
	// Two members with the frames 3000 and 4000 each.
	EXPECT_EQ(receipts.size(), 4u);
	EXPECT_FALSE(vuk_encoder_set_group(a, nullptr));
	EXPECT_TRUE(logged(LOG_ERROR, "vuk_encoder_set_group: encoder 'a' is already active"));
	// Destroyed during the run: freed when the last member stops.
	vuk_encoder_group_destroy(group);
	// The destroy call came while members were running, so the group has to stay until they have
	// stopped.
	EXPECT_EQ(a->encoder_group, group);
	vuk_encoder_stop(a, receive, &first_receiver);
	// One member is still active, which keeps the group alive for it.
	EXPECT_EQ(b->encoder_group, group);
	vuk_encoder_stop(b, receive, &second_receiver);
	EXPECT_EQ(a->encoder_group, nullptr);
	EXPECT_EQ(b->encoder_group, nullptr);
}

// A member with a frame rate divisor can be handed every other frame only, past the stamped one:
// it begins with the first frame after it instead of waiting for good.
TEST_F(encoder_packets_test, AMemberPassedOverTheStampedFrameStartsWithTheNextOne)
{
	vuk_encoder_group *group = vuk_encoder_group_create();
	vuk_encoder *a = started_video("a", 1, false);
	vuk_encoder *b = started_video("b", 2, false);
	ASSERT_TRUE(vuk_encoder_set_group(a, group));
	ASSERT_TRUE(vuk_encoder_set_group(b, group));
	vuk_encoder_start(a, receive, &first_receiver);
	vuk_encoder_start(b, receive, &second_receiver);
	frame(b, 2000);
	EXPECT_EQ(b->start_ts, 0u) << "nothing starts before the group is stamped";
	vuk_stamp_encoder_groups(3000);
	for (uint64_t timestamp : {3000, 4000})
		frame(a, timestamp);
	// This member is never given 3000. 2000 is too early and 4000 is the first time past the
	// stamp, so it starts there and also encodes 6000.
	for (uint64_t timestamp : {2000, 4000, 6000})
		frame(b, timestamp);
	EXPECT_EQ(a->start_ts, 3000u);
	EXPECT_EQ(b->start_ts, 4000u);
	// 3000 and 4000 from one member, 4000 and 6000 from the other.
	EXPECT_EQ(receipts.size(), 4u);
	vuk_encoder_stop(a, receive, &first_receiver);
	vuk_encoder_stop(b, receive, &second_receiver);
	vuk_encoder_group_destroy(group);
}

TEST_F(encoder_packets_test, NeverStampsAGroupWithAMemberNotStarted)
{
	vuk_encoder_group *group = vuk_encoder_group_create();
	vuk_encoder *members[3] = {started_video("a", 1, false), started_video("b", 1, false),
				   started_video("c", 1, false)};
	for (vuk_encoder *member : members)
		ASSERT_TRUE(vuk_encoder_set_group(member, group));
	vuk_encoder_start(members[0], receive, &first_receiver);
	vuk_encoder_start(members[1], receive, &first_receiver);
	// Two of three members are started. A stamp now would let these two run ahead of the third, so
	// the group is left without one.
	vuk_stamp_encoder_groups(3000);
	frame(members[0], 3000);
	frame(members[1], 3000);
	EXPECT_EQ(group->start_timestamp, 0u);
	EXPECT_TRUE(video.pts_log().empty());
	// Joining a group with started members is refused and leaves the encoder where it was.
	vuk_encoder_group *other = vuk_encoder_group_create();
	// This encoder is idle itself, but its group has started members, and leaving is refused just
	// like moving.
	EXPECT_FALSE(vuk_encoder_set_group(members[2], nullptr));
	EXPECT_FALSE(vuk_encoder_set_group(members[2], other));
	EXPECT_EQ(members[2]->encoder_group, group);
	// Nor does a refused move leave the idle group the encoder is in.
	vuk_encoder *waiting = started_video("d", 1, false);
	ASSERT_TRUE(vuk_encoder_set_group(waiting, other));
	EXPECT_FALSE(vuk_encoder_set_group(waiting, group));
	EXPECT_TRUE(logged(LOG_ERROR, "vuk_encoder_set_group: specified group has started encoders"));
	EXPECT_EQ(waiting->encoder_group, other);
	// Checked from the side of the group as well: the encoder must be listed there once, neither
	// dropped nor added again.
	EXPECT_EQ(other->members, (std::vector<vuk_encoder *>{waiting}));
	vuk_encoder_stop(members[0], receive, &first_receiver);
	vuk_encoder_stop(members[1], receive, &first_receiver);
	vuk_encoder_group_destroy(group);
	vuk_encoder_group_destroy(other);
}

TEST_F(encoder_packets_test, MovesBetweenIdleGroupsKeepingItsReferenceCount)
{
	vuk_encoder_group *first = vuk_encoder_group_create();
	vuk_encoder_group *second = vuk_encoder_group_create();
	vuk_encoder *encoder = started_video("a", 1, false);
	ASSERT_TRUE(vuk_encoder_set_group(encoder, first));
	// Read while the encoder is in the first group. A move that took a new reference without
	// giving up the old one would show as one more.
	const int32_t strong = encoder->context.control->strong;
	ASSERT_TRUE(vuk_encoder_set_group(encoder, second));
	EXPECT_EQ(encoder->context.control->strong.load(), strong);
	EXPECT_TRUE(first->members.empty());
	EXPECT_EQ(second->members, (std::vector<vuk_encoder *>{encoder}));
	// With all members idle, null takes the encoder out of its group.
	ASSERT_TRUE(vuk_encoder_set_group(encoder, nullptr));
	EXPECT_EQ(encoder->encoder_group, nullptr);
	vuk_encoder_group_destroy(first);
	vuk_encoder_group_destroy(second);
}

TEST_F(encoder_packets_test, UpdatesAnIdleInstanceAtOnceAndARunningOneBeforeItsNextFrame)
{
	vuk_encoder *idle = started_video("idle", 1, false);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "bitrate", 2500);
	vuk_encoder_update(idle, settings);
	// Nothing is being encoded, so the instance gets the new settings within the call.
	EXPECT_EQ(video.call_log().back(), "update idle");

	vuk_encoder *running = started_video("running");
	vuk_encoder_update(running, settings);
	// A running instance is not touched from the calling thread; the update waits for the next
	// frame.
	EXPECT_NE(video.call_log().back(), "update running");
	frame(running, 1000);
	const std::vector<std::string> calls = video.call_log();
	ASSERT_GE(calls.size(), 2u);
	// The order matters: the frame that picks up the update must already be encoded with the new
	// settings.
	EXPECT_EQ(calls[calls.size() - 2], "update running");
	EXPECT_EQ(calls.back(), "encode running 0");
	// Returns a reference of its own, which has to be released apart from that of settings.
	vuk_data *applied = vuk_encoder_get_settings(running);
	EXPECT_EQ(vuk_data_get_int(applied, "bitrate"), 2500);
	vuk_data_release(applied);
	vuk_data_release(settings);
}

} // namespace
