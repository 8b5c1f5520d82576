/*
 * Checks AV1 keyframe detection, the split of a temporal unit and the metadata wrapper on
 * hand-built OBUs. joined() strings the constants below into streams, so results are compared as
 * whole byte strings. The last test feeds random buffers, where memory bounds and the packet size
 * are what counts.
 */
#include "libvuk/vuk-av1.h"
#include "libvuk/util/bmem.h"
#include "libvuk/bitstream-fuzz.hpp"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<uint8_t>;

// An OBU header byte has the type in bits 3 to 6 and the size-field flag in bit 1: 0x12 is type 2
// with a size, here 0.
const bytes temporal_delimiter = {0x12, 0x00};
const bytes sequence_header = {0x0A, 0x03, 0x00, 0x00, 0x0C};
// In the payload byte 0x10 the frame type bits (5 and 6) are 0, a key frame; 0x30 makes them 1, an
// inter frame.
const bytes key_frame = {0x32, 0x02, 0x10, 0x00};

bytes joined(std::initializer_list<bytes> parts)
{
	bytes out;
	for (const bytes &part : parts)
		out.insert(out.end(), part.begin(), part.end());
	return out;
}

TEST(Av1Keyframe, TheFirstFrameDecides)
{
	const struct {
		bytes data;
		bool keyframe;
	} cases[] = {
		{joined({temporal_delimiter, sequence_header, key_frame}), true},
		{joined({temporal_delimiter, {0x32, 0x02, 0x30, 0x00}}), false}, // inter frame
		{joined({temporal_delimiter, {0x1A, 0x01, 0x80}}), false},       // shows an existing frame
		{joined({{0x1A, 0x00}, key_frame}), true},                       // an empty frame header is passed
		{joined({{0x30, 0x10}}), true},                                  // no size field: runs to the end
		{joined({{0x36, 0x00, 0x01, 0x10}}), true},                      // with the extension byte
		{joined({temporal_delimiter, sequence_header}), false},
		{{0x32, 0x05, 0x10}, false}, // the declared size runs past the buffer
	};
	for (const auto &c : cases)
		EXPECT_EQ(vuk_av1_keyframe(c.data.data(), c.data.size()), c.keyframe) << c.data.size() << " bytes";
}

TEST(Av1Headers, SplitATemporalUnit)
{
	const bytes unit = joined({temporal_delimiter, sequence_header, key_frame});
	uint8_t *packet, *header;
	size_t packet_size, header_size;
	// The packet keeps the sequence header as well; the header output is a second buffer with its
	// own bfree.
	vuk_extract_av1_headers(unit.data(), unit.size(), &packet, &packet_size, &header, &header_size);
	EXPECT_EQ(bytes(packet, packet + packet_size), unit);
	EXPECT_EQ(bytes(header, header + header_size), sequence_header);
	bfree(packet);
	bfree(header);
}

TEST(Av1Metadata, WrapsAPayloadInAMetadataObu)
{
	for (size_t size : {size_t{10}, size_t{200}}) {
		bytes payload(size);
		for (size_t i = 0; i < size; i++)
			payload[i] = static_cast<uint8_t>(i);
		uint8_t *out = nullptr;
		size_t out_size = 0;
		uint8_t *result = metadata_obu_itu_t35(payload.data(), payload.size(), &out, &out_size);
		EXPECT_EQ(result, out);
		// The size counts the type byte 0x04, the payload and the closing 0x80: 10 + 2 fits one
		// byte, 200 + 2 = 202 takes two LEB128 bytes, 0xCA 0x01.
		const bytes head = size == 10 ? bytes{0x2A, 0x0C, 0x04} : bytes{0x2A, 0xCA, 0x01, 0x04};
		EXPECT_EQ(bytes(out, out + out_size), joined({head, payload, {0x80}}));
		bfree(out);
	}
}

TEST(Av1Parsers, StayInsideTruncatedAndRandomInput)
{
	for (const bytes &input : vuk_test::fuzz_buffers(17, 4000)) {
		vuk_av1_keyframe(input.data(), input.size());
		uint8_t *packet, *header;
		size_t packet_size, header_size;
		vuk_extract_av1_headers(input.data(), input.size(), &packet, &packet_size, &header, &header_size);
		ASSERT_LE(packet_size, input.size());
		bfree(packet);
		bfree(header);
	}
}

} // namespace
