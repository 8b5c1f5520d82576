/*
 * Checks the H.264 helpers: keyframe detection, conversion of start codes to length prefixes, the
 * split into headers, SEI and the rest, and the decoder configuration record. Tests build a stream
 * from bare units with annex_b(), run a parser and compare whole buffers, which taken() copies and
 * frees. The last test repeats the calls on random and cut-off input, where only bounds and sizes
 * are checked.
 */
#include "libvuk/vuk-avc.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/util/bmem.h"
#include "libvuk/bitstream-fuzz.hpp"

#include <gtest/gtest.h>

namespace {

using bytes = std::vector<uint8_t>;

// Units after four-byte start codes.
bytes annex_b(const std::vector<bytes> &units)
{
	bytes out;
	for (const bytes &unit : units) {
		out.insert(out.end(), {0, 0, 0, 1});
		out.insert(out.end(), unit.begin(), unit.end());
	}
	return out;
}

// Takes ownership: the buffer is freed here, so the caller must not touch the pointer again.
bytes taken(uint8_t *data, size_t size)
{
	bytes out(data, data + size);
	bfree(data);
	return out;
}

// The low five bits of a unit's first byte are its type and the two bits above them nal_ref_idc:
// 0x67 is type 7 with 3. The next three bytes are profile, compatibility flags and level, which
// the configuration record repeats.
const bytes sps = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40}; // High, 4:2:0, 8 bits
const bytes pps = {0x68, 0xEE, 0x3C, 0x80};
const bytes sei = {0x06, 0x05, 0x01, 0x80};
const bytes idr = {0x65, 0x88, 0x84};
const bytes non_idr = {0x41, 0x9A, 0x02};

TEST(AvcKeyframe, TheFirstSliceDecides)
{
	const struct {
		std::vector<bytes> units;
		bool keyframe;
	} cases[] = {
		{{sps, pps, sei, idr}, true},
		{{sei, non_idr}, false},
		{{sps, pps}, false},
		{{non_idr, idr}, false},
		{{}, false},
	};
	// Only the first slice counts, so a non-IDR slice followed by an IDR one is no keyframe, and
	// neither is a stream with no slice.
	for (const auto &c : cases) {
		const bytes stream = annex_b(c.units);
		EXPECT_EQ(vuk_avc_keyframe(stream.data(), stream.size()), c.keyframe) << stream.size() << " bytes";
	}
}

TEST(AvcPacket, BecomesLengthPrefixedWithItsHighestPriority)
{
	bytes first(10, 0x21), second(20, 0x61);
	first[0] = 0x21;  // nal_ref_idc 1, non-IDR slice
	second[0] = 0x65; // nal_ref_idc 3, IDR slice
	bytes stream = annex_b({first, second});
	vuk_encoder_packet src = {};
	src.data = stream.data();
	src.size = stream.size();
	src.pts = 42;
	EXPECT_EQ(vuk_parse_avc_packet_priority(&src), 3);
	vuk_encoder_packet out = {};
	vuk_parse_avc_packet(&out, &src);
	bytes expected = {0, 0, 0, 10};
	expected.insert(expected.end(), first.begin(), first.end());
	expected.insert(expected.end(), {0, 0, 0, 20});
	expected.insert(expected.end(), second.begin(), second.end());
	// Each four-byte start code gives way to a four-byte big-endian length: 4 + 10 + 4 + 20 = 38.
	ASSERT_EQ(out.size, 38u);
	EXPECT_EQ(bytes(out.data, out.data + out.size), expected);
	EXPECT_EQ(out.pts, 42);
	EXPECT_TRUE(out.keyframe);
	// The packet gets the highest nal_ref_idc of its units, max(1, 3) = 3, not that of the first.
	EXPECT_EQ(out.priority, 3);
	EXPECT_EQ(out.drop_priority, 3);
	vuk_encoder_packet_release(&out);
}

TEST(AvcHeaders, SplitParameterSetsSeiAndTheRest)
{
	const bytes aud = {0x09, 0xF0};
	const bytes stream = annex_b({aud, sps, pps, sei, idr});
	uint8_t *packet, *header, *sei_data;
	size_t packet_size, header_size, sei_size;
	vuk_extract_avc_headers(stream.data(), stream.size(), &packet, &packet_size, &header, &header_size, &sei_data,
				&sei_size);
	EXPECT_EQ(taken(packet, packet_size), annex_b({aud, idr}));
	EXPECT_EQ(taken(header, header_size), annex_b({sps, pps}));
	EXPECT_EQ(taken(sei_data, sei_size), annex_b({sei}));

	// With no parameter sets or SEI, those outputs are null and there is nothing to free.
	const bytes slices = annex_b({idr});
	vuk_extract_avc_headers(slices.data(), slices.size(), &packet, &packet_size, &header, &header_size, &sei_data,
				&sei_size);
	EXPECT_EQ(taken(packet, packet_size), slices);
	EXPECT_EQ(header, nullptr);
	EXPECT_EQ(header_size, 0u);
	EXPECT_EQ(sei_data, nullptr);
}

TEST(AvcHeader, BuildsTheDecoderConfigurationRecord)
{
	const bytes stream = annex_b({sps, pps, idr});
	uint8_t *record = nullptr;
	const size_t size = vuk_parse_avc_header(&record, stream.data(), stream.size());
	// Version 1, then profile, compatibility and level from the SPS. The low bits of 0xFF hold the
	// length size minus one (3, so four bytes), those of 0xE1 the count of one SPS, and 0x0007 is
	// its length.
	bytes expected = {0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x07};
	expected.insert(expected.end(), sps.begin(), sps.end());
	expected.insert(expected.end(), {0x01, 0x00, 0x04});
	expected.insert(expected.end(), pps.begin(), pps.end());
	// High profile adds four bytes: chroma format 1 in the low bits of 0xFD, luma and chroma depth
	// minus 8 (both 0) in the two 0xF8, and no SPS extensions.
	expected.insert(expected.end(), {0xFD, 0xF8, 0xF8, 0x00});
	EXPECT_EQ(taken(record, size), expected);
}

TEST(AvcHeader, RefusesOrCopiesWhatIsNotAStreamWithParameterSets)
{
	uint8_t *record = nullptr;
	// The record needs SPS bytes 1 to 3, and this SPS ends after byte 2.
	const bytes short_sps = annex_b({{0x67, 0x42, 0x00}, pps});
	EXPECT_EQ(vuk_parse_avc_header(&record, short_sps.data(), short_sps.size()), 0u);
	const bytes no_pps = annex_b({sps, idr});
	EXPECT_EQ(vuk_parse_avc_header(&record, no_pps.data(), no_pps.size()), 0u);
	const bytes tiny = {0, 0, 0, 1, 0x67, 0x42};
	EXPECT_EQ(vuk_parse_avc_header(&record, tiny.data(), tiny.size()), 0u);
	// A unit too long for the record's 16-bit length field.
	bytes long_sps = sps;
	// 70000 exceeds 65535, the largest length that 16 bits can hold.
	long_sps.resize(70000, 0x5A);
	const bytes oversized = annex_b({long_sps, pps});
	EXPECT_EQ(vuk_parse_avc_header(&record, oversized.data(), oversized.size()), 0u);
	// Without a start code the data counts as a finished record and comes back as a copy, which
	// taken() can free apart from the input.
	const bytes existing = {0x01, 0x42, 0x00, 0x1E, 0xFF, 0xE1, 0x00};
	const size_t size = vuk_parse_avc_header(&record, existing.data(), existing.size());
	EXPECT_EQ(taken(record, size), existing);
}

TEST(AvcParsers, StayInsideTruncatedAndRandomInput)
{
	for (const bytes &input : vuk_test::fuzz_buffers(11, 4000)) {
		vuk_avc_keyframe(input.data(), input.size());
		vuk_encoder_packet src = {};
		src.data = const_cast<uint8_t *>(input.data());
		src.size = input.size();
		vuk_parse_avc_packet_priority(&src);
		vuk_encoder_packet out = {};
		vuk_parse_avc_packet(&out, &src);
		// A three-byte start code grows by one byte when it turns into a length, so the output may
		// exceed the input. The bound leaves ample room: 10 bytes in allow 10 + 8 + 4 = 22 out.
		ASSERT_LE(out.size, input.size() + input.size() / 4 * 4 + 4);
		vuk_encoder_packet_release(&out);
		uint8_t *a, *b, *c;
		size_t as, bs, cs;
		vuk_extract_avc_headers(input.data(), input.size(), &a, &as, &b, &bs, &c, &cs);
		ASSERT_EQ(as + bs + cs <= input.size(), true);
		bfree(a);
		bfree(b);
		bfree(c);
		uint8_t *record = nullptr;
		if (vuk_parse_avc_header(&record, input.data(), input.size()))
			bfree(record);
	}
	// Every cut of a real stream as well.
	const bytes stream = annex_b({sps, pps, sei, idr});
	for (size_t size = 0; size <= stream.size(); size++) {
		// The cut is a vector of its own, so a read past it leaves the allocation instead of
		// landing in the rest of the stream.
		bytes cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(size));
		uint8_t *record = nullptr;
		if (vuk_parse_avc_header(&record, cut.data(), cut.size()))
			bfree(record);
		vuk_avc_keyframe(cut.data(), cut.size());
	}
}

} // namespace
