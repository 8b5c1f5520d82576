// The stream outputs' send queue: what a link that falls behind still gets, and what is dropped.
#include "platform/plugins/stream-outputs/send-queue.hpp"

#include "libvuk/util/bmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t threshold_usec = 700'000;
constexpr int64_t frame_usec = 33'333;
constexpr int64_t audio_usec = 21'333;
constexpr int frames_per_keyframe = 60;

// The media an encoder pair makes: video at 30 frames a second with a keyframe every two seconds,
// audio blocks between them, in time order. A video packet's pts is its frame number.
std::vector<vuk_encoder_packet> media(int64_t length_usec)
{
	std::vector<vuk_encoder_packet> packets;
	int64_t frame = 0, block = 0;
	for (;;) {
		const bool video_left = frame * frame_usec < length_usec, audio_left = block * audio_usec < length_usec;
		if (!video_left && !audio_left)
			break;
		vuk_encoder_packet packet = {};
		if (video_left && (!audio_left || frame * frame_usec <= block * audio_usec)) {
			packet.type = VUK_ENCODER_VIDEO;
			packet.keyframe = frame % frames_per_keyframe == 0;
			packet.pts = packet.dts = frame;
			packet.sys_dts_usec = frame++ * frame_usec;
		} else {
			packet.type = VUK_ENCODER_AUDIO;
			packet.pts = packet.dts = block;
			packet.sys_dts_usec = block++ * audio_usec;
		}
		packets.push_back(packet);
	}
	return packets;
}

std::vector<vuk_encoder_packet> pop_all(send_queue &queue)
{
	std::vector<vuk_encoder_packet> sent;
	vuk_encoder_packet packet = {};
	while (queue.pop(packet)) {
		// Release clears the record: what was sent is kept aside first.
		sent.push_back(packet);
		vuk_encoder_packet_release(&packet);
	}
	return sent;
}

// What a link sends that stalls for the second half of the first second, then keeps up.
std::vector<vuk_encoder_packet> sent_over_a_stall(send_queue &queue, const std::vector<vuk_encoder_packet> &packets)
{
	std::vector<vuk_encoder_packet> sent;
	for (const vuk_encoder_packet &packet : packets) {
		queue.push(packet);
		if (packet.sys_dts_usec < 500'000 || packet.sys_dts_usec >= 1'500'000)
			for (const vuk_encoder_packet &out : pop_all(queue))
				sent.push_back(out);
	}
	for (const vuk_encoder_packet &out : pop_all(queue))
		sent.push_back(out);
	return sent;
}

size_t count(const std::vector<vuk_encoder_packet> &packets, vuk_encoder_type type)
{
	size_t counted = 0;
	for (const vuk_encoder_packet &packet : packets)
		counted += packet.type == type;
	return counted;
}

// Every frame sent after a keyframe follows the frame before it: none refers to a dropped one.
void expect_decodable(const std::vector<vuk_encoder_packet> &sent)
{
	int64_t previous = -1;
	for (const vuk_encoder_packet &packet : sent) {
		if (packet.type != VUK_ENCODER_VIDEO)
			continue;
		if (!packet.keyframe) {
			EXPECT_EQ(packet.pts, previous + 1) << "frame " << packet.pts << " follows a dropped frame";
		}
		previous = packet.pts;
	}
}

TEST(SendQueue, AStalledLinkKeepsAudioAndKeyframesAndStopsGrowingWithVideo)
{
	const std::vector<vuk_encoder_packet> packets = media(10'000'000);
	send_queue queue;
	queue.restart(threshold_usec);
	for (const vuk_encoder_packet &packet : packets)
		queue.push(packet);
	EXPECT_FLOAT_EQ(queue.congestion(), 1.0f);
	const std::vector<vuk_encoder_packet> sent = pop_all(queue);

	EXPECT_EQ(count(sent, VUK_ENCODER_AUDIO), count(packets, VUK_ENCODER_AUDIO));
	size_t keyframes = 0, late_frames = 0;
	for (const vuk_encoder_packet &packet : sent) {
		keyframes += packet.type == VUK_ENCODER_VIDEO && packet.keyframe;
		late_frames +=
			packet.type == VUK_ENCODER_VIDEO && !packet.keyframe && packet.sys_dts_usec >= threshold_usec;
	}
	EXPECT_EQ(keyframes, size_t(std::count_if(packets.begin(), packets.end(), [](const vuk_encoder_packet &packet) {
			  return packet.type == VUK_ENCODER_VIDEO && packet.keyframe;
		  })));
	EXPECT_GE(keyframes, 5u);
	// Past the threshold the frames that were queued go too: only keyframes and audio wait.
	EXPECT_EQ(late_frames, 0u);
	EXPECT_EQ(count(sent, VUK_ENCODER_VIDEO), keyframes);
	EXPECT_EQ(size_t(queue.dropped_frames()), count(packets, VUK_ENCODER_VIDEO) - keyframes);
	expect_decodable(sent);
}

TEST(SendQueue, ALinkThatCatchesUpGetsVideoAgainFromTheNextKeyframe)
{
	const std::vector<vuk_encoder_packet> packets = media(6'000'000);
	send_queue queue;
	queue.restart(threshold_usec);
	const std::vector<vuk_encoder_packet> sent = sent_over_a_stall(queue, packets);

	EXPECT_EQ(count(sent, VUK_ENCODER_AUDIO), count(packets, VUK_ENCODER_AUDIO));
	expect_decodable(sent);
	// Frames from the stall up to the keyframe at two seconds are gone, the rest all came.
	std::vector<int64_t> frames;
	for (const vuk_encoder_packet &packet : sent)
		if (packet.type == VUK_ENCODER_VIDEO)
			frames.push_back(packet.pts);
	ASSERT_FALSE(frames.empty());
	const int64_t first_missing = [&] {
		for (size_t i = 0; i < frames.size(); i++)
			if (frames[i] != int64_t(i))
				return int64_t(i);
		return int64_t(frames.size());
	}();
	EXPECT_GE(first_missing * frame_usec, 500'000);
	EXPECT_LE(first_missing * frame_usec, 500'000 + threshold_usec);
	EXPECT_EQ(frames.back(), int64_t(count(packets, VUK_ENCODER_VIDEO)) - 1);
	EXPECT_NE(std::find(frames.begin(), frames.end(), frames_per_keyframe), frames.end());
	EXPECT_EQ(size_t(queue.dropped_frames()) + frames.size(), count(packets, VUK_ENCODER_VIDEO));
	EXPECT_EQ(size_t(queue.dropped_frames()), size_t(frames_per_keyframe - first_missing));
	EXPECT_FLOAT_EQ(queue.congestion(), 0.0f);
}

TEST(SendQueue, EachRenditionWaitsForItsOwnKeyframe)
{
	// A second rendition whose keyframes fall half a keyframe interval after the first's.
	std::vector<vuk_encoder_packet> packets;
	for (vuk_encoder_packet packet : media(6'000'000)) {
		packets.push_back(packet);
		if (packet.type == VUK_ENCODER_VIDEO) {
			packet.track_idx = 1;
			packet.keyframe = (packet.pts + frames_per_keyframe / 2) % frames_per_keyframe == 0;
			packets.push_back(packet);
		}
	}
	send_queue queue;
	queue.restart(threshold_usec);
	const std::vector<vuk_encoder_packet> sent = sent_over_a_stall(queue, packets);

	size_t video_sent = 0;
	for (size_t track : {0u, 1u}) {
		std::vector<vuk_encoder_packet> rendition;
		for (const vuk_encoder_packet &packet : sent)
			if (packet.type == VUK_ENCODER_VIDEO && packet.track_idx == track)
				rendition.push_back(packet);
		SCOPED_TRACE("track " + std::to_string(track));
		expect_decodable(rendition);
		ASSERT_FALSE(rendition.empty());
		EXPECT_EQ(rendition.back().pts, int64_t(count(packets, VUK_ENCODER_VIDEO) / 2) - 1);
		video_sent += rendition.size();
	}
	// The second rendition's keyframe at one second was queued before the drop and is kept; its
	// frames come back from its keyframe at three seconds, not from the first's at two.
	std::vector<int64_t> second;
	for (const vuk_encoder_packet &packet : sent)
		if (packet.type == VUK_ENCODER_VIDEO && packet.track_idx == 1 && packet.pts > frames_per_keyframe / 2)
			second.push_back(packet.pts);
	ASSERT_FALSE(second.empty());
	EXPECT_EQ(second.front(), frames_per_keyframe * 3 / 2);
	EXPECT_EQ(count(sent, VUK_ENCODER_AUDIO), count(packets, VUK_ENCODER_AUDIO));
	EXPECT_EQ(size_t(queue.dropped_frames()) + video_sent, count(packets, VUK_ENCODER_VIDEO));
}

TEST(SendQueue, ReportsCongestionAsTheShareOfTheThresholdQueued)
{
	struct congestion_case {
		int64_t threshold_usec;
		int64_t queued_usec;
		float congestion;
	};
	const congestion_case cases[] = {
		{700'000, 0, 0.0f},
		{700'000, 350'000, 0.5f},
		{700'000, 699'000, 699.0f / 700.0f},
		{700'000, 5'000'000, 1.0f},
		// Without a threshold nothing is dropped, and nothing is reported.
		{0, 5'000'000, 0.0f},
	};
	for (const congestion_case &c : cases) {
		send_queue queue;
		queue.restart(c.threshold_usec);
		vuk_encoder_packet audio = {};
		audio.type = VUK_ENCODER_AUDIO;
		queue.push(audio);
		audio.sys_dts_usec = c.queued_usec;
		queue.push(audio);
		EXPECT_EQ(queue.buffered_usec(), c.queued_usec);
		EXPECT_FLOAT_EQ(queue.congestion(), c.congestion) << c.threshold_usec << " " << c.queued_usec;
	}

	send_queue never_drops;
	never_drops.restart(0);
	for (const vuk_encoder_packet &packet : media(5'000'000))
		never_drops.push(packet);
	EXPECT_EQ(never_drops.dropped_frames(), 0);
	EXPECT_EQ(pop_all(never_drops).size(), media(5'000'000).size());
}

// A packet whose data carries the core's reference count in front of it, as encoders make them.
struct counted_packet {
	counted_packet()
	{
		buffer = static_cast<uint8_t *>(bmalloc(sizeof(int32_t) + 16));
		*reinterpret_cast<int32_t *>(buffer) = 1;
		packet.data = buffer + sizeof(int32_t);
		packet.size = 16;
		packet.type = VUK_ENCODER_VIDEO;
	}
	~counted_packet() { vuk_encoder_packet_release(&packet); }
	int32_t references() const
	{
		int32_t count = 0;
		std::memcpy(&count, buffer, sizeof(count));
		return count;
	}

	uint8_t *buffer;
	vuk_encoder_packet packet = {};
};

TEST(SendQueue, ReleasesWhatItDropsAndClearsButKeepsTheCountForTheRun)
{
	counted_packet keyframe, frame, late_frame;
	keyframe.packet.keyframe = true;
	frame.packet.sys_dts_usec = frame_usec;
	late_frame.packet.sys_dts_usec = threshold_usec;
	send_queue queue;
	queue.restart(threshold_usec);
	queue.push(keyframe.packet);
	queue.push(frame.packet);
	EXPECT_EQ(frame.references(), 2);
	queue.push(late_frame.packet);
	EXPECT_EQ(queue.dropped_frames(), 2);
	EXPECT_EQ(frame.references(), 1);
	EXPECT_EQ(late_frame.references(), 1);
	EXPECT_EQ(keyframe.references(), 2);

	queue.clear();
	EXPECT_EQ(keyframe.references(), 1);
	EXPECT_TRUE(queue.empty());
	EXPECT_EQ(queue.dropped_frames(), 2);
	queue.restart(threshold_usec);
	EXPECT_EQ(queue.dropped_frames(), 0);
}

} // namespace
