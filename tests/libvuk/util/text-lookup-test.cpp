// Locale files: keys, quoted and bare values, escapes, comments and overriding files.
#include <gtest/gtest.h>

#include "libvuk/util/text-lookup.h"
#include "tests/libvuk/util/temp-folder.hpp"

#include <string>

namespace {

// The same file text may appear in several cases, each asking for another key, to show how a
// damaged line affects the lines after it.
struct locale_case {
	std::string file;
	const char *key;
	const char *value; // null: missing
};

} // namespace

TEST(TextLookup, ReadsLocaleLines)
{
	// In quoted values \n, \t, \r and \" are converted, while other pairs, the double backslash
	// included, keep their backslashes. A missing end quote ends the value at the line end. Bare
	// values stop at white space or #. Blanks around names are not skipped: "Key =x" gives Key a
	// single space, and " Key=x" defines a key named by one space.
	const locale_case cases[] = {
		{"Basic.Title=\"Hello, big # world = yes\"\n", "Basic.Title", "Hello, big # world = yes"},
		{"Key=\"line\\none\"\n", "Key", "line\none"},
		{"Key=\"say \\\"hi\\\" now\"\n", "Key", "say \"hi\" now"},
		{"Key=\"tab\\tcr\\r\"\n", "Key", "tab\tcr\r"},
		{"Key=\"double \\\\ stays\"\n", "Key", "double \\\\ stays"},
		{"Key=\"other \\q stays\"\n", "Key", "other \\q stays"},
		{"Key=\"unterminated rest of line\nNext=1\n", "Key", "unterminated rest of line"},
		{"Key=\"unterminated rest of line\nNext=1\n", "Next", "1"},
		{"Key=two words\n", "Key", "two"},
		{"Key=bare#comment\n", "Key", "bare"},
		{"Key =x\n", "Key", " "},
		{" Key=x\n", "Key", nullptr},
		{" Key=x\n", " ", "Key"},
		{"# Key=x\n", "Key", nullptr},
		{"# Key=x\nKey=y\n", "Key", "y"},
		{"Key\nOther=1\n", "Key", nullptr},
		{"Key\nOther=1\n", "Other", "1"},
		{"Key=\nOther=1\n", "Key", nullptr},
		{"Key=\"a\" trailing junk\nOther=2", "Other", "2"},
		{"Key=first\nKey=second\n", "Key", "second"},
		{"Key=\"crlf\"\r\nOther=\"x\"\r\n", "Key", "crlf"},
		{"Key=\"crlf\"\r\nOther=\"x\"\r\n", "Other", "x"},
		{"Key=bare\r\n", "Key", "bare"},
		{"\xEF\xBB\xBFKey=bom\n", "Key", "bom"},
		{"Key==x\n", "Key", "="},
		{"Key=\"\"\nOther=1\n", "Key", ""},
		{"Key=\"\"\nOther=1\n", "Other", "1"},
	};

	// One folder serves all cases; every pass overwrites the same file and builds a new lookup
	// from it.
	temp_folder folder;
	for (const auto &c : cases) {
		folder.write("en-US.ini", c.file);
		text_lookup_t *lookup = text_lookup_create(folder.path("en-US.ini").c_str());
		ASSERT_NE(lookup, nullptr) << c.file;

		// A marker value: a failed search must leave the caller's pointer as it was, which the
		// else branch checks.
		const char *value = "untouched";
		bool found = text_lookup_getstr(lookup, c.key, &value);
		if (c.value) {
			EXPECT_TRUE(found) << c.file;
			EXPECT_STREQ(value, c.value) << c.file;
		} else {
			EXPECT_FALSE(found) << c.file;
			EXPECT_STREQ(value, "untouched") << c.file;
		}
		text_lookup_destroy(lookup);
	}
}

TEST(TextLookup, LaterFilesOverrideEarlierOnes)
{
	temp_folder folder;
	folder.write("en-US.ini", "Ok=\"OK\"\nCancel=\"Cancel\"\n");
	folder.write("de-DE.ini", "Cancel=\"Abbrechen\"\n");
	folder.write("empty.ini", "");
	folder.write("comments.ini", "# nothing here\n");

	text_lookup_t *lookup = text_lookup_create(folder.path("en-US.ini").c_str());
	ASSERT_NE(lookup, nullptr);
	EXPECT_TRUE(text_lookup_add(lookup, folder.path("de-DE.ini").c_str()));
	EXPECT_FALSE(text_lookup_add(lookup, folder.path("missing.ini").c_str()));
	// An empty file is refused, yet one holding only a comment is accepted below even though it
	// adds no keys.
	EXPECT_FALSE(text_lookup_add(lookup, folder.path("empty.ini").c_str()));
	EXPECT_FALSE(text_lookup_add(lookup, nullptr));
	EXPECT_TRUE(text_lookup_add(lookup, folder.path("comments.ini").c_str()));

	const char *value = nullptr;
	// Read after the refused files, so this also shows that a failed add leaves the earlier
	// entries in place.
	EXPECT_TRUE(text_lookup_getstr(lookup, "Cancel", &value));
	EXPECT_STREQ(value, "Abbrechen");
	EXPECT_TRUE(text_lookup_getstr(lookup, "Ok", &value));
	EXPECT_STREQ(value, "OK");
	// Keys are compared with case, so "ok" does not find "Ok".
	EXPECT_FALSE(text_lookup_getstr(lookup, "ok", &value));
	text_lookup_destroy(lookup);
}

TEST(TextLookup, CreateFailsWithoutAUsableFirstFile)
{
	temp_folder folder;
	folder.write("empty.ini", "");
	// Only the three bytes of the UTF-8 mark. Nothing is left after them, so creation fails as for
	// an empty file.
	folder.write("mark-only.ini", "\xEF\xBB\xBF");
	EXPECT_EQ(text_lookup_create(nullptr), nullptr);
	EXPECT_EQ(text_lookup_create(folder.path("missing.ini").c_str()), nullptr);
	EXPECT_EQ(text_lookup_create(folder.path("empty.ini").c_str()), nullptr);
	EXPECT_EQ(text_lookup_create(folder.path("mark-only.ini").c_str()), nullptr);

	const char *value = nullptr;
	EXPECT_FALSE(text_lookup_getstr(nullptr, "x", &value));
	text_lookup_destroy(nullptr);
}
