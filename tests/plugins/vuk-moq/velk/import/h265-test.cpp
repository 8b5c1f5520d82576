// The H.265 importer and its parameter-set reader: access-unit boundaries, keyframes, the
// rendition's codec record, size, aspect ratio and frame rate, restarts, and hostile sets.
#include <gtest/gtest.h>

#include "bit-writer.hpp"
#include "importer-harness.hpp"
#include "velk/import/h265.hpp"

using namespace velk;
using velk_test::BitWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// The inputs of hevc_sps. The defaults describe 1920 by 1088 with four units of two rows cropped
// at the bottom, so 1080 rows are shown.
struct HevcFields {
	uint8_t level = 93;
	// The bits are written from the highest down, flag 0 first, so flags 1 and 2 are bits 30 and
	// 29.
	uint32_t compatibility = 0x60000000; // flags 1 and 2
	bool tier = false;
	unsigned sub_layers_minus1 = 0;
	uint64_t chroma = 1;
	uint64_t width = 1920, height = 1088;
	std::array<uint64_t, 4> window{0, 0, 0, 4};
	bool scaling_lists = false;
	bool predicted_ref_set = false;
	bool vui = false;
	// 0 leaves the aspect ratio out of the VUI, and 255 adds sar_w and sar_h. Other values are
	// written alone.
	uint8_t aspect_idc = 0;
	uint16_t sar_w = 0, sar_h = 0;
	std::optional<std::pair<uint32_t, uint32_t>> timing; // units in tick, time scale
};

// Puts a 03 between two zeros and a byte of 3 or less, so that no start code can appear inside a
// unit: 00 00 01 becomes 00 00 03 01. The count starts again after each inserted byte, so five
// zeros come out as 00 00 03 00 00 03 00.
Bytes escape(const Bytes &rbsp)
{
	Bytes out;
	int zeros = 0;
	for (uint8_t byte : rbsp) {
		if (zeros >= 2 && byte <= 3) {
			out.push_back(3);
			zeros = 0;
		}
		out.push_back(byte);
		zeros = byte == 0 ? zeros + 1 : 0;
	}
	return out;
}

// Writes the fields in the order of the H.265 SPS syntax. Nothing in the bits marks where a field
// begins, so a write added, dropped or moved here shifts everything after it for the reader.
Bytes hevc_sps(const HevcFields &f)
{
	BitWriter w;
	w.u(4, 0).u(3, f.sub_layers_minus1).bit(true);
	// The four flags 1, 0, 0, 1 and the 44 zero bits make up the six constraint bytes, 0x90 and
	// five zeros, which the codec record test expects.
	w.u(2, 0)
		.bit(f.tier)
		.u(5, 1)
		.u(32, f.compatibility)
		.bit(true)
		.bit(false)
		.bit(false)
		.bit(true)
		.u(44, 0)
		.u(8, f.level);
	for (unsigned i = 0; i < f.sub_layers_minus1; i++)
		w.bit(true).bit(true);
	// With sub-layers present, the flag pairs are filled up to eight: for two sub-layers, 2 pairs
	// and 2 * 6 = 12 zero bits.
	if (f.sub_layers_minus1 > 0)
		w.u(2 * (8 - f.sub_layers_minus1), 0);
	// Each sub-layer has 88 bits of profile data, then its level in 8.
	for (unsigned i = 0; i < f.sub_layers_minus1; i++)
		w.u(44, 0).u(44, 0).u(8, 60);
	w.ue(0).ue(f.chroma);
	// Only 4:4:4 carries the separate colour plane flag.
	if (f.chroma == 3)
		w.bit(false);
	// The last bit announces the cropping window, so the four offsets must follow even when they
	// are all zero.
	w.ue(f.width).ue(f.height).bit(true);
	for (uint64_t offset : f.window)
		w.ue(offset);
	w.ue(0).ue(0).ue(4).bit(true);
	// One round more than sub_layers_minus1, because the flag just written promises three values
	// for each sub-layer.
	for (unsigned i = 0; i <= f.sub_layers_minus1; i++)
		w.ue(4).ue(2).ue(0);
	w.ue(0).ue(3).ue(0).ue(3).ue(2).ue(2);
	w.bit(f.scaling_lists);
	if (f.scaling_lists) {
		w.bit(true);
		for (unsigned size = 0; size < 4; size++)
			for (unsigned matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
				// The first matrix of each size spells out its coefficients; the others refer to a
				// list with delta 0. The reader thus meets both forms at each size. Size 3 steps
				// by three and so has two matrices, not six.
				bool explicit_list = matrix == 0;
				w.bit(explicit_list);
				if (!explicit_list) {
					w.ue(0);
					continue;
				}
				// Sizes 2 and 3 carry a separate DC value ahead of their coefficients.
				if (size > 1)
					w.se(8);
				for (int i = 0; i < (size == 0 ? 16 : 64); i++)
					w.se(i % 3 - 1);
			}
	}
	w.bit(false).bit(true).bit(false);
	w.ue(f.predicted_ref_set ? 2 : 1);
	w.ue(2).ue(1).ue(0).bit(true).ue(1).bit(true).ue(0).bit(false); // -1, -3 and +1
	if (f.predicted_ref_set) {
		w.bit(true).bit(true).ue(0); // delta_rps = -1
		// The set predicted from has three entries, and the syntax wants one more flag than that,
		// so four. Entry 1 clears its first flag and must then add a second one; the others write
		// zero bits there.
		for (int j = 0; j < 4; j++)
			w.bit(j != 1).u(j == 1 ? 1 : 0, 1);
	}
	w.bit(false).bit(true).bit(true).bit(f.vui);
	if (f.vui) {
		// The ratio comes first in the VUI and the timing near its end, so reading the frame rate
		// right depends on all the optional parts between them.
		w.bit(f.aspect_idc != 0);
		if (f.aspect_idc) {
			w.u(8, f.aspect_idc);
			if (f.aspect_idc == 255)
				w.u(16, f.sar_w).u(16, f.sar_h);
		}
		w.bit(false).bit(true).u(4, 5).bit(true).u(24, 0x010101).bit(false).u(3, 0).bit(false);
		w.bit(f.timing.has_value());
		if (f.timing)
			w.u(32, f.timing->first).u(32, f.timing->second).bit(false).bit(false);
		w.bit(false);
	}
	Bytes nal{0x42, 0x01};
	// Escaping covers only what follows the two header bytes.
	Bytes body = escape(w.finish());
	nal.insert(nal.end(), body.begin(), body.end());
	return nal;
}

// The type sits in bits 1 to 6 of the first byte: 0x40 is 32 (VPS), 0x26 is 19 (IDR), 0x2A is 21
// (CRA), 0x10 is 8 (RASL).
const Bytes vps{0x40, 0x01, 0x0C, 0x01};
const Bytes hevc_pps{0x44, 0x01, 0xC1, 0x72};
const Bytes prefix_sei{0x4E, 0x01, 0x05, 0x80};
const Bytes suffix_sei{0x50, 0x01, 0x05, 0x80};
// The top bit of the third byte marks the first slice segment of a picture. It is set in 0xAF and
// clear in the 0x20 of the next slice.
const Bytes hevc_idr{0x26, 0x01, 0xAF, 0x10};
const Bytes idr_next_slice{0x26, 0x01, 0x20, 0x10};
const Bytes cra{0x2A, 0x01, 0xAF, 0x22};
const Bytes trail{0x02, 0x01, 0xD0, 0x11};
const Bytes rasl{0x10, 0x01, 0xE0, 0x33};

using velk_test::annexb;

struct H265Importer : velk_test::ImporterHarness {
	Hev1 importer{broadcast};
	Bytes sps = hevc_sps(HevcFields{});
};

TEST(H265Sps, ReadsTheCodecRecordAndTheCroppedSize)
{
	auto sps = h265_parse_sps(hevc_sps(HevcFields{}));
	ASSERT_TRUE(sps) << sps.error().message();
	auto config = h265_video_config(*sps);
	ASSERT_TRUE(config) << config.error().message();
	EXPECT_EQ(config->coded_width, 1920u);
	EXPECT_EQ(config->coded_height, 1080u);
	const H265 &codec = std::get<H265>(config->codec.value);
	EXPECT_TRUE(codec.in_band);
	EXPECT_EQ(codec.profile_idc, 1);
	// The written 0x60000000 with its bit order reversed: flags 1 and 2 become bits 1 and 2, which
	// is 6.
	EXPECT_EQ(codec.profile_compatibility_flags, 6u);
	EXPECT_EQ(codec.level_idc, 93);
	EXPECT_EQ(codec.constraint_flags, (std::array<uint8_t, 6>{0x90, 0, 0, 0, 0, 0}));
	// Profile 1, compatibility 6 in hex, main tier (L) with level 93, then the constraint bytes
	// without their trailing zeros.
	EXPECT_EQ(config->codec.to_string(), "hev1.1.6.L93.90");
	EXPECT_FALSE(config->display_ratio_width);
	EXPECT_FALSE(config->framerate);
}

TEST(H265Sps, ReadsThroughSubLayersScalingListsAndPredictedReferenceSets)
{
	HevcFields fields;
	// Each optional part lies ahead of something checked below: the sub-layers before the size,
	// the lists and reference sets before the VUI. A single miscounted bit would show up there.
	fields.sub_layers_minus1 = 2;
	fields.scaling_lists = true;
	fields.predicted_ref_set = true;
	fields.chroma = 2;
	fields.window = {1, 1, 2, 0};
	fields.vui = true;
	fields.aspect_idc = 14;
	fields.timing = std::pair{1001u, 60000u};
	auto sps = h265_parse_sps(hevc_sps(fields));
	ASSERT_TRUE(sps) << sps.error().message();
	auto config = h265_video_config(*sps);
	ASSERT_TRUE(config);
	// 4:2:2 crops in units of 2 columns and 1 row: 1920 - (1 + 1) * 2 = 1916 and 1088 - 2 = 1086.
	EXPECT_EQ(config->coded_width, 1916u);
	EXPECT_EQ(config->coded_height, 1086u);
	EXPECT_EQ(config->display_ratio_width, 4u);
	EXPECT_EQ(config->display_ratio_height, 3u);
	ASSERT_TRUE(config->framerate);
	EXPECT_DOUBLE_EQ(*config->framerate, 60000.0 / 1001.0);
}

TEST(H265Sps, TakesTheAspectRatioFromTheTableOrTheExplicitValues)
{
	struct Case {
		uint8_t idc;
		std::optional<uint32_t> width, height;
	} cases[] = {{1, 1, 1}, {2, 12, 11}, {13, 160, 99}, {16, 2, 1}, {17, {}, {}}, {255, 7, 5}};
	for (const Case &c : cases) {
		HevcFields fields;
		fields.vui = true;
		fields.aspect_idc = c.idc;
		fields.sar_w = 7;
		fields.sar_h = 5;
		fields.timing = std::pair{0u, 25u}; // a tick of 0 gives no rate
		auto sps = h265_parse_sps(hevc_sps(fields));
		ASSERT_TRUE(sps) << int(c.idc);
		auto config = h265_video_config(*sps);
		EXPECT_EQ(config->display_ratio_width, c.width) << int(c.idc);
		EXPECT_EQ(config->display_ratio_height, c.height) << int(c.idc);
		EXPECT_FALSE(config->framerate);
	}
}

TEST(H265Sps, RefusesCutAndHostileSetsWithoutCrashing)
{
	Bytes whole = hevc_sps(HevcFields{});
	for (size_t length = 0; length + 2 < whole.size(); length++)
		EXPECT_FALSE(h265_parse_sps(std::span(whole).first(length))) << length;

	// 960 units of 2 columns crop away the full 1920. Unlike the H.264 reader, this one accepts
	// such a set, and the refusal comes from h265_video_config.
	HevcFields wide;
	wide.window = {960, 0, 0, 0};
	auto sps = h265_parse_sps(hevc_sps(wide));
	ASSERT_TRUE(sps);
	EXPECT_EQ(h265_video_config(*sps).error().message(), "failed to parse SPS NAL unit");

	uint32_t state = 7;
	for (int round = 0; round < 3000; round++) {
		// A valid SPS header in front lets the random bytes reach the field reader.
		Bytes bytes{0x42, 0x01};
		for (int i = 0; i < round % 64; i++) {
			state = state * 1103515245 + 12345;
			bytes.push_back(uint8_t(state >> 16));
		}
		(void)h265_parse_sps(bytes);
	}
}

TEST_F(H265Importer, WritesAKeyframeAccessUnitAsOneFrame)
{
	ASSERT_TRUE(importer.decode(annexb({vps, sps, hevc_pps, prefix_sei, hevc_idr, idr_next_slice}), 100));
	ASSERT_TRUE(importer.track());
	EXPECT_EQ(importer.track()->name, "video0");
	Catalog now = catalog();
	ASSERT_TRUE(now.video);
	EXPECT_EQ(now.video->priority, 2);
	EXPECT_EQ(now.video->renditions.at("video0").codec.to_string(), "hev1.1.6.L93.90");

	auto reader = subscribe("video0");
	Frame frame = read(reader);
	EXPECT_TRUE(frame.keyframe);
	EXPECT_EQ(frame.timestamp, 100u);
	EXPECT_EQ(velk_test::payload_bytes(frame), annexb({vps, sps, hevc_pps, prefix_sei, hevc_idr, idr_next_slice}));
}

TEST_F(H265Importer, EndsAnAccessUnitAtTheNextParameterSetButNotAtAVps)
{
	ASSERT_TRUE(importer.initialize(annexb({vps, sps, hevc_pps})));
	auto reader = subscribe("video0");
	// The VPS after the IDR still joins the IDR's frame; the SPS behind it starts the next one.
	// That SPS equals the one in use, so the same track goes on and one reader sees both frames.
	ASSERT_TRUE(importer.decode(annexb({hevc_idr, vps, sps, hevc_pps, trail}), 0));
	Frame first = read(reader);
	EXPECT_EQ(velk_test::payload_bytes(first), annexb({vps, sps, hevc_pps, hevc_idr, vps}));
	Frame second = read(reader);
	EXPECT_FALSE(second.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(second), annexb({sps, hevc_pps, trail}));
}

TEST_F(H265Importer, WritesAPictureAtItsSuffixSeiAndMarksOnlyRandomAccessPicturesAsKeyframes)
{
	ASSERT_TRUE(importer.initialize(annexb({vps, sps, hevc_pps})));
	auto reader = subscribe("video0");
	ASSERT_TRUE(importer.decode(annexb({cra}), 0));
	ASSERT_TRUE(read(reader).keyframe);
	// The suffix SEI closes the RASL picture but is not part of its frame: it is held and leads
	// the frame of the trailing picture.
	ASSERT_TRUE(importer.decode(annexb({rasl, suffix_sei, trail}), 10));
	Frame rasl_frame = read(reader), trail_frame = read(reader);
	EXPECT_FALSE(rasl_frame.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(rasl_frame), annexb({rasl}));
	EXPECT_FALSE(trail_frame.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(trail_frame), annexb({suffix_sei, trail}));
}

TEST_F(H265Importer, ReportsEachFaultOfTheStream)
{
	// The header alone is two bytes here, so a slice of just 02 01 is still too short. 0xA6 is the
	// IDR header 0x26 with its top bit set.
	struct Case {
		Bytes bytes;
		const char *error;
	} cases[] = {
		{annexb({{0x26}}), "NAL unit is too short"},
		{annexb({{0x02, 0x01}}), "NAL unit is too short"},
		{annexb({{0xA6, 0x01, 0x80}}), "forbidden zero bit is not zero"},
		{annexb({hevc_idr}), "expected SPS before any frames"},
		{annexb({{0x42, 0x01, 0x01}}), "failed to parse SPS NAL unit"},
		{{0, 0, 5, 1}, "invalid Annex B start code"},
	};
	for (const Case &c : cases) {
		Hev1 fresh(broadcast);
		auto result = fresh.decode(c.bytes, 0);
		ASSERT_FALSE(result) << c.error;
		EXPECT_EQ(result.error().message(), c.error);
	}
	// The reader's own error stays as the cause.
	Hev1 fresh(broadcast);
	auto unreadable = fresh.decode(annexb({{0x42, 0x01, 0x01}}), 0);
	ASSERT_FALSE(unreadable);
	// The H.265 reader reports through the H.264 reader's error type, so this is the type to ask
	// the cause for.
	const H264ParseError *cause = unreadable.error().cause_as<H264ParseError>();
	ASSERT_NE(cause, nullptr);
	EXPECT_EQ(cause->kind, H264ParseError::Kind::UnexpectedEof);
	EXPECT_EQ(unreadable.error().cause_message(), "Unexpected end of file");

	// The trailing picture ends the IDR's access unit, which cannot be written without a
	// timestamp.
	auto during_init = importer.initialize(annexb({sps, hevc_idr, trail}));
	ASSERT_FALSE(during_init);
	EXPECT_EQ(during_init.error().message(), "missing timestamp");
}

TEST_F(H265Importer, RestartsTheTrackForAnotherLevelAndKeepsItForTheSame)
{
	ASSERT_TRUE(importer.initialize(annexb({vps, sps, hevc_pps})));
	ASSERT_TRUE(importer.decode(annexb({vps, sps, hevc_pps, hevc_idr}), 0));
	EXPECT_EQ(importer.track()->name, "video0");
	HevcFields higher;
	// A change of level alone gives another codec record, so the set counts as a new one and the
	// track moves on to video1.
	higher.level = 120;
	ASSERT_TRUE(importer.decode(annexb({vps, hevc_sps(higher), hevc_pps, hevc_idr}), 100));
	EXPECT_EQ(importer.track()->name, "video1");
	Catalog now = catalog();
	EXPECT_EQ(now.video->renditions.size(), 1u);
	EXPECT_EQ(now.video->renditions.count("video1"), 1u);
	importer.end_track();
	EXPECT_FALSE(catalog().video);
}

} // namespace
