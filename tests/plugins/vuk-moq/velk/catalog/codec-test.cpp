// Codec strings: parsing into records, writing back, unknown texts passed through, errors.
#include <gtest/gtest.h>

#include "velk/catalog/codec.hpp"

using namespace velk;

namespace {

// Pairs a codec string with the text expected after parsing and writing it back; the two differ
// where the writer normalises. The tests cover the whole path from text to record to text, then
// records built directly, then refusals. A string outside the known families is kept verbatim as
// Unknown, so parsing fails only for a text that begins like a known family and then breaks its
// form or holds a number that does not convert.
struct RoundTrip {
	std::string text;
	std::string written;
};

TEST(VideoCodec, WritesBackWhatItReads)
{
	const RoundTrip cases[] = {
		{"vp8", "vp8"},
		{"VP8", "VP8"},
		{"vp08", "vp08"},
		{"vp8.0", "vp8.0"},
		{"", ""},
		{"avc1.64001f", "avc1.64001f"},
		{"avc1.64001f.extra", "avc1.64001f"},
		{"avc1.64001F", "avc1.64001f"},
		{"avc3.42e01e", "avc3.42e01e"},
		{"AVC1.64001F", "AVC1.64001F"},
		{"hev1.A1.6.H120.B0", "hev1.A1.6.H120.B0"},
		{"hvc1.1.6.L93", "hvc1.1.6.L93"},
		{"hvc1.1.6.L93.90", "hvc1.1.6.L93.90"},
		{"hvc1.1.200.L93.0.0.1", "hvc1.1.200.L93.0.0.1"},
		{"hvc1.1.6.L93.0.0", "hvc1.1.6.L93"},
		{"hvc1.Z1.6.L93", "hvc1.Z1.6.L93"},
		{"vp09.00.10.08", "vp09.00.10.08"},
		{"vp09.00.10.08.01.01.01.01.00", "vp09.00.10.08"},
		{"vp09.02.10.10.01.09.16.09.01", "vp09.02.10.10.01.09.16.09.01"},
		{"av01.0.04M.08", "av01.0.04M.08"},
		{"av01.0.04M.10.0.112.09.16.09.0", "av01.0.04M.10.0.112.09.16.09.0"},
		{"av01.0.04M.08.0.110.01.01.01.0", "av01.0.04M.08"},
		{"av01.1.08H.10.1.000.02.02.02.1", "av01.1.08H.10.1.000.02.02.02.1"},
		{"av01.0.04M.08.2.110.01.01.01.0", "av01.0.04M.08"},
		{"theora", "theora"},
	};
	for (const auto &c : cases) {
		auto codec = VideoCodec::parse(c.text);
		ASSERT_TRUE(codec) << c.text << ": " << codec.error().message();
		EXPECT_EQ(codec->to_string(), c.written) << c.text;
	}
}

TEST(VideoCodec, ReadsTheFieldsOfEachFamily)
{
	auto h264 = VideoCodec::parse("avc3.64001f");
	ASSERT_TRUE(h264);
	EXPECT_EQ(std::get<H264>(h264->value), (H264{true, 0x64, 0x00, 0x1f}));

	auto h265 = VideoCodec::parse("hev1.A1.6.H120.B0");
	ASSERT_TRUE(h265);
	// In order: hev1 gives true, A gives 1, then 1 and 6, H gives true with 120, and B0 fills the
	// first constraint byte while the other five are zero.
	H265 expected{true, 1, 1, 6, true, 120, {0xB0, 0, 0, 0, 0, 0}};
	EXPECT_EQ(std::get<H265>(h265->value), expected);

	auto compatibility = VideoCodec::parse("hvc1.1.200.L93");
	ASSERT_TRUE(compatibility);
	// The compatibility field is hexadecimal: "200" means 0x200, not two hundred.
	EXPECT_EQ(std::get<H265>(compatibility->value).profile_compatibility_flags, 0x200u);

	auto vp9 = VideoCodec::parse("vp09.00.10.08");
	ASSERT_TRUE(vp9);
	// The short form leaves out the last five fields, which take the defaults 1, 1, 1, 1 and
	// false.
	EXPECT_EQ(std::get<VP9>(vp9->value), (VP9{0, 10, 8, 1, 1, 1, 1, false}));

	auto av1 = VideoCodec::parse("av01.0.04M.10.0.112.09.16.09.0");
	ASSERT_TRUE(av1);
	// The group "112" is split into its digits: true, true and 2.
	AV1 expected_av1{0, 4, U'M', 10, false, true, true, 2, 9, 16, 9, false};
	EXPECT_EQ(std::get<AV1>(av1->value), expected_av1);

	auto vp8 = VideoCodec::parse("vp8");
	ASSERT_TRUE(vp8);
	EXPECT_TRUE(std::holds_alternative<VP8>(vp8->value));

	auto unknown = VideoCodec::parse("AVC1.64001F");
	ASSERT_TRUE(unknown);
	EXPECT_EQ(std::get<Unknown>(unknown->value).text, "AVC1.64001F");
}

TEST(VideoCodec, WritesRecordsBuiltByImporters)
{
	EXPECT_EQ((VideoCodec{H264{false, 0x64, 0x00, 0x1f}}).to_string(), "avc1.64001f");
	EXPECT_EQ((VideoCodec{H265{false, 0, 1, 6, false, 93, {0x90, 0, 0, 0, 0, 0}}}).to_string(), "hvc1.1.6.L93.90");
	EXPECT_EQ((VideoCodec{H265{false, 0, 1, 0, false, 93, {}}}).to_string(), "hvc1.1.0.L93");
	// The reverse direction: 2 becomes the letter B, the flags are written in hex, and the
	// constraint bytes stop after the last non-zero one, giving "0.0.3".
	EXPECT_EQ((VideoCodec{H265{true, 2, 1, 0x60000000, true, 150, {0, 0, 3, 0, 0, 0}}}).to_string(),
		  "hev1.B1.60000000.H150.0.0.3");
}

struct Failure {
	std::string text;
	size_t variant; // index of the velk::Error variant
};

// These are positions among the alternatives of velk::Error, so adding or moving one ahead of them
// there means changing the numbers here.
constexpr size_t invalid_codec = 7;
constexpr size_t expected_int = 10;

TEST(VideoCodec, RefusesMalformedTextsOfKnownFamilies)
{
	// The form is checked before the numbers. "avc1.64001" is a digit short and thus an invalid
	// codec, while "avc1.6400zz" has the right length and fails only on conversion. Range faults
	// are conversions too: L256 and the hex byte 100 exceed 255, and 100000000 needs more than 32
	// bits. An optional tail must be complete or absent.
	const Failure cases[] = {
		{"avc1.64001", invalid_codec},
		{"avc1.", invalid_codec},
		{"avc1.64001f0", invalid_codec},
		{"avc1.6400zz", expected_int},
		{"avc1.+64+1f", expected_int}, // a sign inside a two-digit slot leaves one digit
		{"hev1.1.6", invalid_codec},
		{"hev1..6.L93", invalid_codec},
		{"hev1.1.6.", invalid_codec},
		{"hev1.1.6.X93", invalid_codec},
		{"hev1.1.6.L93.1.2.3.4.5.6.7", invalid_codec},
		{"hev1.A.6.L93", expected_int},
		{"hev1.1.6.L256", expected_int},
		{"hev1.1.100000000.L93", expected_int},
		{"hev1.1.6.L93.100", expected_int},
		{"vp09.00.10", invalid_codec},
		{"vp09.00.10.08.01", invalid_codec},
		{"vp09.00.10.x8", expected_int},
		{"vp09.00.10.256", expected_int},
		{"av01.2.04M.08", invalid_codec},
		{"av01.0.04M.08.1", invalid_codec},
		{"av01.0.04M.08x", invalid_codec},
		{"av01.0.4M.08", invalid_codec},
		{"av01.0.04.08", invalid_codec},
		{"av01.0.04M.08.0.114.01.01.01.0", invalid_codec},
		// Arabic-Indic digits match the grammar but are no radix-10 digits.
		{"av01.0.\xD9\xA0\xD9\xA4M.08", expected_int},
	};
	for (const auto &c : cases) {
		auto codec = VideoCodec::parse(c.text);
		ASSERT_FALSE(codec) << c.text << " gave " << codec->to_string();
		EXPECT_EQ(codec.error().index(), c.variant) << c.text << ": " << codec.error().message();
	}
}

TEST(VideoCodec, KeepsTheReasonOfANumberThatDoesNotConvert)
{
	// The letter A is taken as the prefix, which leaves no digits to convert.
	auto empty = VideoCodec::parse("hev1.A.6.L93");
	ASSERT_FALSE(empty);
	EXPECT_EQ(empty.error().message(), "expected int");
	EXPECT_EQ(empty.error().get<Error::ExpectedInt>()->error.kind, IntError::Kind::Empty);

	auto large = VideoCodec::parse("vp09.00.10.300");
	ASSERT_FALSE(large);
	EXPECT_EQ(large.error().get<Error::ExpectedInt>()->error.kind, IntError::Kind::PosOverflow);

	auto digit = VideoCodec::parse("avc1.6400zz");
	ASSERT_FALSE(digit);
	EXPECT_EQ(digit.error().get<Error::ExpectedInt>()->error.kind, IntError::Kind::InvalidDigit);
}

TEST(AudioCodec, ParsesAndWrites)
{
	// The profile is read as a number, so "02" and "+5" are written as 2 and 5. Without the dot
	// after 40 the text is not an AAC profile at all and stays as it is.
	const RoundTrip cases[] = {
		{"mp4a.40.2", "mp4a.40.2"},
		{"mp4a.40.02", "mp4a.40.2"},
		{"mp4a.40.+5", "mp4a.40.5"},
		{"opus", "opus"},
		{"mp4a.40", "mp4a.40"},
		{"mp4a.67", "mp4a.67"},
		{"", ""},
		{"Opus", "Opus"},
		{"opus.1", "opus.1"},
	};
	for (const auto &c : cases) {
		auto codec = AudioCodec::parse(c.text);
		ASSERT_TRUE(codec) << c.text << ": " << codec.error().message();
		EXPECT_EQ(codec->to_string(), c.written) << c.text;
	}
	auto aac = AudioCodec::parse("mp4a.40.2");
	EXPECT_EQ(std::get<AAC>(aac->value).profile, 2);
	auto empty = AudioCodec::parse("");
	EXPECT_EQ(std::get<Unknown>(empty->value).text, "");
}

TEST(AudioCodec, RefusesAnAacProfileThatIsNoNumber)
{
	// An empty profile, a letter, a value above 255 and a sign without digits: once "mp4a.40." has
	// matched, none of them falls back to Unknown.
	for (const char *text : {"mp4a.40.", "mp4a.40.x", "mp4a.40.256", "mp4a.40.+"}) {
		auto codec = AudioCodec::parse(text);
		ASSERT_FALSE(codec) << text;
		EXPECT_EQ(codec.error().index(), expected_int) << text;
	}
}

} // namespace
