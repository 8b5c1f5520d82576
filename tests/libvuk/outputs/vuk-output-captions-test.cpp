// Captions in the packets of encoded outputs: the triplet filter, the SEI unit of H.264 and HEVC,
// the metadata OBU of AV1, the priority and codec rules, and the queue of caption texts.
#include "libvuk/vuk-output-test-support.hpp"
#include "libvuk/codecs/vuk-caption-internal.hpp"
#include "libvuk/vuk-source-frame.h"

namespace {

using bytes = std::vector<uint8_t>;

class captions_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		for (const char *codec : {"hevc", "av1", "vp8"}) {
			// A list keeps the registered fake types at fixed addresses while more are added. The
			// ids built here, such as 'fake_hevc', are the ones output_for asks for.
			codec_types.emplace_back();
			vuk_test::register_fake_encoder_type(codec_types.back(), (std::string("fake_") + codec).c_str(),
							     VUK_ENCODER_VIDEO, 0, codec);
		}
	}
	void TearDown() override
	{
		for (vuk_encoder_packet &packet : packets)
			vuk_encoder_packet_release(&packet);
		// activate only raised the flag, without a real start, so it is lowered by hand before the
		// base class tears down.
		for (vuk_output *output : activated)
			output->active = false;
		output_test::TearDown();
	}

	// An encoded video output whose track 0 has an encoder of the codec ("h264" is the default type).
	vuk_output *output_for(const std::string &codec)
	{
		vuk_output *output = make_output(output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED));
		const std::string id = codec == "h264" ? "fake_video" : "fake_" + codec;
		vuk_encoder *encoder = vuk_video_encoder_create(id.c_str(), "v", nullptr, nullptr);
		vuk_output_set_video_encoder(output, encoder);
		vuk_encoder_release(encoder);
		return output;
	}

	// A packet of the output's track 0 owning a copy of the bytes, at pts seconds on a 1/30 base.
	vuk_encoder_packet &packet_for(vuk_output *output, const bytes &data, double seconds = 0, int priority = 0)
	{
		vuk_encoder_packet source = {};
		source.data = const_cast<uint8_t *>(data.data());
		source.size = data.size();
		// Seconds become ticks of 1/30: 1.0 gives 30 and 1.9 gives 57. The dts lies one tick
		// earlier, so it is -1 for the default time of 0.
		source.pts = static_cast<int64_t>(seconds * 30);
		source.dts = source.pts - 1;
		source.timebase_num = 1;
		source.timebase_den = 30;
		source.type = VUK_ENCODER_VIDEO;
		source.keyframe = true;
		source.priority = priority;
		source.encoder = output->video_encoders[0];
		packets.emplace_back();
		copy_encoder_packet(&packets.back(), &source);
		return packets.back();
	}

	// Taken by value because the caption struct wants a writable pointer. The length should be a
	// multiple of 3, as the division drops a rest: 15 bytes make 5 triplets.
	void queue_triplets(vuk_output *output, bytes triplets)
	{
		cea708_caption_data captions = {triplets.data(), static_cast<uint32_t>(triplets.size() / 3), 0};
		vuk_output_caption(output, &captions);
	}

	void activate(vuk_output *output)
	{
		output->active = true;
		activated.push_back(output);
	}

	size_t queued_texts(vuk_output *output)
	{
		size_t count = 0;
		for (caption_text_entry *e = output->caption_tracks[0]->text_head; e; e = e->next)
			count++;
		return count;
	}

	static bytes tail(const vuk_encoder_packet &packet, size_t from)
	{
		return bytes(packet.data + from, packet.data + packet.size);
	}

	std::list<vuk_test::fake_encoder_type> codec_types;
	// A list, so that the references packet_for returns stay valid when further packets are added.
	std::list<vuk_encoder_packet> packets;
	std::vector<vuk_output *> activated;
};

const bytes h264_slice = {0, 0, 0, 1, 0x65, 0x88, 0x80};
const bytes user_data_head = {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03};

TEST(RenderSei, EscapesPayloadBytesAfterTwoZeros)
{
	sei_message *message = sei_message_new();
	const bytes payload = {0, 0, 0, 0, 0, 1, 0, 0, 4};
	std::copy(payload.begin(), payload.end(), message->payload);
	message->size = payload.size();
	// When two zeros are followed by a byte of 3 or less, a 3 goes in before that byte: 0 0 0 0 0
	// 1 becomes 0 0 3 0 0 3 0 1, while 0 0 4 stays. The size byte says 9, the length before
	// escaping, although 11 payload bytes follow.
	EXPECT_EQ(render_sei(message), (bytes{6, 4, 9, 0, 0, 3, 0, 0, 3, 0, 1, 0, 0, 4, 0x80}));
	// An all-zero payload grows by half.
	message->size = SEI_PAYLOAD_ROOM;
	std::fill(message->payload, message->payload + SEI_PAYLOAD_ROOM, 0);
	const bytes zeros = render_sei(message);
	// The terms are the two leading bytes, a two-byte size because 255 is written as 0xFF and 0,
	// the 255 payload bytes, one inserted byte per pair of zeros (255 / 2 = 127) and the closing
	// 0x80.
	EXPECT_EQ(zeros.size(), 1 + 1 + 2 + 255 + 127 + 1u);
	for (size_t i = 4; i + 2 < zeros.size() - 1; i++)
		ASSERT_FALSE(zeros[i] == 0 && zeros[i + 1] == 0 && zeros[i + 2] < 3) << i;
	// An empty message gives no bytes at all, not even the leading ones.
	message->size = 0;
	EXPECT_TRUE(render_sei(message).empty());
	sei_message_free(message);
}

TEST_F(captions_test, KeepsOnlyValidFieldOneTripletsInAnH264Sei)
{
	vuk_output *output = output_for("h264");
	// Of the five triplets the second survives. The first starts with 0xFD instead of 0xFC, the
	// third has 0x14, whose even number of set bits fails the odd parity that 0x94 meets, and the
	// last two carry only 0x80 or zero bytes.
	queue_triplets(output,
		       {0xFD, 0x94, 0x2C, 0xFC, 0x94, 0x2C, 0xFC, 0x14, 0x2C, 0xFC, 0x80, 0x80, 0xFC, 0x00, 0x00});
	vuk_encoder_packet &packet = packet_for(output, h264_slice, 1.0);
	insert_due_captions(output, &packet);
	bytes expected = h264_slice;
	// The size 14 covers the 8 head bytes, 0x41, 0xFF, the 3 triplet bytes and 0xFF; the closing
	// 0x80 is not counted.
	expected.insert(expected.end(), {0, 0, 0, 1, 0x06, 0x04, 14});
	expected.insert(expected.end(), user_data_head.begin(), user_data_head.end());
	expected.insert(expected.end(), {0x41, 0xFF, 0xFC, 0x94, 0x2C, 0xFF, 0x80});
	EXPECT_EQ(bytes(packet.data, packet.data + packet.size), expected);
	EXPECT_EQ(packet.pts, 30);
	EXPECT_EQ(packet.dts, 29);
	EXPECT_TRUE(packet.keyframe);
	EXPECT_EQ(output->caption_tracks[0]->cc_data.size, 0u);
	// Each packet time carries cc_data once.
	queue_triplets(output, {0xFC, 0x94, 0x2C});
	vuk_encoder_packet &same_time = packet_for(output, h264_slice, 1.0);
	insert_due_captions(output, &same_time);
	EXPECT_EQ(same_time.size, h264_slice.size());
}

TEST_F(captions_test, ASecondCodecGetsItsOwnCaptionUnit)
{
	const bytes hevc_vps = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01};
	const bytes av1_frame = {0x32, 0x01, 0x10};
	for (const std::string codec : {"hevc", "av1"}) {
		vuk_output *output = output_for(codec);
		queue_triplets(output, {0xFC, 0x94, 0x2C});
		const bytes &data = codec == "hevc" ? hevc_vps : av1_frame;
		vuk_encoder_packet &packet = packet_for(output, data, 1.0);
		insert_due_captions(output, &packet);
		bytes user_data = user_data_head;
		user_data.insert(user_data.end(), {0x41, 0xFF, 0xFC, 0x94, 0x2C, 0xFF});
		bytes expected;
		if (codec == "hevc") {
			expected = {0, 0, 1, 0x50, 0x01, 0x04, 14};
			expected.insert(expected.end(), user_data.begin(), user_data.end());
			expected.push_back(0x80);
		} else {
			// Here 16 counts all that follows it: 0x04, the 14 user data bytes and the closing
			// 0x80. The HEVC unit gives 14, the user data alone.
			expected = {0x2A, 16, 0x04};
			expected.insert(expected.end(), user_data.begin(), user_data.end());
			expected.push_back(0x80);
		}
		EXPECT_EQ(tail(packet, data.size()), expected) << codec;
		EXPECT_EQ(bytes(packet.data, packet.data + data.size()), data) << codec;
	}
}

TEST_F(captions_test, LeavesHighPriorityPacketsAndOtherCodecsWithoutCaptions)
{
	vuk_output *output = output_for("h264");
	queue_triplets(output, {0xFC, 0x94, 0x2C});
	vuk_encoder_packet &important = packet_for(output, h264_slice, 1.0, 2);
	EXPECT_FALSE(add_caption_to_packet(output, &important));
	EXPECT_EQ(important.size, h264_slice.size());
	// A priority of 2 is too high for captions; the triplet stays queued, and the next packet,
	// with priority 1, takes it.
	EXPECT_EQ(output->caption_tracks[0]->cc_data.size, 3u);
	vuk_encoder_packet &low = packet_for(output, h264_slice, 1.0, 1);
	EXPECT_TRUE(add_caption_to_packet(output, &low));
	EXPECT_GT(low.size, h264_slice.size());

	vuk_output *other = output_for("vp8");
	queue_triplets(other, {0xFC, 0x94, 0x2C});
	vuk_encoder_packet &plain = packet_for(other, h264_slice, 1.0);
	EXPECT_FALSE(add_caption_to_packet(other, &plain));
	EXPECT_EQ(bytes(plain.data, plain.data + plain.size), h264_slice);
	// For this codec the queued triplet is thrown away, unlike the priority and short-packet
	// refusals, which keep it.
	EXPECT_EQ(other->caption_tracks[0]->cc_data.size, 0u);

	vuk_output *hevc = output_for("hevc");
	queue_triplets(hevc, {0xFC, 0x94, 0x2C});
	// The data ends one byte after the start code, too short for a HEVC unit header, which takes
	// two.
	vuk_encoder_packet &short_packet = packet_for(hevc, {0, 0, 0, 1, 0x40}, 1.0);
	EXPECT_FALSE(add_caption_to_packet(hevc, &short_packet));
	EXPECT_EQ(hevc->caption_tracks[0]->cc_data.size, 3u);
	EXPECT_TRUE(logged(LOG_DEBUG, "Annex-B start code not found. We may not generate a valid HEVC NAL unit header "
				      "for our caption"));
	vuk_encoder_packet &other_track = packet_for(hevc, h264_slice, 1.0);
	other_track.track_idx = 3;
	EXPECT_FALSE(add_caption_to_packet(hevc, &other_track));
	EXPECT_TRUE(logged(LOG_DEBUG, "Caption track for index: 3 has not been initialized"));
}

TEST_F(captions_test, SendsQueuedTextsOnePerDisplayDuration)
{
	vuk_output *output = output_for("h264");
	// Texts are accepted only while the output is active, so this one must not reach the queue.
	vuk_output_output_caption_text1(output, "ignored while idle");
	EXPECT_EQ(queued_texts(output), 0u);
	activate(output);
	vuk_output_output_caption_text2(output, "Hi", 2.0);
	vuk_output_output_caption_text2(output, "ab", 2.0);
	EXPECT_TRUE(logged(LOG_DEBUG, "Caption text: Hi"));
	EXPECT_EQ(queued_texts(output), 2u);

	vuk_encoder_packet &first = packet_for(output, h264_slice, 0.0);
	insert_due_captions(output, &first);
	EXPECT_EQ(queued_texts(output), 1u);
	bytes expected = h264_slice;
	// 'H' (0x48) and 'i' (0x69) have an even number of set bits, so the parity bit makes them 0xC8
	// and 0xE9. Six triplets give 0x46 where a single one gave 0x41, and the size is 8 + 2 + 18 +
	// 1 = 29.
	expected.insert(expected.end(), {0,    0,    0,    1,    6,    4,    29,   0xB5, 0x00, 0x31, 0x47, 0x41, 0x39,
					 0x34, 0x03, 0x46, 0xFF, 0xFC, 0x94, 0xAE, 0xFC, 0x94, 0x20, 0xFC, 0x91, 0x40,
					 0xFC, 0xC8, 0xE9, 0xFC, 0x94, 0x2F, 0xFC, 0x94, 0x2F, 0xFF, 0x80});
	EXPECT_EQ(bytes(first.data, first.data + first.size), expected);
	EXPECT_TRUE(logged(LOG_DEBUG, "Sending caption: 0.000000 \"Hi\""));

	// 'Hi' was sent at 0 for 2.0 seconds: at 1.9 the next text has to wait, at 2.0 it is due.
	vuk_encoder_packet &early = packet_for(output, h264_slice, 1.9);
	insert_due_captions(output, &early);
	EXPECT_EQ(early.size, h264_slice.size());
	vuk_encoder_packet &due = packet_for(output, h264_slice, 2.0);
	insert_due_captions(output, &due);
	EXPECT_EQ(queued_texts(output), 0u);
	EXPECT_GT(due.size, h264_slice.size());
}

TEST_F(captions_test, CutsLongTextsAtACharacterWithin128Bytes)
{
	vuk_output *output = output_for("h264");
	activate(output);
	vuk_output_output_caption_text1(output, std::string(200, 'x').c_str());
	// In UTF-8 the accented letter takes two bytes, 129 in all. Cutting at 128 would split it, so
	// the whole letter goes and 127 bytes remain.
	const std::string split = std::string(127, 'y') + "é";
	vuk_output_output_caption_text1(output, split.c_str());
	caption_text_entry *first = output->caption_tracks[0]->text_head;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(std::string(first->text), std::string(128, 'x'));
	EXPECT_EQ(first->display_duration, 2.0);
	ASSERT_NE(first->next, nullptr);
	EXPECT_EQ(std::string(first->next->text), std::string(127, 'y'));
	// Both arguments are null and the output is the one reported, so it is checked first.
	vuk_output_caption(nullptr, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_output_caption: Null 'output' parameter"));
	vuk_output_caption(output, nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_output_caption: Null 'captions' parameter"));
}

} // namespace
