// The H.264 sequence parameter set reader: sizes with cropping and scaling lists, range checks on
// whole values, exp-Golomb limits and the removal of emulation prevention bytes.
#include <gtest/gtest.h>

#include "sps-fields.hpp"
#include "velk/import/h264-sps.hpp"

using namespace velk;
using velk_test::BitWriter;
using velk_test::SpsFields;

namespace {

// The fields go straight to the reader: sps_rbsp gives the set without its NAL header byte and
// without emulation prevention bytes, the form h264_parse_sps takes.
H264Result<H264Sps> parse(const SpsFields &fields)
{
	return h264_parse_sps(velk_test::sps_rbsp(fields));
}

TEST(H264Sps, ReadsABaselineSetWithoutChromaFields)
{
	SpsFields fields;
	fields.constraints = 0xC0;
	// Four crop units of two rows each (4:2:0, frame pictures) take 8 rows off the default 68
	// macroblock rows: 1088 - 8 = 1080.
	fields.crop = {0, 0, 0, 4};
	auto sps = parse(fields);
	ASSERT_TRUE(sps) << sps.error().message();
	EXPECT_EQ(sps->profile_idc, 66);
	EXPECT_TRUE(sps->constraint_set0_flag);
	EXPECT_TRUE(sps->constraint_set1_flag);
	EXPECT_FALSE(sps->constraint_set2_flag);
	EXPECT_EQ(sps->level_idc, 31);
	// Profile 66 carries no chroma field in its bits, so the reader has to fill in 1 (4:2:0) by
	// itself.
	EXPECT_EQ(sps->chroma_format_idc, 1);
	EXPECT_EQ(sps->width, 1920u);
	EXPECT_EQ(sps->height, 1080u);
}

TEST(H264Sps, WorksOutTheSizeFromMacroblocksAndCropUnits)
{
	// Crop offsets go left, right, top, bottom, in units that depend on chroma and interlacing. A
	// 4:2:2 unit is 2 columns by 1 row, so {1, 2, 3, 0} takes (1 + 2) * 2 = 6 columns and 3 rows.
	// Without frame_mbs_only the coded height doubles to 2176 and so does the vertical unit: at
	// 4:4:4, 4 units of 2 rows take 8.
	struct Case {
		uint8_t profile;
		uint64_t chroma;
		bool frame_mbs_only;
		std::array<uint64_t, 4> crop;
		uint32_t width, height;
	} cases[] = {
		{66, 1, true, {0, 0, 0, 0}, 1920, 1088},
		{66, 1, false, {0, 0, 0, 2}, 1920, 2176 - 8}, // interlaced 4:2:0: 4 lines per unit
		{100, 0, true, {1, 1, 1, 1}, 1918, 1086},
		{100, 2, true, {1, 2, 3, 0}, 1920 - 6, 1088 - 3},
		{100, 3, true, {4, 0, 0, 8}, 1916, 1080},
		{100, 3, false, {0, 0, 0, 4}, 1920, 2176 - 8},
	};
	for (const Case &c : cases) {
		SpsFields fields;
		fields.profile = c.profile;
		fields.chroma_format = c.chroma;
		fields.frame_mbs_only = c.frame_mbs_only;
		fields.crop = c.crop;
		auto sps = parse(fields);
		ASSERT_TRUE(sps) << sps.error().message();
		EXPECT_EQ(sps->width, c.width) << int(c.profile) << " chroma " << c.chroma;
		EXPECT_EQ(sps->height, c.height) << int(c.profile) << " chroma " << c.chroma;
		EXPECT_EQ(sps->frame_mbs_only_flag, c.frame_mbs_only);
	}
}

TEST(H264Sps, SkipsAnEightByEightScalingListAndStillFindsTheSize)
{
	SpsFields fields;
	fields.profile = 100;
	// The list comes before the size fields in the bits, so skipping one bit too many or too few
	// would spoil the size, which is (79 + 1) * 16 = 1280 by (44 + 1) * 16 = 720.
	fields.scaling_8x8 = true;
	fields.width_mbs_minus1 = 79;
	fields.height_units_minus1 = 44;
	auto sps = parse(fields);
	ASSERT_TRUE(sps) << sps.error().message();
	EXPECT_TRUE(sps->seq_scaling_matrix_present_flag);
	EXPECT_EQ(sps->width, 1280u);
	EXPECT_EQ(sps->height, 720u);
}

TEST(H264Sps, RefusesOutOfRangeValuesWithTheirTexts)
{
	// Applied to a default, valid set, so the message can only come from what the setter changed.
	// A plain function pointer takes lambdas without captures only.
	struct Case {
		void (*set)(SpsFields &);
		const char *message;
	} cases[] = {
		{[](SpsFields &f) { f.id = 32; }, "Malformed SPS: Invalid SPS ID"},
		{[](SpsFields &f) { f.profile = 100, f.chroma_format = 4; }, "Malformed SPS: Invalid chroma format"},
		{[](SpsFields &f) { f.log2_max_frame_num = 13; }, "Malformed SPS: Invalid log2_max_frame_num"},
		{[](SpsFields &f) { f.poc_type = 3; }, "Malformed SPS: Invalid pic_order_cnt_type"},
		{[](SpsFields &f) { f.poc_lsb = 13; }, "Malformed SPS: Invalid log2_max_pic_order_cnt_lsb"},
		// Values whose low byte alone would pass the check.
		{[](SpsFields &f) { f.profile = 100, f.chroma_format = 257; }, "Malformed SPS: Invalid chroma format"},
		{[](SpsFields &f) { f.log2_max_frame_num = 256; }, "Malformed SPS: Invalid log2_max_frame_num"},
		{[](SpsFields &f) { f.poc_type = 256; }, "Malformed SPS: Invalid pic_order_cnt_type"},
		{[](SpsFields &f) { f.poc_lsb = 258; }, "Malformed SPS: Invalid log2_max_pic_order_cnt_lsb"},
		// A crop that would leave no picture, or wrap around to a huge one.
		{[](SpsFields &f) {
			 // 960 units of 2 columns are 1920, the whole width, so no column would be left.
			 f.crop = {960, 0, 0, 0};
		 },
		 "Malformed SPS: Invalid frame cropping"},
		{[](SpsFields &f) {
			 // 1000 units of 2 rows are 2000, more than the 1088 coded rows.
			 f.crop = {0, 0, 0, 1000};
		 },
		 "Malformed SPS: Invalid frame cropping"},
		{[](SpsFields &f) {
			 // Doubled in 32 bits this becomes 0xFFFFFFFC, the same as -4, and a wrapped
			 // subtraction would give a width of 1924 instead of an error.
			 f.crop = {0, 0xFFFFFFFEull, 0, 0};
		 },
		 "Malformed SPS: Invalid frame cropping"},
		{[](SpsFields &f) { f.width_mbs_minus1 = 0xFFFFFFFEull; }, "Malformed SPS: Invalid picture size"},
	};
	for (const Case &c : cases) {
		SpsFields fields;
		c.set(fields);
		auto sps = parse(fields);
		ASSERT_FALSE(sps) << c.message;
		EXPECT_EQ(sps.error().message(), c.message);
	}
}

TEST(H264Sps, FailsAtTheEndOfTheBits)
{
	auto rbsp = velk_test::sps_rbsp(SpsFields{});
	// Three bytes hold the profile, constraints and level, so that cut ends right before the SPS
	// ID. Running out there must be told apart from a bad exp-Golomb code.
	for (size_t length : {0, 1, 3}) {
		auto sps = h264_parse_sps(std::span(rbsp).first(length));
		ASSERT_FALSE(sps) << length;
		EXPECT_EQ(sps.error().kind, H264ParseError::Kind::UnexpectedEof);
		EXPECT_EQ(sps.error().message(), "Unexpected end of file");
	}
	// Every cut of a valid set fails cleanly; trailing bytes after the VUI flag are ignored.
	for (size_t length = 0; length + 1 < rbsp.size(); length++)
		EXPECT_FALSE(h264_parse_sps(std::span(rbsp).first(length))) << length;
	rbsp.insert(rbsp.end(), {0xFF, 0x00, 0x12});
	EXPECT_TRUE(h264_parse_sps(rbsp));
}

TEST(H264Sps, ReadsExpGolombCodesUpToThirtyOneLeadingZeros)
{
	// 0xFFFFFFFE plus one fills 32 bits, so its code has 31 leading zeros, the most allowed.
	// Signed values are folded into unsigned ones: -5 is coded as 10 and 7 as 13.
	auto bytes = BitWriter().ue(0).ue(1).ue(2).ue(0xFFFFFFFEull).se(-5).se(7).se(0).bytes();
	BitReader reader(bytes);
	EXPECT_EQ(*reader.read_ue(), 0u);
	EXPECT_EQ(*reader.read_ue(), 1u);
	EXPECT_EQ(*reader.read_ue(), 2u);
	EXPECT_EQ(*reader.read_ue(), 0xFFFFFFFEu);
	EXPECT_EQ(*reader.read_se(), -5);
	EXPECT_EQ(*reader.read_se(), 7);
	EXPECT_EQ(*reader.read_se(), 0);

	// With 40 zero bits the limit on leading zeros is passed before the data runs out, so the
	// error is a bad code and not the end of the file.
	std::vector<uint8_t> zeros(5, 0);
	BitReader bad(zeros);
	auto code = bad.read_ue();
	ASSERT_FALSE(code);
	EXPECT_EQ(code.error().message(), "Bitstream error: Invalid exp-golomb code");

	// The refused read of 33 bits must take nothing: all 40 bits are then left for the reads of 0
	// and 32, and the 9 asked for last exceed the remaining 8.
	BitReader wide(zeros);
	EXPECT_EQ(wide.read_bits(33).error().message(), "Bitstream error: Cannot read more than 32 bits");
	EXPECT_EQ(*wide.read_bits(0), 0u);
	EXPECT_EQ(*wide.read_bits(32), 0u);
	EXPECT_EQ(wide.read_bits(9).error().kind, H264ParseError::Kind::UnexpectedEof);
}

TEST(H264Sps, DropsEmulationPreventionBytes)
{
	using Bytes = std::vector<uint8_t>;
	EXPECT_EQ(h264_unescape_rbsp(Bytes{}), Bytes{});
	EXPECT_EQ(h264_unescape_rbsp(Bytes{0x00, 0x00, 0x03, 0x01}), (Bytes{0x00, 0x00, 0x01}));
	EXPECT_EQ(h264_unescape_rbsp(Bytes{0x00, 0x00, 0x03}), (Bytes{0x00, 0x00}));
	EXPECT_EQ(h264_unescape_rbsp(Bytes{0x00, 0x00}), (Bytes{0x00, 0x00}));
	// The first 03 follows a single zero and stays. The other two each follow two zeros and go,
	// the last one even with nothing behind it.
	EXPECT_EQ(h264_unescape_rbsp(Bytes{0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03}),
		  (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x00}));

	// A set whose fields need escaping reads the same once unescaped.
	SpsFields fields;
	fields.level = 0;
	fields.constraints = 0;
	fields.profile = 66;
	auto nal = velk_test::sps_nal(fields);
	// The NAL header byte is cut off first because sps_rbsp does not include it.
	auto rbsp = h264_unescape_rbsp(std::span(nal).subspan(1));
	EXPECT_EQ(rbsp, velk_test::sps_rbsp(fields));
	EXPECT_TRUE(h264_parse_sps(rbsp));
}

TEST(H264Sps, SurvivesArbitraryBytes)
{
	// The fixed seed makes a failing round repeatable. Lengths run from 0 to 39, and the results
	// are dropped since only a crash or hang counts.
	uint32_t state = 12345;
	for (int round = 0; round < 2000; round++) {
		std::vector<uint8_t> bytes(round % 40);
		for (uint8_t &byte : bytes) {
			state = state * 1103515245 + 12345;
			byte = uint8_t(state >> 16);
		}
		(void)h264_parse_sps(bytes);
	}
}

} // namespace
