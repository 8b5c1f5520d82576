/*
 * Checks the H.265 helpers for keyframes, packet priority and header splitting. The parsers go by
 * the unit type, so stream() builds its input from a list of type numbers, each becoming a
 * seven-byte unit with a dummy payload. Random buffers at the end check bounds and total size.
 */
#include "libvuk/vuk-hevc.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/util/bmem.h"
#include "libvuk/bitstream-fuzz.hpp"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<uint8_t>;

// A unit of the type with a second header byte and one payload byte, after a four-byte start code.
bytes unit(uint8_t type)
{
	// The type sits in bits 1 to 6 of the first header byte, hence the shift: type 19 becomes
	// 0x26.
	return {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 0x01, 0xAF};
}

bytes stream(std::initializer_list<uint8_t> types)
{
	bytes out;
	for (uint8_t type : types) {
		const bytes u = unit(type);
		out.insert(out.end(), u.begin(), u.end());
	}
	return out;
}

TEST(HevcKeyframe, TheFirstPictureUnitDecides)
{
	// Parameter sets, delimiters and SEI are passed over until a picture unit appears; a trailing
	// picture before an IDR therefore gives false, as does a stream with no picture.
	const struct {
		bytes data;
		bool keyframe;
	} cases[] = {
		{stream({32, 33, 34, 21}), true}, // VPS, SPS, PPS, CRA
		{stream({35, 19}), true},         // delimiter, IDR
		{stream({39, 1}), false},         {stream({1, 19}), false}, {stream({32, 33, 34}), false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(vuk_hevc_keyframe(c.data.data(), c.data.size()), c.keyframe);
}

TEST(HevcPriority, FollowsThePictureKind)
{
	const struct {
		uint8_t type;
		// Below 16, odd types are reference pictures and get 2, even ones get 0. Types 16 to 23
		// are random access pictures and get 3, and types from 32 on hold no picture and get 0.
		int priority;
	} cases[] = {{0, 0}, {1, 2}, {2, 0}, {9, 2}, {10, 0}, {16, 3}, {21, 3}, {23, 3}, {32, 0}, {40, 0}};
	for (const auto &c : cases) {
		bytes data = stream({c.type});
		vuk_encoder_packet packet = {};
		packet.data = data.data();
		packet.size = data.size();
		EXPECT_EQ(vuk_parse_hevc_packet_priority(&packet), c.priority) << "type " << int(c.type);
		vuk_encoder_packet out = {};
		vuk_parse_hevc_packet(&out, &packet);
		EXPECT_EQ(out.priority, c.priority);
		EXPECT_EQ(out.keyframe, c.priority == 3);
		// The length 3 covers both header bytes and the payload byte, but not the prefix itself.
		EXPECT_EQ(bytes(out.data, out.data + out.size), bytes({0, 0, 0, 3, uint8_t(c.type << 1), 0x01, 0xAF}));
		vuk_encoder_packet_release(&out);
	}
}

TEST(HevcHeaders, SplitParameterSetsSeiAndTheRest)
{
	const bytes data = stream({35, 32, 33, 34, 39, 19, 40});
	// Type 40 is an SEI that follows the picture; it still joins type 39 in the SEI output, and
	// each output keeps stream order.
	uint8_t *packet, *header, *sei;
	size_t packet_size, header_size, sei_size;
	vuk_extract_hevc_headers(data.data(), data.size(), &packet, &packet_size, &header, &header_size, &sei,
				 &sei_size);
	EXPECT_EQ(bytes(packet, packet + packet_size), stream({35, 19}));
	EXPECT_EQ(bytes(header, header + header_size), stream({32, 33, 34}));
	EXPECT_EQ(bytes(sei, sei + sei_size), stream({39, 40}));
	bfree(packet);
	bfree(header);
	bfree(sei);
}

TEST(HevcParsers, StayInsideTruncatedAndRandomInput)
{
	for (const bytes &input : vuk_test::fuzz_buffers(13, 4000)) {
		vuk_hevc_keyframe(input.data(), input.size());
		vuk_encoder_packet src = {};
		src.data = const_cast<uint8_t *>(input.data());
		src.size = input.size();
		vuk_encoder_packet out = {};
		vuk_parse_hevc_packet(&out, &src);
		vuk_encoder_packet_release(&out);
		uint8_t *a, *b, *c;
		size_t as, bs, cs;
		vuk_extract_hevc_headers(input.data(), input.size(), &a, &as, &b, &bs, &c, &cs);
		// Each unit goes to one output at most, so the three sizes together cannot exceed the
		// input.
		ASSERT_LE(as + bs + cs, input.size());
		bfree(a);
		bfree(b);
		bfree(c);
	}
}

} // namespace
