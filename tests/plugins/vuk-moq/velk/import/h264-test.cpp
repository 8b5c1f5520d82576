// The H.264 importer: Annex B splitting, access-unit boundaries, keyframes, track starts and
// restarts from parameter sets, and the errors of each step.
#include <gtest/gtest.h>

#include "importer-harness.hpp"
#include "moq-lite/log/capture.hpp"
#include "sps-fields.hpp"
#include "velk/import/aac.hpp"
#include "velk/import/annexb.hpp"
#include "velk/import/h264.hpp"
#include "velk/import/h264-sps.hpp"

using namespace velk;
using velk_test::concat;
using velk_test::SpsFields;
using Bytes = std::vector<uint8_t>;

namespace {

// The low five bits of the first byte give the NAL unit type: 8 for this PPS, 6 for SEI, 5 for IDR
// slices and 1 for other slices.
const Bytes pps{0x68, 0xCE, 0x38, 0x80};
const Bytes sei{0x06, 0x05, 0x01, 0x80};
// The slice header opens with first_mb_in_slice as an exp-Golomb code. The top bit of 0x88 is set,
// which codes 0, so this slice starts a picture.
const Bytes idr{0x65, 0x88, 0x80, 0x10};
// 0x40 begins with the bits 010, which code 1, so this slice continues the picture before it.
const Bytes idr_second_slice{0x65, 0x40, 0x11};
const Bytes picture{0x41, 0x9A, 0x02};    // first_mb_in_slice = 0
const Bytes next_slice{0x41, 0x20, 0x10}; // a later slice of the same picture

// Two sets built with different levels differ in their codec string but not in their size, which
// is enough to make the importer restart its track.
Bytes sps(uint8_t level = 31)
{
	SpsFields fields;
	fields.level = level;
	fields.crop = {0, 0, 0, 4};
	return velk_test::sps_nal(fields);
}

using velk_test::annexb;

// The payload the importer writes for these units: each behind a 4-byte start code.
Bytes payload_of(std::initializer_list<Bytes> units)
{
	return annexb(units, 4);
}

// The broadcast belongs to the base class, so it is built before the importer and destroyed after
// it. Each test gets a new fixture, which is why track names start at video0 again.
struct H264Importer : velk_test::ImporterHarness {
	Avc3 importer{broadcast};
};

TEST(AnnexB, TellsTheStartCodeAtTheFront)
{
	struct Case {
		Bytes bytes;
		// Empty without an error means the bytes could still grow into a start code, as 00 00 00
		// could. Four zeros or a wrong byte cannot, and give an error.
		std::optional<size_t> length;
		const char *error;
	} cases[] = {
		{{}, std::nullopt, nullptr},
		{{0, 0}, std::nullopt, nullptr},
		{{0, 0, 1}, 3, nullptr},
		{{0, 0, 0}, std::nullopt, nullptr},
		{{0, 0, 0, 1}, 4, nullptr},
		{{0, 0, 0, 0}, std::nullopt, "missing Annex B start code"},
		{{0, 0, 2}, std::nullopt, "invalid Annex B start code"},
		{{1, 0, 0, 1}, std::nullopt, "missing Annex B start code"},
		{{0, 1, 0, 1}, std::nullopt, "missing Annex B start code"},
	};
	for (const Case &c : cases) {
		auto code = annexb_start_code(c.bytes);
		if (c.error) {
			ASSERT_FALSE(code) << c.error;
			EXPECT_EQ(code.error().message(), c.error);
		} else {
			// This checks only that there was no error. The optional inside may be empty, and the
			// next line compares it as a whole.
			ASSERT_TRUE(code);
			EXPECT_EQ(*code, c.length) << c.bytes.size();
		}
	}
}

TEST(AnnexB, FindsTheFirstStartCodeAndItsLength)
{
	struct Case {
		Bytes bytes;
		// Offset, then length. At most one zero ahead of 00 00 01 counts as part of the code, so
		// five zeros and a 1 give offset 2 and length 4.
		std::optional<std::pair<size_t, size_t>> found;
	} cases[] = {
		{{}, std::nullopt},
		{{0, 0}, std::nullopt},
		{{0, 0, 1}, std::pair{0, 3}},
		{{0, 0, 0, 1}, std::pair{0, 4}},
		{{5, 0, 0, 1}, std::pair{1, 3}},
		{{5, 6, 0, 0, 0, 1, 9}, std::pair{2, 4}},
		{{5, 6, 7, 0, 0, 1}, std::pair{3, 3}},
		{{0, 0, 0, 0, 0, 1}, std::pair{2, 4}},
		{{1, 0, 2, 0, 0, 3, 0, 0}, std::nullopt},
		{{0, 0, 0}, std::nullopt},
		{{9, 9, 9, 9, 9, 9, 0, 0, 1}, std::pair{6, 3}},
	};
	for (const Case &c : cases) {
		auto code = annexb_find_start_code(c.bytes);
		ASSERT_EQ(code.has_value(), c.found.has_value()) << testing::PrintToString(c.bytes);
		if (code) {
			EXPECT_EQ(code->offset, c.found->first) << testing::PrintToString(c.bytes);
			EXPECT_EQ(code->length, c.found->second) << testing::PrintToString(c.bytes);
		}
	}
	// Against a plain search for 00 00 01 on every short stream of 0, 1 and 2.
	for (unsigned n = 0; n < 6561; n++) {
		// 6561 is 3 to the power of 8, so the base-3 digits of n give each stream of eight bytes
		// exactly once.
		Bytes bytes;
		for (unsigned v = n; bytes.size() < 8; v /= 3)
			bytes.push_back(uint8_t(v % 3));
		std::optional<size_t> expected;
		for (size_t i = 0; i + 2 < bytes.size() && !expected; i++)
			if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
				expected = i;
		auto code = annexb_find_start_code(bytes);
		ASSERT_EQ(code.has_value(), expected.has_value()) << testing::PrintToString(bytes);
		if (!code)
			continue;
		// Puts the 3- and 4-byte forms on common ground, the position of 00 00 01: offset 2 with
		// length 4 gives 3.
		size_t start = code->offset + code->length - 3;
		ASSERT_EQ(start, *expected) << testing::PrintToString(bytes);
		EXPECT_EQ(code->length, *expected > 0 && bytes[*expected - 1] == 0 ? 4u : 3u);
	}
}

TEST(AnnexB, SplitsAtThreeAndFourByteCodesAndKeepsTheLastUnitForTheCaller)
{
	// The first zero of the 4-byte code must not end up in the unit before it, and the lone zero
	// between C1 and C2 must not end the last unit, which runs to the end of the stream.
	Bytes stream = concat({{0, 0, 1, 0xA1, 0xA2}, {0, 0, 0, 1, 0xB1}, {0, 0, 1, 0xC1, 0, 0xC2}});
	std::vector<Bytes> units;
	auto result = annexb_for_each_nal(stream, [&](std::span<const uint8_t> unit) -> ImportResult<void> {
		// Copied, so that the units can be compared after the walk is over.
		units.emplace_back(unit.begin(), unit.end());
		return {};
	});
	ASSERT_TRUE(result);
	EXPECT_EQ(units, (std::vector<Bytes>{{0xA1, 0xA2}, {0xB1}, {0xC1, 0, 0xC2}}));
}

TEST_F(H264Importer, StartsTheTrackFromTheInitialisationAndWritesNothing)
{
	ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
	ASSERT_TRUE(importer.track());
	EXPECT_EQ(importer.track()->name, "video0");
	// No group yet means that no frame has been written.
	EXPECT_FALSE(importer.track()->producer.group);

	Catalog now = catalog();
	ASSERT_TRUE(now.video);
	EXPECT_EQ(now.video->priority, 2);
	ASSERT_EQ(now.video->renditions.count("video0"), 1u);
	const VideoConfig &config = now.video->renditions.at("video0");
	// The hex digits are the profile (0x42 = 66), the constraint byte (0) and the level (0x1f =
	// 31).
	EXPECT_EQ(config.codec.to_string(), "avc3.42001f");
	EXPECT_EQ(config.coded_width, 1920u);
	EXPECT_EQ(config.coded_height, 1080u);
	EXPECT_FALSE(config.description);

	// The parameter sets lead the first frame.
	auto reader = subscribe("video0");
	// This buffer holds only the IDR slice; the sets in front of it in the payload were kept from
	// initialize.
	ASSERT_TRUE(importer.decode(annexb({idr}), 1000));
	Frame frame = read(reader);
	EXPECT_TRUE(frame.keyframe);
	EXPECT_EQ(frame.timestamp, 1000u);
	EXPECT_EQ(velk_test::payload_bytes(frame), payload_of({sps(), pps, idr}));
}

TEST_F(H264Importer, KeepsTheCatalogBackUntilItsFirstRenditionIsKnown)
{
	// An audio track that starts first does not go out alone: the first catalog lists both.
	moq_lite::TrackConsumer catalogs =
		broadcast.producer.consume().subscribe_track(moq_lite::Track{"catalog.json", 100});
	Aac audio(broadcast);
	ASSERT_TRUE(audio.initialize(Bytes{0x12, 0x10, 0x56, 0xE5}));
	auto waiting = catalogs.next_group();
	// Polled while only the audio track has started: a group here would mean a catalog without
	// video had gone out.
	EXPECT_FALSE(waiting.poll());
	ASSERT_TRUE(importer.decode(annexb({sps(), pps, idr}), 0));
	// The lambda object holds the reference to catalogs and lives only until the end of this
	// statement. block_on therefore has to finish the task here; a task stored for later would use
	// captures that are gone.
	auto first = runtime.block_on([&]() -> moq_lite::Task<moq_lite::Result<std::optional<moq_lite::Bytes>>> {
		auto group = co_await catalogs.next_group();
		co_return co_await (*group.value()).read_frame();
	}());
	ASSERT_TRUE(first && *first);
	auto listed = Catalog::from_json((*first)->text());
	ASSERT_TRUE(listed);
	EXPECT_TRUE(listed->video && listed->video->renditions.size() == 1) << (*first)->text();
	EXPECT_TRUE(listed->audio) << (*first)->text();
}

TEST_F(H264Importer, MakesOneKeyframeOfAPictureOfSeveralSlices)
{
	// The input uses 3-byte start codes, while the expected payload has 4-byte ones, so the
	// importer must write its own codes and not copy those of the stream.
	ASSERT_TRUE(importer.decode(annexb({sps(), pps, idr, idr_second_slice}, 3), 5));
	auto reader = subscribe("video0");
	Frame frame = read(reader);
	EXPECT_TRUE(frame.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(frame), payload_of({sps(), pps, idr, idr_second_slice}));
	// Every start code is the one shared chunk; every unit a chunk of its own.
	ASSERT_EQ(frame.payload.size(), 8u);
	// Codes sit at the even positions, units at the odd ones. Chunks 0 and 6 are the codes of the
	// first and the last of the four units.
	EXPECT_TRUE(frame.payload[0].shares_storage_with(frame.payload[6]));
}

TEST_F(H264Importer, CutsPicturesAtTheirFirstSliceAndGivesEachTheBuffersTimestamp)
{
	ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
	auto reader = subscribe("video0");
	// A track has to open with a keyframe, so the IDR goes in ahead of the pictures under test.
	ASSERT_TRUE(importer.decode(annexb({idr}), 0));
	// The second picture's first slice ends the first picture, and the end of the buffer ends the
	// second. That gives two frames with the same timestamp.
	ASSERT_TRUE(importer.decode(annexb({picture, next_slice, picture}), 40));
	read(reader);
	// Declarators are initialised from left to right, so first really is the earlier frame.
	Frame first = read(reader), second = read(reader);
	EXPECT_FALSE(first.keyframe);
	EXPECT_EQ(first.timestamp, 40u);
	EXPECT_EQ(velk_test::payload_bytes(first), payload_of({picture, next_slice}));
	EXPECT_EQ(second.timestamp, 40u);
	EXPECT_EQ(velk_test::payload_bytes(second), payload_of({picture}));
}

TEST_F(H264Importer, HoldsUnitsWithoutAPictureForTheNextFrame)
{
	ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
	auto reader = subscribe("video0");
	ASSERT_TRUE(importer.decode(annexb({sei}), 10));
	ASSERT_TRUE(importer.decode({}, 20)); // nothing pending with a picture: nothing written
	EXPECT_FALSE(importer.track()->producer.group);
	ASSERT_TRUE(importer.decode(annexb({idr}), 30));
	Frame frame = read(reader);
	// The time is that of the buffer that brought the picture, not the 10 that came with the SEI.
	EXPECT_EQ(frame.timestamp, 30u);
	EXPECT_EQ(velk_test::payload_bytes(frame), payload_of({sps(), pps, sei, idr}));
}

TEST_F(H264Importer, ReportsEachFaultOfTheStream)
{
	// In the SPS with the bad ID, 0x04 0x20 starts with five zeros and then 100001, which is 33
	// and codes 32, one above the highest ID of 31. 0xE5 is the IDR header 0x65 with its top bit
	// set.
	struct Case {
		Bytes bytes;
		const char *error;
		const char *cause; // the SPS reader's own error, where it had one
	} cases[] = {
		{{0, 0, 2, 0x65}, "invalid Annex B start code", nullptr},
		{{1, 0x65, 0x88}, "missing Annex B start code", nullptr},
		{{0, 0, 0, 0, 1}, "missing Annex B start code", nullptr},
		{concat({annexb({sei}), {0, 0, 1}}), "NAL unit is too short", nullptr},
		{{0, 0, 1}, "NAL unit is too short", nullptr},
		{annexb({{0x41}}), "NAL unit is too short", nullptr},
		{annexb({{0xE5, 0x88}}), "forbidden zero bit is not zero", nullptr},
		{annexb({idr}), "expected SPS before any frames", nullptr},
		{annexb({{0x67, 0x42, 0x00, 0x1F, 0x04, 0x20}}), "failed to parse SPS NAL unit",
		 "Malformed SPS: Invalid SPS ID"},
		{annexb({{0x67, 0x42}}), "failed to parse SPS NAL unit", "Unexpected end of file"},
	};
	for (const Case &c : cases) {
		// A new importer for each case, so that no SPS or leftover unit from an earlier one
		// changes the error.
		Avc3 fresh(broadcast);
		auto result = fresh.decode(c.bytes, 0);
		ASSERT_FALSE(result) << c.error;
		EXPECT_EQ(result.error().message(), c.error);
		if (c.cause) {
			const auto *cause = result.error().cause_as<H264ParseError>();
			ASSERT_TRUE(cause) << c.error;
			EXPECT_EQ(cause->message(), c.cause);
		} else {
			EXPECT_FALSE(result.error().cause_message()) << c.error;
		}
		EXPECT_FALSE(fresh.track()) << c.error;
	}
	EXPECT_FALSE(catalog().video);
}

TEST_F(H264Importer, RefusesToWriteAPictureWhileInitialising)
{
	// initialize has no timestamp to give. The picture after the IDR ends the IDR's access unit,
	// which then has to be written, and that is where it fails.
	auto result = importer.initialize(annexb({sps(), pps, idr, picture}));
	ASSERT_FALSE(result);
	EXPECT_EQ(result.error().message(), "missing timestamp");
	EXPECT_TRUE(importer.track()); // what came before the fault stays applied
}

TEST_F(H264Importer, KeepsTheTrackForAnEqualSetAndRestartsItForAnotherOne)
{
	// Has to exist before the restart below, or the event would be missed.
	moq_lite::log::Capture capture;
	ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
	ASSERT_TRUE(importer.decode(annexb({sps(), pps, idr}), 0));
	EXPECT_EQ(importer.track()->name, "video0");

	// Only the level differs from the set in use. 40 is 0x28, seen again at the end of the codec
	// string, and the old rendition makes way for video1.
	ASSERT_TRUE(importer.decode(annexb({sps(40), pps, idr}), 100));
	EXPECT_EQ(importer.track()->name, "video1");
	Catalog now = catalog();
	ASSERT_TRUE(now.video);
	EXPECT_EQ(now.video->renditions.size(), 1u);
	EXPECT_EQ(now.video->renditions.at("video1").codec.to_string(), "avc3.420028");

	bool reinitialized = false;
	for (const auto &event : capture.events())
		reinitialized |= event.message == "reinitializing track" && event.target == "velk::import::avc3";
	EXPECT_TRUE(reinitialized);

	// A new track must open with a keyframe.
	ASSERT_TRUE(importer.decode(annexb({sps(41), pps}), 200));
	auto refused = importer.decode(annexb({picture}), 200);
	ASSERT_FALSE(refused);
	// The importer wraps the track's error, so the missing keyframe is found in the cause and not
	// in the error itself.
	ASSERT_TRUE(refused.error().cause());
	EXPECT_TRUE(refused.error().cause()->is<Error::MissingKeyframe>());
}

TEST_F(H264Importer, RefusesAKeyframeOlderThanTheLastOne)
{
	ASSERT_TRUE(importer.decode(annexb({sps(), pps, idr}), 500));
	auto refused = importer.decode(annexb({idr}), 499);
	ASSERT_FALSE(refused);
	EXPECT_EQ(refused.error().message(), "timestamp went backwards");
	// The refused keyframe must not leave the importer stuck or move its last timestamp forward.
	ASSERT_TRUE(importer.decode(annexb({idr}), 600)); // still usable
}

TEST_F(H264Importer, TakesItsRenditionOutOfTheCatalogWhenReleased)
{
	{
		// Takes the name video0 first, which leaves video1 for the fixture's importer on the same
		// broadcast. Leaving the scope destroys it and ends its track.
		Avc3 other(broadcast);
		ASSERT_TRUE(other.initialize(annexb({sps(), pps})));
		ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
		EXPECT_EQ(importer.track()->name, "video1");
		EXPECT_EQ(catalog().video->renditions.size(), 2u);
	}
	EXPECT_EQ(catalog().video->renditions.count("video1"), 1u);
	importer.end_track();
	// With its last rendition gone the whole video section disappears; it does not stay behind
	// empty.
	EXPECT_FALSE(catalog().video);

	moq_lite::log::Capture capture;
	{
		// Never started a track, so its destruction has nothing to end and must log nothing.
		Avc3 idle(broadcast);
	}
	EXPECT_TRUE(capture.events().empty());
}

TEST_F(H264Importer, SurvivesArbitraryBytes)
{
	// With a set already known, random slices get past the "expected SPS" check and into the code
	// that cuts and writes frames.
	ASSERT_TRUE(importer.initialize(annexb({sps(), pps})));
	uint32_t state = 99;
	for (int round = 0; round < 3000; round++) {
		Bytes bytes(round % 48);
		for (uint8_t &byte : bytes) {
			state = state * 1103515245 + 12345;
			uint8_t value = uint8_t(state >> 16);
			// Values below 96 become 0 and those from 96 to 127 become 1, so zeros make up about
			// three bytes in eight and ones about one in eight.
			byte = value < 96 ? 0 : value < 128 ? 1 : value; // start codes often
		}
		// Every second round is led by a start code and an SPS header byte, which sends the random
		// bytes to the set reader. Timestamps rise by 1000 per round, so going backwards is not
		// what refuses them.
		if (round % 2)
			bytes.insert(bytes.begin(), {0, 0, 1, 0x67});
		(void)importer.decode(bytes, uint64_t(round) * 1000);
	}
}

} // namespace
