// The catalog's JSON text: exact bytes, member order, omission of absent members, number forms.
#include <cmath>

#include <gtest/gtest.h>

#include "velk/catalog/catalog.hpp"

using namespace velk;

namespace {

// Builds catalogs in memory and compares their JSON byte for byte, so a change in member order,
// spacing, escaping or number form fails here. Most cases start from one H.264 configuration,
// whose codec is written as "avc1.64001f", and vary a single aspect around it. Absent members
// leave no trace in the text, while a section's priority is written even if nobody set it.
VideoConfig h264_config()
{
	VideoConfig config;
	config.codec = VideoCodec{H264{false, 0x64, 0x00, 0x1f}};
	return config;
}

TEST(CatalogJsonWriter, WritesADefaultCatalogAsAnEmptyObject)
{
	EXPECT_EQ(Catalog{}.to_json(), "{}");
}

TEST(CatalogJsonWriter, WritesOnlyThePresentMembers)
{
	Catalog catalog;
	catalog.video.emplace().renditions["video0"] = h264_config();
	EXPECT_EQ(catalog.to_json(), R"({"video":{"renditions":{"video0":{"codec":"avc1.64001f"}},"priority":0}})");
}

TEST(CatalogJsonWriter, WritesEveryMemberInRecordOrder)
{
	Catalog catalog;
	Video &video = catalog.video.emplace();
	VideoConfig config = h264_config();
	// Two lower-case hex digits per byte, leading zero included: "01abff".
	config.description = std::vector<uint8_t>{0x01, 0xab, 0xff};
	config.coded_width = 1920;
	config.coded_height = 1080;
	config.display_ratio_width = 16;
	config.display_ratio_height = 9;
	config.bitrate = 18446744073709551615u;
	config.framerate = 29.97;
	config.optimize_for_latency = true;
	video.renditions["video0"] = config;
	video.priority = 1;
	video.display = Display{1920, 1080};
	video.rotation = 90;
	video.flip = false;

	Audio &audio = catalog.audio.emplace();
	AudioConfig aac;
	aac.codec = AudioCodec{AAC{2}};
	aac.sample_rate = 48000;
	aac.channel_count = 2;
	aac.bitrate = 128000;
	// Present but empty, so it is written as "" and not left out.
	aac.description = std::vector<uint8_t>{};
	audio.renditions["audio1"] = aac;
	audio.priority = 2;

	catalog.user = User{"id\"1", std::nullopt, "a\\b", "\x01\t\n\x1f\xc3\xa9"};
	catalog.chat = Chat{Track{"chat", 3}, std::nullopt};
	catalog.preview = Track{"preview.jpg", 255};

	// The order belongs to each record, not to the assignments above: video has the description
	// right after the codec, audio has it last. The raw literal is interrupted because \xc3\xa9
	// must be real bytes.
	EXPECT_EQ(
		catalog.to_json(),
		R"({"video":{"renditions":{"video0":{"codec":"avc1.64001f","description":"01abff",)"
		R"("codedWidth":1920,"codedHeight":1080,"displayRatioWidth":16,"displayRatioHeight":9,)"
		R"("bitrate":18446744073709551615,"framerate":29.97,"optimizeForLatency":true}},"priority":1,)"
		R"("display":{"width":1920,"height":1080},"rotation":90.0,"flip":false},)"
		R"("audio":{"renditions":{"audio1":{"codec":"mp4a.40.2","sampleRate":48000,"numberOfChannels":2,)"
		R"("bitrate":128000,"description":""}},"priority":2},)"
		R"("user":{"id":"id\"1","avatar":"a\\b","color":"\u0001\t\n\u001f)"
		"\xc3\xa9"
		R"("},"chat":{"message":{"name":"chat","priority":3}},"preview":{"name":"preview.jpg","priority":255}})");
}

TEST(CatalogJsonWriter, OrdersRenditionsByTheirNameBytes)
{
	Catalog catalog;
	Video &video = catalog.video.emplace();
	// Plain byte order, not numeric: "V" (0x56) sorts before "v" (0x76), a prefix before longer
	// names, and "video10" before "video2" since 1 is less than 2.
	for (const char *name : {"video2", "video10", "video", "Video"})
		video.renditions[name] = h264_config();
	EXPECT_EQ(catalog.to_json(), R"({"video":{"renditions":{"Video":{"codec":"avc1.64001f"},)"
				     R"("video":{"codec":"avc1.64001f"},"video10":{"codec":"avc1.64001f"},)"
				     R"("video2":{"codec":"avc1.64001f"}},"priority":0}})");
}

TEST(CatalogJsonWriter, WritesDoublesInTheirShortestForm)
{
	struct Case {
		double value;
		const char *text;
	};
	// Whole numbers keep a ".0" to stay recognisable as floating point. JSON has no NaN or
	// infinity, so these become null.
	const Case cases[] = {
		{30, "30.0"},   {29.97, "29.97"},   {0.1, "0.1"},
		{-2.5, "-2.5"}, {0, "0.0"},         {1.0 / 3, "0.3333333333333333"},
		{NAN, "null"},  {INFINITY, "null"}, {-INFINITY, "null"},
	};
	for (const auto &c : cases) {
		Catalog catalog;
		VideoConfig config = h264_config();
		config.framerate = c.value;
		catalog.video.emplace().renditions["v"] = config;
		EXPECT_EQ(catalog.to_json(),
			  std::string(R"({"video":{"renditions":{"v":{"codec":"avc1.64001f","framerate":)") + c.text +
				  "}},\"priority\":0}}")
			<< c.value;
	}
}

} // namespace
