// Reading the nested key-value text of legacy collections.
#include "importers/classic-collection-reader.hpp"

#include "importer-fixture.hpp"

namespace {

// Pins down the JSON built from legacy text, broken text included. The helpers parse either a
// whole collection or one entry wrapped in a scenes block, and the tests compare the dumped
// result, in which the keys of an object are sorted and not in file order. Many cases turn on byte
// positions around the colon, others on which block a line belongs to after a closing, empty or
// malformed line.
std::string parsed_classic(std::string text)
{
	return ParseClassicCollection(text, "Coll").dump();
}

// One entry "E" in a scenes block, with the given body lines.
std::string classic_entry_text(const std::string &body)
{
	return "scenes : {\n  E : {\n" + body + "  }\n}\n";
}

std::string parsed_entry(const std::string &body)
{
	std::string text = classic_entry_text(body);
	return ParseClassicCollection(text, "Coll")["scenes"][0].dump();
}

struct ClassicLineCase {
	std::string line;
	std::string entry;
};

} // namespace

TEST(ClassicCollectionReader, ReadsScenesAndGlobalBlocksInFileOrder)
{
	// With a global block, "sources" repeats the globals; in the cases below that read none, it
	// repeats the scenes. The carriage returns leave no trace in names or values.
	EXPECT_EQ(parsed_classic("scenes : {\r\n"
				 "  Scene 1 : {\r\n"
				 "    sources : {\r\n"
				 "      Text : {\r\n"
				 "        class : TextSource\r\n"
				 "      }\r\n"
				 "    }\r\n"
				 "  }\r\n"
				 "  Scene 2 : {\r\n"
				 "    x : 1\r\n"
				 "  }\r\n"
				 "}\r\n"
				 "global sources : {\r\n"
				 "  Cam : {\r\n"
				 "    class : DeviceCapture\r\n"
				 "  }\r\n"
				 "}\r\n"),
		  CompactJson(R"({
			"name": "Coll",
			"scenes": [{"name": "Scene 1"}, {"name": "Scene 2", "x": 1}],
			"globals": [{"class": "DeviceCapture", "name": "Cam"}],
			"sources": [{"class": "DeviceCapture", "name": "Cam"}]
		  })"))
		<< "a list first in an entry's body is dropped";
}

TEST(ClassicCollectionReader, ValuesAreNumbersStringsOrRepeatedStrings)
{
	// A key ends one byte before the colon and a value starts two bytes after it: "Scene 1: 3"
	// gives the key "Scene " and "x :value" gives "alue". A value that opens with a quote loses
	// its last byte whatever it is, so an unclosed "a b ends up as "a ".
	const ClassicLineCase cases[] = {
		{"    x : 12\n", R"({"name":"E","x":12})"},
		{"    x : 1.5\n", R"({"name":"E","x":1.5})"},
		{"    x : -16777216\n", R"({"name":"E","x":-16777216})"},
		{"    x : #12\n", R"({"name":"E","x":0})"},
		{"    x : \n", R"({"name":"E","x":0})"},
		{"    x :\n", R"({"name":"E","x":0})"},
		{"    x : \"a b\"\n", R"({"name":"E","x":"a b"})"},
		{"    x : \"a b\n", R"({"name":"E","x":"a "})"},
		{"    x : \"\n", R"({"name":"E","x":""})"},
		{"    x : \xc3\xa9t\xc3\xa9\n", R"({"name":"E","x":0})"},
		{"    x :value\n", R"({"name":"E","x":"alue"})"},
		{"    path : C:\\\\a\\\\b.png\n", R"({"name":"E","path":"C:/a/b.png"})"},
		{"    t : \"a\\\\\\b\\c\"\n", R"({"name":"E","t":"a/\\b\\c"})"},
		{"    bitmap : C:\\\\a.png\n    bitmap : /b.png\n",
		 R"({"bitmap":[{"value":"C:/a.png"},{"value":"/b.png"}],"name":"E"})"},
		{"    k : 1\n    k : text\n", R"({"k":[{"value":"text"}],"name":"E"})"},
		{"    k : text\n    k : 1\n", R"({"k":1,"name":"E"})"},
		{"    name : Other\n", R"({"name":"E"})"},
		{"      \n", R"({"":0,"name":"E"})"},
		{"\tk : v\n", R"({"\tk":"v","name":"E"})"},
		{": x\n", R"({"name":"E"})"},
		{"    Scene 1: 3\n", R"({"Scene ":3,"name":"E"})"},
	};
	// For repeated keys, texts collect in an array, a text after a number discards the number, and
	// a number after a text replaces it. A name member in the body gives way to the name from the
	// header.
	for (const ClassicLineCase &c : cases)
		EXPECT_EQ(parsed_entry(c.line), c.entry) << c.line;
}

TEST(ClassicCollectionReader, NestedBlocksSurviveOnlyAfterAMember)
{
	EXPECT_EQ(parsed_entry("    data : {\n      a : 1\n    }\n    x : 2\n"), R"({"name":"E","x":2})")
		<< "a first block is read and dropped; its closing line ends only the block";
	// The same lines in the other order: x is already a member when the block opens, so the block
	// is kept.
	EXPECT_EQ(parsed_entry("    x : 2\n    data : {\n      a : 1\n    }\n"),
		  R"({"data":{"a":1},"name":"E","x":2})");
	// With no block opened, a : 1 becomes a member of E, the inner brace closes E, and y : 3 comes
	// too late to belong to it.
	EXPECT_EQ(parsed_entry("    x : 2\n    data {\n      a : 1\n    }\n    y : 3\n"), R"({"a":1,"name":"E","x":2})")
		<< "a block without colon opens nothing, and its closing line ends the entry";
}

TEST(ClassicCollectionReader, ALineWithoutColonEmptiesTheWholeList)
{
	// A was complete before the stray line and is lost all the same: the list is emptied, not cut
	// short.
	EXPECT_EQ(parsed_classic("scenes : {\n  A : {\n  }\n  stray\n  B : {\n  }\n}\n"),
		  R"({"name":"Coll","scenes":[],"sources":[]})")
		<< "the lines after the abandoned list open blocks of scenes of their own";
}

TEST(ClassicCollectionReader, AnEmptyLineEndsTheInnermostBlock)
{
	// The empty line closes A, so y : 2 is taken as the header of a new entry named "y", and the
	// next brace closes that one.
	EXPECT_EQ(
		parsed_classic("scenes : {\n  A : {\n    x : 1\n\n    y : 2\n  }\n}\n"),
		R"({"name":"Coll","scenes":[{"name":"A","x":1},{"name":"y"}],"sources":[{"name":"A","x":1},{"name":"y"}]})");
	EXPECT_EQ(parsed_classic("scenes : {\n  A : {\n  }\n}\n\nglobal sources : {\n  B : {\n  }\n}\n"),
		  R"({"name":"Coll","scenes":[{"name":"A"}],"sources":[{"name":"A"}]})")
		<< "nothing after an empty top-level line is read";
}

TEST(ClassicCollectionReader, HeaderNamesDropTheByteBeforeTheColon)
{
	// A colon at the very start has no byte before it to drop, and the whole rest of the line
	// becomes the name.
	EXPECT_EQ(
		parsed_classic("scenes : {\n  Scene 1: {\n  }\n  :odd : {\n  }\n}\n"),
		R"({"name":"Coll","scenes":[{"name":"Scene "},{"name":":odd : {"}],"sources":[{"name":"Scene "},{"name":":odd : {"}]})");
}

TEST(ClassicCollectionReader, AnUnendedLastLineIsNeverRead)
{
	// Only the unended line is lost; the entry and the list are kept although neither was closed.
	EXPECT_EQ(parsed_classic("scenes : {\n  A : {\n    x : 1"),
		  R"({"name":"Coll","scenes":[{"name":"A"}],"sources":[{"name":"A"}]})");
}

TEST(ClassicCollectionReader, BlocksNestDeeperThanTwoHundredLevelsOpenNothing)
{
	std::string text = "scenes : {\n  E : {\n";
	// Each block follows a member, since a block that came first in its body would be dropped.
	for (int i = 0; i < 250; i++)
		text += "    k : 1\n    b : {\n";
	text += "    deep : 1\n";
	const Json root = ParseClassicCollection(text, "Coll");
	const Json *level = &root["scenes"][0];
	int depth = 0;
	while (!(*level)["b"].is_null()) {
		level = &(*level)["b"];
		depth++;
	}
	// The entry is level 1 and the 199 blocks found are levels 2 to 200. The remaining 51 of the
	// 250 open nothing, so "deep" lands in level 200.
	EXPECT_EQ(depth, 199) << "the entry is the first level";
	EXPECT_EQ((*level)["deep"].int_value(), 1) << "the lines of deeper blocks go to the deepest one";
}

TEST(ClassicCollectionReader, StringHelpersApplyTheBackslashRule)
{
	Json::object object;
	// Pairs of backslashes, taken from the left, become one slash each and a single one stays:
	// three in a row give a slash and a backslash, and four give two slashes.
	SetClassicString(object, "k", "a\\\\b\\\\\\c\\");
	EXPECT_EQ(Json(object).dump(), R"({"k":"a/b/\\c\\"})");
	Json::array values;
	AppendClassicValue(values, "\\\\\\\\");
	EXPECT_EQ(Json(values).dump(), R"([{"value":"//"}])");
}
