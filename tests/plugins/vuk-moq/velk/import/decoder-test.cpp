// Routing a format's initialisation and frames to its importer, and track numbering across the
// importers of one broadcast.
#include <gtest/gtest.h>

#include "importer-harness.hpp"
#include "moq-lite/log/capture.hpp"
#include "sps-fields.hpp"
#include "velk/import/decoder.hpp"

using namespace velk;
using Bytes = std::vector<uint8_t>;

namespace {

// Creates importers by format name and checks that the common decoder interface passes headers,
// frames and errors through to them. The importers made in one test share the fixture's broadcast,
// and so its track numbering and its catalog. A track appears when initialize() succeeds and
// leaves the catalog when the decoder is destroyed.
struct DecoderRouting : velk_test::ImporterHarness {
	Decoder make(std::string_view format)
	{
		auto kind = import_format_parse(format);
		EXPECT_TRUE(kind) << format;
		return Decoder::create(*kind, broadcast);
	}
};

// An SPS with default fields and a small PPS (0x68 is NAL type 8), each behind a four-byte start
// code.
Bytes h264_parameter_sets()
{
	Bytes out{0, 0, 0, 1};
	Bytes sps = velk_test::sps_nal(velk_test::SpsFields{});
	out.insert(out.end(), sps.begin(), sps.end());
	out.insert(out.end(), {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80});
	return out;
}

TEST_F(DecoderRouting, NumbersTheTracksOfEveryImporterInOneSequence)
{
	Decoder first = make("avc3"), second = make("h264"), audio = make("aac");
	EXPECT_EQ(first.kind(), ImportKind::Avc3);
	// These temporary decoders are never initialised, so they take no number and the audio track
	// below is still the third, "audio2".
	EXPECT_EQ(make("hev1").kind(), ImportKind::Hev1);
	EXPECT_EQ(make("opus").kind(), ImportKind::Opus);
	EXPECT_EQ(audio.kind(), ImportKind::Aac);
	ASSERT_TRUE(first.initialize(h264_parameter_sets()));
	ASSERT_TRUE(second.initialize(h264_parameter_sets()));
	ASSERT_TRUE(audio.initialize(Bytes{0x12, 0x10}));
	Catalog now = catalog();
	ASSERT_TRUE(now.video && now.audio);
	EXPECT_EQ(now.video->renditions.count("video0"), 1u);
	EXPECT_EQ(now.video->renditions.count("video1"), 1u);
	EXPECT_EQ(now.audio->renditions.count("audio2"), 1u);
}

TEST_F(DecoderRouting, RoutesFramesAndReturnsTheImportersErrors)
{
	Decoder opus = make("opus");
	EXPECT_EQ(opus.decode(Bytes{1}, 0).error().message(), "not initialized");
	// A 19-byte OpusHead: version 1, one channel, no pre-skip, 0x80 0xBB 0 0 for 48000 in
	// little-endian order, no gain, mapping family 0.
	Bytes head{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0};
	ASSERT_TRUE(opus.initialize(head));
	auto reader = subscribe("audio0");
	ASSERT_TRUE(opus.decode(Bytes{7, 8}, 1234));
	EXPECT_EQ(read(reader).timestamp, 1234u);

	Decoder video = make("annex-b");
	EXPECT_EQ(video.initialize(Bytes{1, 2, 3}).error().message(), "missing Annex B start code");
}

TEST_F(DecoderRouting, EndsTheTracksOfAReleasedImporterOnly)
{
	{
		Decoder idle = make("avc3");
		moq_lite::log::Capture capture;
		{
			// Neither the moved-from decoder nor the one that received an importer without a track
			// may log an ending.
			Decoder gone = std::move(idle);
		}
		EXPECT_TRUE(capture.events().empty());
	}
	{
		Decoder video = make("avc3");
		ASSERT_TRUE(video.initialize(h264_parameter_sets()));
		EXPECT_TRUE(catalog().video);
	}
	EXPECT_FALSE(catalog().video);
}

TEST_F(DecoderRouting, TellsHowMuchOfABufferOfBoxesWasTaken)
{
	Decoder boxes = make("cmaf");
	EXPECT_EQ(boxes.kind(), ImportKind::Fmp4);
	// One complete box of 10 bytes (8 of header, 2 of content), then four bytes of a next box, too
	// few for a header. Only the complete box is taken.
	Bytes free_box{0, 0, 0, 10, 'f', 'r', 'e', 'e', 1, 2, 0, 0, 0, 9};
	auto taken = boxes.initialize(free_box);
	ASSERT_TRUE(taken);
	EXPECT_EQ(*taken, 10u);
	EXPECT_FALSE(make("opus").decode(Bytes{1, 2}, 0));
	// The AAC header uses two bytes, yet all three count as taken.
	EXPECT_EQ(*make("aac").initialize(Bytes{0x12, 0x10, 0xAA}), 3u);
}

} // namespace
