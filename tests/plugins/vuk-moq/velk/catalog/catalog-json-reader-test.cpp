// Reading catalogs from JSON: absent and null members, unknown keys, ordering, and every fault message.
#include <cmath>

#include <gtest/gtest.h>

#include "velk/catalog/catalog.hpp"

using namespace velk;

namespace {

// Feeds JSON text to the catalog parser and checks the records it yields, the text they write back
// to, and the exact message with line and column when it refuses. Accepted texts go through
// read(), which reports a failure and then hands back a default catalog, so a test that needs a
// section asserts its presence first. Refused texts sit in two tables, one for well-formed JSON of
// the wrong shape plus stray text around it, one for broken syntax and numbers out of range.
// Several tests write the catalog out again, because reading and writing must agree on number
// forms, hex case and absent members.
Catalog read(const std::string &text)
{
	auto catalog = Catalog::from_json(text);
	EXPECT_TRUE(catalog) << text << ": " << catalog.error().message();
	return catalog ? *catalog : Catalog{};
}

// Splices the members in as raw text right after the codec, so a fragment has to begin with its
// own comma. The text before them is 50 characters long, which helps to check columns: in
// ,"bitrate":-5 the number ends at column 63 and the fault is reported at 64.
std::string video_with(const std::string &members)
{
	return R"({"video":{"renditions":{"v":{"codec":"avc1.64001f")" + members + R"(}},"priority":1}})";
}

TEST(CatalogJsonReader, ReadsAnEmptyObjectAsADefaultCatalog)
{
	EXPECT_EQ(read("{}"), Catalog{});
	// Whitespace is accepted before, inside and after the object; any other text after it is a
	// fault, as "{} x" shows further down.
	EXPECT_EQ(read(" \t\r\n{ }\n "), Catalog{});
}

TEST(CatalogJsonReader, ReadsNullOptionalMembersAsAbsent)
{
	// Null stands for absence both for a member inside a section and for a whole section. The key
	// "flip" is left out altogether and must give the same result as the null ones.
	Catalog catalog =
		read(R"({"video":{"renditions":{},"priority":7,"display":null,"rotation":null},"user":null})");
	ASSERT_TRUE(catalog.video);
	EXPECT_EQ(catalog.video->priority, 7);
	EXPECT_FALSE(catalog.video->display);
	EXPECT_FALSE(catalog.video->rotation);
	EXPECT_FALSE(catalog.video->flip);
	EXPECT_FALSE(catalog.user);
}

TEST(CatalogJsonReader, ReadsASectionWithoutPriorityAsPriorityZero)
{
	// As the ecosystem's browser publishers write it: no section priorities, the plain container.
	Catalog catalog =
		read(R"({"video":{"renditions":{"video":{"codec":"avc1.42e01f","container":{"kind":"legacy"},)"
		     R"("codedWidth":320,"codedHeight":240}}},"audio":{"renditions":{"audio":{"codec":"opus",)"
		     R"("container":{"kind":"legacy"},"sampleRate":48000,"numberOfChannels":2}}}})");
	ASSERT_TRUE(catalog.video);
	ASSERT_TRUE(catalog.audio);
	EXPECT_EQ(catalog.video->priority, 0);
	EXPECT_EQ(catalog.audio->priority, 0);
	EXPECT_EQ(catalog.video->renditions.at("video").coded_width, 320u);
	EXPECT_EQ(catalog.audio->renditions.at("audio").sample_rate, 48000u);
	// A null priority counts as 0 just like a missing one. This leniency does not extend to
	// "renditions", where null and absence are both faults.
	EXPECT_EQ(read(R"({"audio":{"renditions":{},"priority":null}})").audio->priority, 0);
}

TEST(CatalogJsonReader, SkipsUnknownKeysAtEveryLevel)
{
	// The skipped values contain names that mean something elsewhere: "video":5 inside "x" and
	// "codec":1 inside "z". Either would be a type fault if the reader looked into them, so a
	// skipped value has to be passed over whole.
	Catalog catalog =
		read(R"({"x":{"a":[1,{"b":null}],"video":5},"video":{"y":[[],{}],"renditions":)"
		     R"({"v":{"z":{"codec":1},"codec":"vp8","codedWidth":640}},"priority":2,"w":"s"},"q":-1.5})");
	ASSERT_TRUE(catalog.video);
	const VideoConfig &config = catalog.video->renditions.at("v");
	EXPECT_TRUE(std::holds_alternative<VP8>(config.codec.value));
	EXPECT_EQ(config.coded_width, 640u);
	EXPECT_EQ(catalog.video->priority, 2);
}

TEST(CatalogJsonReader, SkipsDeeplyNestedUnknownValuesWithoutRecursion)
{
	// Deep enough that a reader using a stack frame per level would be likely to overflow the
	// stack. Arrays and objects are nested separately, so both ways of skipping are covered.
	const size_t depth = 200000;
	std::string text = R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + ",\"deeper\":";
	for (size_t i = 0; i < depth; i++)
		text += "{\"a\":";
	// The innermost value, one brace for each nested object, and a last brace for the catalog
	// itself.
	text += "1" + std::string(depth, '}') + "}";
	EXPECT_EQ(read(text), Catalog{});
}

TEST(CatalogJsonReader, OrdersRenditionsAndKeepsTheLaterOfTwoEntries)
{
	// Rendition names are map keys, so the second "b" replaces the first entry whole and no fault
	// is raised, unlike a repeated field of a record. The map also sorts: "a" comes first although
	// it was written after "b".
	Catalog catalog = read(R"({"video":{"renditions":{"b":{"codec":"vp8"},"a":{"codec":"avc1.64001f"},)"
			       R"("b":{"codec":"theora"}},"priority":1}})");
	ASSERT_TRUE(catalog.video);
	ASSERT_EQ(catalog.video->renditions.size(), 2u);
	EXPECT_EQ(catalog.video->renditions.begin()->first, "a");
	EXPECT_EQ(catalog.video->renditions.at("b").codec.to_string(), "theora");
	EXPECT_EQ(catalog.to_json(), R"({"video":{"renditions":{"a":{"codec":"avc1.64001f"},"b":{"codec":"theora"}},)"
				     R"("priority":1}})");
}

TEST(CatalogJsonReader, ReadsDoublesFromAnyNumberForm)
{
	// An integer is accepted where a double is expected, but comes back out as 30.0, so the text
	// of a catalog may change on a round trip while its value does not.
	Catalog integral = read(video_with(R"(,"framerate":30)"));
	EXPECT_EQ(integral.video->renditions.at("v").framerate, 30.0);
	EXPECT_EQ(integral.to_json(), video_with(R"(,"framerate":30.0)"));
	EXPECT_EQ(read(video_with(R"(,"framerate":-2.5e1)")).video->renditions.at("v").framerate, -25.0);

	Catalog not_a_number;
	VideoConfig config;
	config.codec = VideoCodec{VP8{}};
	config.framerate = NAN;
	not_a_number.video.emplace().renditions["v"] = config;
	// The writer puts null for NaN and the reader takes null as absent, so the framerate is lost
	// on the way instead of making the catalog unreadable.
	Catalog back = read(not_a_number.to_json());
	EXPECT_FALSE(back.video->renditions.at("v").framerate);
}

TEST(CatalogJsonReader, ReadsDescriptionsInEitherCase)
{
	Catalog empty = read(video_with(R"(,"description":"")"));
	// An empty description is present with no bytes, which differs from having none; the writer
	// keeps the difference by writing "".
	ASSERT_TRUE(empty.video->renditions.at("v").description);
	EXPECT_TRUE(empty.video->renditions.at("v").description->empty());
	EXPECT_EQ(empty.to_json(), video_with(R"(,"description":"")"));

	// Hex digits are read in either case and written in lower case: "0A0b" gives the bytes 0x0a
	// and 0x0b, then "0a0b".
	Catalog bytes = read(video_with(R"(,"description":"0A0b")"));
	EXPECT_EQ(bytes.video->renditions.at("v").description, (std::vector<uint8_t>{0x0a, 0x0b}));
	EXPECT_EQ(bytes.to_json(), video_with(R"(,"description":"0a0b")"));
}

TEST(CatalogJsonReader, ReadsBackWhatItWrites)
{
	Catalog catalog;
	Video &video = catalog.video.emplace();
	VideoConfig config;
	config.codec = VideoCodec{H265{true, 1, 1, 6, true, 120, {0xB0}}};
	config.description = std::vector<uint8_t>{1, 2, 3};
	// The largest values of their types. The bitrate, 2^64 - 1, has no exact double, so it would
	// come back changed if integers were read through floating point.
	config.coded_width = 4294967295u;
	config.bitrate = 18446744073709551615u;
	config.framerate = 59.94;
	// False has to survive as a value of its own and not turn into an absent member.
	config.optimize_for_latency = false;
	video.renditions["video0"] = config;
	video.priority = 255;
	video.display = Display{1, 2};
	video.rotation = -0.5;
	video.flip = true;
	Audio &audio = catalog.audio.emplace();
	audio.renditions["audio1"] = AudioConfig{AudioCodec{Opus{}}, 48000, 2, 64000, std::nullopt};
	// A control character, a quote and a backslash need escapes, while the two bytes of the
	// accented letter are UTF-8; the third member stays absent.
	catalog.user = User{"\x01\"\\", "n\xc3\xa9", std::nullopt, "#fff"};
	catalog.chat = Chat{std::nullopt, Track{"typing", 0}};
	catalog.preview = Track{"p", 9};
	EXPECT_EQ(read(catalog.to_json()), catalog);
}

// A text the reader must refuse and the message expected for it, without the "json error: " that
// the tests put in front.
struct Fault {
	std::string text;
	std::string message;
};

// Number forms matter here: an integer field refuses 1.0 and 1e3 as floating point even though
// they are whole, and an integer outside the range is an invalid value, not an invalid type. A
// container other than "legacy" is refused as soon as its kind is read, so the "loc" case reports
// that and not the missing sampleRate.
TEST(CatalogJsonReader, ReportsEachFaultWithItsPosition)
{
	// The column depends on what is at fault. A string is reported at its closing quote, a
	// sequence at its opening bracket, a missing field at the closing brace of its object, a
	// duplicate at the closing quote of the second key. A number is reported one past its end: in
	// {"video":5} the 5 is at column 10 and the message says 11. Columns restart on each line, as
	// the last case shows.
	const Fault cases[] = {
		{"{} x", "trailing characters at line 1 column 4"},
		{"{}{}", "trailing characters at line 1 column 3"},
		{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
		{"[]", "invalid type: sequence, expected struct Catalog at line 1 column 1"},
		{R"({"video":5})", "invalid type: integer `5`, expected struct Video at line 1 column 11"},
		{R"({"audio":"a"})", "invalid type: string \"a\", expected struct Audio at line 1 column 12"},
		{R"({"user":true})", "invalid type: boolean `true`, expected struct User at line 1 column 12"},
		{R"({"chat":[]})", "invalid type: sequence, expected struct Chat at line 1 column 9"},
		{R"({"preview":1.5})", "invalid type: floating point `1.5`, expected struct Track at line 1 column 15"},
		{R"({"chat":{"typing":{}}})", "missing field `name` at line 1 column 20"},
		{R"({"video":{"renditions":{},"priority":1,"display":{"width":1}}})",
		 "missing field `height` at line 1 column 60"},
		{R"({"video":{"renditions":{},"priority":1,"display":7}})",
		 "invalid type: integer `7`, expected struct Display at line 1 column 51"},
		{R"({"video":{"renditions":{},"priority":256}})",
		 "invalid value: integer `256`, expected u8 at line 1 column 41"},
		{R"({"video":{"renditions":{},"priority":-1}})",
		 "invalid value: integer `-1`, expected u8 at line 1 column 40"},
		{R"({"video":{"renditions":{},"priority":1.0}})",
		 "invalid type: floating point `1.0`, expected u8 at line 1 column 41"},
		{R"({"video":{"priority":1}})", "missing field `renditions` at line 1 column 23"},
		{R"({"video":{}})", "missing field `renditions` at line 1 column 11"},
		{R"({"video":{"renditions":null,"priority":1}})",
		 "invalid type: null, expected a map at line 1 column 27"},
		{R"({"video":{"renditions":{"v":[]},"priority":1}})",
		 "invalid type: sequence, expected struct VideoConfig at line 1 column 29"},
		{R"({"audio":{"renditions":{"a":1},"priority":1}})",
		 "invalid type: integer `1`, expected struct AudioConfig at line 1 column 30"},
		{R"({"video":{"renditions":{},"priority":1,"priority":2}})",
		 "duplicate field `priority` at line 1 column 49"},
		{R"({"video":{"renditions":{},"priority":1,"display":null,"display":null}})",
		 "duplicate field `display` at line 1 column 63"},
		{R"({"video":{"renditions":{},"priority":1},"video":{"renditions":{},"priority":1}})",
		 "duplicate field `video` at line 1 column 47"},
		{R"({"audio":{"renditions":{"a":{"numberOfChannels":2}},"priority":1}})",
		 "missing field `codec` at line 1 column 50"},
		{R"({"audio":{"renditions":{"a":{"codec":"opus","numberOfChannels":2}},"priority":1}})",
		 "missing field `sampleRate` at line 1 column 65"},
		{R"({"audio":{"renditions":{"a":{"codec":"opus","sampleRate":1}},"priority":1}})",
		 "missing field `numberOfChannels` at line 1 column 59"},
		{R"({"audio":{"renditions":{"a":{"codec":"opus","sampleRate":4294967296,"numberOfChannels":2}},"priority":1}})",
		 "invalid value: integer `4294967296`, expected u32 at line 1 column 68"},
		{video_with(R"(,"bitrate":-5)"), "invalid value: integer `-5`, expected u64 at line 1 column 64"},
		{video_with(R"(,"codedWidth":1e3)"),
		 "invalid type: floating point `1000.0`, expected u32 at line 1 column 68"},
		{video_with(R"(,"framerate":"30")"), "invalid type: string \"30\", expected f64 at line 1 column 67"},
		{video_with(R"(,"optimizeForLatency":1)"),
		 "invalid type: integer `1`, expected a boolean at line 1 column 74"},
		{video_with(R"(,"description":"abc")"), "Odd number of digits at line 1 column 70"},
		{video_with(R"(,"description":"0g")"), "Invalid character 'g' at position 1 at line 1 column 69"},
		{video_with(R"(,"description":"a'")"), "Invalid character '\\'' at position 1 at line 1 column 69"},
		{video_with(R"(,"description":5)"), "invalid type: integer `5`, expected a string at line 1 column 67"},
		{R"({"video":{"renditions":{"v":{"codec":"avc1.zz"}},"priority":1}})",
		 "invalid codec at line 1 column 46"},
		{R"({"video":{"renditions":{"v":{"codec":"avc1.6400zz"}},"priority":1}})",
		 "expected int at line 1 column 50"},
		{R"({"video":{"renditions":{"v":{"codec":null}},"priority":1}})",
		 "invalid type: null, expected a string at line 1 column 41"},
		{R"({"audio":{"renditions":{"a":{"codec":"mp4a.40."}},"priority":1}})",
		 "expected int at line 1 column 47"},
		{video_with(R"(,"container":{"kind":"cmaf","init":"AAAA"})"),
		 "rendition \"v\" uses the container \"cmaf\", only \"legacy\" is played at line 1 column 77"},
		{R"({"audio":{"renditions":{"a b":{"codec":"opus","container":{"kind":"loc"}}}}})",
		 "rendition \"a b\" uses the container \"loc\", only \"legacy\" is played at line 1 column 71"},
		{video_with(R"(,"container":{})"), "missing field `kind` at line 1 column 65"},
		{video_with(R"(,"container":"legacy")"),
		 "invalid type: string \"legacy\", expected struct Container at line 1 column 71"},
		{R"({"user":{"name":1}})", "invalid type: integer `1`, expected a string at line 1 column 18"},
		{R"({"preview":{"name":null,"priority":1}})",
		 "invalid type: null, expected a string at line 1 column 23"},
		{"{\n\"video\":\n{\"renditions\":{},\n\"priority\":300}}",
		 "invalid value: integer `300`, expected u8 at line 4 column 15"},
	};
	for (const auto &c : cases) {
		auto catalog = Catalog::from_json(c.text);
		ASSERT_FALSE(catalog) << c.text;
		const Error &error = catalog.error();
		// Asserted before get() reads that variant. The stored message is bare; only the outer
		// error adds the prefix.
		ASSERT_TRUE(error.is<Error::Json>()) << c.text;
		EXPECT_EQ(error.get<Error::Json>()->error->message, c.message) << c.text;
		EXPECT_EQ(error.message(), "json error: " + c.message) << c.text;
	}
}

TEST(CatalogJsonReader, ReportsSyntaxFaultsInItsOwnWordsWithTheirPosition)
{
	const Fault cases[] = {
		{"", "EOF while parsing a value at line 1 column 1"},
		{"{", "EOF while parsing a value at line 1 column 2"},
		{"{\"video\"", "EOF while parsing a value at line 1 column 9"},
		{"{\"a\":tru}", "expected value at line 1 column 9"},
		{"{'a':1}", "key must be a string at line 1 column 2"},
		{"{\"a\":1,}", "key must be a string at line 1 column 8"},
		{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
		{"{\"a\" 1}", "expected `:` at line 1 column 6"},
		{"{\"a\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
		{"{\"a\":\"\xff\"}", "invalid string at line 1 column 7"},
		{"{\"a\":\"\n\"}", "invalid string at line 2 column 0"},
		{"{\"a\":-}", "invalid number at line 1 column 7"},
		{R"({"video":{"renditions":{},"priority":1e400}})", "number out of range at line 1 column 42"},
		{R"({"a":1e400})", "number out of range at line 1 column 10"},
	};
	for (const auto &c : cases) {
		auto catalog = Catalog::from_json(c.text);
		ASSERT_FALSE(catalog) << c.text;
		EXPECT_EQ(catalog.error().message(), "json error: " + c.message) << c.text;
	}
}

} // namespace
