// File base names, line taking and replacing in the importers' texts.
#include "importers/importer-text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BaseNameCase {
	std::string path;
	std::string base;
};

struct LineCase {
	std::string text;
	std::string line;
	std::string rest;
};

} // namespace

TEST(ImporterText, FileBaseNameTakesTheLastPartWithoutItsLastExtension)
{
	// Slash and backslash both separate, and the later of the two counts. A dot in a folder name,
	// as in "/home/me.d/Show", starts no extension.
	const BaseNameCase cases[] = {
		{"/home/me/collections/Show.json", "Show"},
		{"C:\\Users\\me\\Show.xconfig", "Show"},
		{"C:\\Users/me\\folder/Show.json", "Show"},
		{"/home/me\\Show.json", "Show"},
		{"/home/me/Show.backup.json", "Show.backup"},
		{"/home/me.d/Show", "Show"},
		{"Show.json", "Show"},
		{"/home/me/.json", ""},
		{"/home/me/", ""},
		{"C:\\Users\\", ""},
		{"", ""},
	};
	for (const BaseNameCase &c : cases)
		EXPECT_EQ(GetFileBaseName(c.path), c.base) << c.path;
}

TEST(ImporterText, FirstLineEndsAtALineFeedAfterCarriageReturnsGo)
{
	// A line feed ends the line wherever one exists, even after a 0xFF byte. Without one, the
	// first 0xFF ends it, and failing that a zero byte. With none of the three, the line is empty
	// and the text stays whole. The strings holding a zero byte need an explicit length, or they
	// would end there.
	const LineCase cases[] = {
		{"x\r\ny", "x", "y"},
		{"x\n", "x", ""},
		{"\nx\n", "", "x\n"},
		{"a\rb\n", "a\rb", ""},
		{"a\r\r\r\nb", "a", "b"},
		{"a\r\n\r\nb\n", "a", "\nb\n"},
		{"last line", "", "last line"},
		{"", "", ""},
		{std::string("x\xffy", 3), "x", "y"},
		{std::string("x\0y", 3), "x", "y"},
		{std::string("x\0y\xffz", 5), std::string("x\0y", 3), "z"},
		{std::string("x\xffy\nz", 5), "x\xffy", "z"},
	};
	for (const LineCase &c : cases) {
		std::string text = c.text;
		EXPECT_EQ(TakeFirstLine(text), c.line) << c.text;
		EXPECT_EQ(text, c.rest) << c.text;
	}
}

TEST(ImporterText, LinesComeOutAsFromTextNormalisedOnce)
{
	std::string text = "one\r\ntwo\r\r\nthree\rstill\nfour";
	EXPECT_EQ(TakeFirstLine(text), "one");
	EXPECT_EQ(TakeFirstLine(text), "two");
	EXPECT_EQ(TakeFirstLine(text), "three\rstill");
	// An empty result alone does not tell an empty line from an unended one; the text that is left
	// does.
	EXPECT_EQ(TakeFirstLine(text), "");
	EXPECT_EQ(text, "four") << "an unended last line stays";
}

TEST(ImporterText, ReplaceAllRepeatsUntilThePatternIsGone)
{
	EXPECT_EQ(ReplaceAll("a:b:c", ":", "#3A"), "a#3Ab#3Ac");
	EXPECT_EQ(ReplaceAll("C:\\a\\b", "\\", "/"), "C:/a/b");
	EXPECT_EQ(ReplaceAll("a/b", "/", "\\\\"), "a\\\\b");
	// A match that the replacement completes from before it is replaced too.
	EXPECT_EQ(ReplaceAll("abb", "ab", "a"), "a");
	EXPECT_EQ(ReplaceAll("&amp;lt;", "&lt;", "<"), "&amp;lt;");
	EXPECT_EQ(ReplaceAll("", "x", "y"), "");
}
