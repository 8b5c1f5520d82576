// The interleaver, with packets handed to its receiver directly: buffer order, the start of the
// stream with its rebased times, what holds a packet back, the batch threshold, keyframe checks
// of encoder groups, and the packet callbacks' timing records.
#include "libvuk/vuk-output-test-support.hpp"

namespace {

// Feeds packets to interleave_packets on an output that is never started: SetUp attaches one video
// and one audio encoder and raises active by hand. Packets go in through send, or straight into
// the buffer with insert_interleaved_packet when a test wants no delivery yet. What left the
// interleaver is read from the fake type's packet_records and what still waits from
// interleaved_packets. Times are compared in microseconds, while offsets and delivered pts stay in
// each track's own time base.
struct sent_packet {
	vuk_encoder_type type;
	size_t track;
	int64_t pts;
	bool timed;
};

// At file level because the packet callback is a lambda without captures. SetUp empties it, so no
// test sees the packets of the one before.
std::vector<sent_packet> seen_by_callback;

class interleave_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		seen_by_callback.clear();
		fake = &output_type(VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK |
				    VUK_OUTPUT_MULTI_TRACK_VIDEO);
		output = make_output(*fake);
		video = video_encoder("v0");
		audio = audio_encoder("a0");
		vuk_output_set_video_encoder(output, video);
		vuk_output_set_audio_encoder(output, audio, 0);
		clear_interleave_state(output);
		// The expected counts of the batch test depend on this value.
		output->interleaver_max_batch_size = 5;
		// Raised only after the encoders are attached, and lowered in TearDown before the base
		// class cleans up.
		output->active = true;
	}
	void TearDown() override
	{
		output->active = false;
		output_test::TearDown();
	}

	static vuk_encoder_packet packet_of(vuk_encoder *encoder, int64_t pts, bool keyframe = true)
	{
		const bool is_video = vuk_encoder_get_type(encoder) == VUK_ENCODER_VIDEO;
		vuk_encoder_packet packet = {};
		// Static, so the data pointer stays valid after the packet is returned. Nothing owns or
		// counts this byte.
		static uint8_t byte = 0;
		packet.data = &byte;
		packet.size = 1;
		packet.pts = packet.dts = pts;
		packet.timebase_num = 1;
		packet.timebase_den = is_video ? 30 : 48000;
		packet.type = is_video ? VUK_ENCODER_VIDEO : VUK_ENCODER_AUDIO;
		packet.keyframe = keyframe;
		// Multiplied before dividing to keep the fraction: video pts 3 gives 3 * 1000000 / 30 =
		// 100000, the same time as audio pts 4800. The numerator is 1 and can be left out.
		packet.dts_usec = pts * 1000000 / packet.timebase_den;
		packet.encoder = encoder;
		return packet;
	}

	// A video frame pts counts frames of 1/30 s, an audio pts samples of 1/48000 s.
	void send(vuk_encoder *encoder, int64_t pts, bool keyframe = true)
	{
		vuk_encoder_packet packet = packet_of(encoder, pts, keyframe);
		encoder_packet_timing timing = {pts, 1, 2, 3, 0};
		// Only video brings a timing record. Audio passes null, which the callback test relies on.
		interleave_packets(output, &packet, packet.type == VUK_ENCODER_VIDEO ? &timing : nullptr);
	}

	std::vector<std::pair<vuk_encoder_type, int64_t>> delivered() const
	{
		std::vector<std::pair<vuk_encoder_type, int64_t>> out;
		for (const vuk_encoder_packet &packet : fake->packet_records)
			out.emplace_back(packet.type, packet.pts);
		return out;
	}

	std::vector<std::pair<vuk_encoder_type, size_t>> buffered() const
	{
		std::vector<std::pair<vuk_encoder_type, size_t>> out;
		for (const vuk_encoder_packet &packet : output->interleaved_packets)
			out.emplace_back(packet.type, packet.track_idx);
		return out;
	}

	vuk_test::fake_output_type *fake = nullptr;
	vuk_output *output = nullptr;
	vuk_encoder *video = nullptr;
	vuk_encoder *audio = nullptr;
};

const vuk_encoder_type V = VUK_ENCODER_VIDEO;
const vuk_encoder_type A = VUK_ENCODER_AUDIO;

struct order_case {
	const char *name;
	std::vector<std::pair<vuk_encoder_type, size_t>> arrivals; // all at the same dts
	std::vector<std::pair<vuk_encoder_type, size_t>> order;
};

TEST_F(interleave_test, OrdersEqualTimesVideoFirstAndLowerTracksFirst)
{
	vuk_encoder *video2 = video_encoder("v2");
	const order_case cases[] = {
		{"audio then video", {{A, 0}, {V, 0}}, {{V, 0}, {A, 0}}},
		{"video then audio", {{V, 0}, {A, 0}}, {{V, 0}, {A, 0}}},
		{"track 2 then 1", {{V, 2}, {V, 1}}, {{V, 1}, {V, 2}}},
	};
	for (const order_case &c : cases) {
		// The packets' bytes are not counted: nothing to release.
		output->interleaved_packets.clear();
		for (const auto &[type, track] : c.arrivals) {
			vuk_encoder_packet packet = packet_of(type == V ? video2 : audio, 0);
			// One time for all packets, so only type and track can decide the order.
			packet.dts_usec = 100;
			packet.track_idx = track;
			insert_interleaved_packet(output, packet);
		}
		EXPECT_EQ(buffered(), c.order) << c.name;
	}
	output->interleaved_packets.clear();
}

TEST_F(interleave_test, StartsTheStreamOnceEveryTrackHasAFirstPacket)
{
	vuk_output_add_packet_callback(
		output,
		[](vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *timing, void *) {
			seen_by_callback.push_back({packet->type, packet->track_idx, packet->pts, timing != nullptr});
			if (timing) {
				EXPECT_NE(timing->interleave_request_time, 0u);
			}
		},
		nullptr);
	// Frame 3 and sample 4800 both lie at 100 ms, so neither track has anything to cut at the
	// start. Video alone must not start the stream.
	send(video, 3);
	EXPECT_TRUE(delivered().empty());
	send(audio, 4800);
	// The start: both tracks rebased to begin at 0, the first packet sent.
	EXPECT_EQ(delivered(), (std::vector<std::pair<vuk_encoder_type, int64_t>>{{V, 0}}));
	// The offsets are the first pts of each track in its own units, 3 frames and 4800 samples.
	// Subtracting them makes both tracks begin at 0.
	EXPECT_EQ(output->video_offsets[0], 3);
	EXPECT_EQ(output->audio_offsets[0], 4800);
	send(audio, 4800 + 1024);
	// Audio waits until video has passed it.
	EXPECT_EQ(delivered().size(), 1u);
	// Frame 4 becomes pts 1, or 33 ms, which passes both waiting audio packets at 0 and 21 ms.
	// Only the first of them goes out, as a call sends one packet while the backlog is small.
	send(video, 4);
	EXPECT_EQ(delivered(), (std::vector<std::pair<vuk_encoder_type, int64_t>>{{V, 0}, {A, 0}}));
	ASSERT_EQ(seen_by_callback.size(), 2u);
	EXPECT_TRUE(seen_by_callback[0].timed);
	EXPECT_FALSE(seen_by_callback[1].timed);
	// Two frames were handed in, but the second is still in the buffer and does not count yet.
	EXPECT_EQ(vuk_output_get_total_frames(output), 1);
}

TEST_F(interleave_test, AFirstVideoPacketThatIsNoKeyframeIsDroppedWithOlderAudio)
{
	send(audio, 0);
	send(audio, 1024);
	send(audio, 2048);
	// The frame lies at 33 ms. Audio at 0 and 21 ms is older and goes with it, while sample 2048
	// at 42 ms stays.
	send(video, 1, false);
	EXPECT_TRUE(delivered().empty());
	EXPECT_EQ(buffered(), (std::vector<std::pair<vuk_encoder_type, size_t>>{{A, 0}}));
	// The track still counts as not begun, so a later keyframe can start the stream.
	EXPECT_FALSE(output->received_video[0]);
}

struct batch_case {
	size_t sendable;
	size_t sent;
};

TEST_F(interleave_test, SendsASecondPacketOnlyBeyondTheBatchSize)
{
	// With a batch size of 5, seven sendable packets let two out and six only one.
	const batch_case cases[] = {{7, 2}, {6, 1}};
	for (const batch_case &c : cases) {
		// Released rather than just cleared, because what the last case left behind are copies
		// made by copy_encoder_packet.
		release_interleaved_packets(output);
		fake->packet_records.clear();
		// These flags stand for a stream that has already started, so send goes straight to
		// delivery. Video at one second is past all the audio below, whose last packet lies at
		// about 149 ms.
		output->received_video[0] = true;
		output->received_audio = true;
		output->highest_video_ts[0] = 1000000;
		// Puts in one packet fewer than sendable and leaves the last to send. Inserting directly
		// delivers nothing, so a single call meets the whole backlog.
		for (size_t i = 0; i + 1 < c.sendable; i++) {
			vuk_encoder_packet copy;
			vuk_encoder_packet packet = packet_of(audio, static_cast<int64_t>(i) * 1024);
			copy_encoder_packet(&copy, &packet);
			insert_interleaved_packet(output, copy);
		}
		send(audio, static_cast<int64_t>(c.sendable) * 1024);
		EXPECT_EQ(fake->packet_records.size(), c.sent) << c.sendable << " sendable";
	}
}

TEST_F(interleave_test, StartsWithAudioAtOrBeforeZeroHoweverEarly)
{
	for (int64_t pts : {-4096, -2048, 0})
		insert_interleaved_packet(output, packet_of(audio, pts));
	vuk_encoder_packet first_frame = packet_of(video, 0);
	insert_interleaved_packet(output, first_frame);
	EXPECT_EQ(find_interleave_start_index(output), 0u);

	output->interleaved_packets.clear();
	for (int64_t pts : {4800, 9600, 19200})
		insert_interleaved_packet(output, packet_of(audio, pts));
	// Frame 6 and sample 9600 share the time 200 ms, and video sorts first. The buffer is
	// therefore audio at 100 ms, the frame, then audio at 200 and 400 ms, with the frame at index
	// 1.
	insert_interleaved_packet(output, packet_of(video, 6));
	// The frame at 200 ms starts the stream, after one earlier audio packet.
	EXPECT_EQ(find_interleave_start_index(output), 1u);
	output->interleaved_packets.clear();
}

TEST_F(interleave_test, WarnsOncePerTrackWhenAGroupsKeyframesDiffer)
{
	vuk_encoder *second = video_encoder("v1");
	// Lowered while the second encoder is attached, the same order as in SetUp.
	output->active = false;
	vuk_output_set_video_encoder2(output, second, 1);
	output->active = true;
	vuk_encoder_group *group = vuk_encoder_group_create();
	ASSERT_TRUE(vuk_encoder_set_group(video, group));
	ASSERT_TRUE(vuk_encoder_set_group(second, group));
	// Set by hand because these encoders never start. It tells the check how many keyframes to
	// expect for one pts.
	group->num_encoders_started = 2;
	// Keyframes come at 0 from v0, 1 from v1 and 2 from v0. When v1 moves on to 1 it has missed 0,
	// and when v0 moves on to 2 it has missed 1. Each gap is logged once, and only the entry for 2
	// stays open.
	send(video, 0);
	send(second, 1);
	send(video, 2);
	EXPECT_EQ(
		count_logged(LOG_WARNING, "vuk-output 'out': Missing keyframe with pts 0 for encoder 'v1' (track: 1)"),
		1u);
	EXPECT_EQ(
		count_logged(LOG_WARNING, "vuk-output 'out': Missing keyframe with pts 1 for encoder 'v0' (track: 0)"),
		1u);
	ASSERT_EQ(output->keyframe_groups.size(), 1u);
	EXPECT_EQ(output->keyframe_groups[0].pts, 2);
	// The second keyframe at pts 2 completes the entry, which is then removed.
	send(second, 2);
	EXPECT_TRUE(output->keyframe_groups.empty());
	// No encoder stop will lower the count set above, so it is taken back before the group is
	// dissolved.
	group->num_encoders_started = 0;
	vuk_encoder_set_group(video, nullptr);
	vuk_encoder_set_group(second, nullptr);
	vuk_encoder_group_destroy(group);
}

TEST_F(interleave_test, IgnoresAPacketWithoutATimeBase)
{
	vuk_encoder_packet packet = packet_of(audio, 0);
	// Cleared only after packet_of, which divides by it. The interleaver must turn the packet away
	// before it marks the audio track as received.
	packet.timebase_den = 0;
	interleave_packets(output, &packet, nullptr);
	EXPECT_TRUE(output->interleaved_packets.empty());
	EXPECT_FALSE(output->received_audio);
}

} // namespace
