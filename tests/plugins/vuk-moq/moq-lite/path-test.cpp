// Paths: normalisation, join, prefix stripping on segment boundaries, first-segment split.
#include <gtest/gtest.h>

#include "moq-lite/path.hpp"

#include <unordered_set>

using namespace moq_lite;

TEST(Path, NormalisesSlashes)
{
	struct Case {
		const char *text;
		const char *normal;
	};
	const Case cases[] = {
		{"", ""},
		{"/", ""},
		{"///", ""},
		{"/a/b/", "a/b"},
		{"a//b///c", "a/b/c"},
		{"//a//", "a"},
		{"a/b", "a/b"},
		{"/live//room/", "live/room"},
	};
	for (const auto &c : cases) {
		// The same text goes through both constructors, from a view and from an owned string,
		// which must normalise alike.
		EXPECT_EQ(Path(std::string_view(c.text)).text(), c.normal) << c.text;
		EXPECT_EQ(Path(std::string(c.text)).text(), c.normal) << c.text;
	}
	EXPECT_EQ(Path("/live//room/"), Path("live/room"));
	// Both spellings become "a/b", so they must be equal and hash alike; a hash of the text as
	// given could let both into the set.
	EXPECT_EQ(std::unordered_set<Path>({Path("a//b"), Path("a/b/")}).size(), 1u);
}

TEST(Path, JoinAddsOneSlashBetweenNonEmptySides)
{
	EXPECT_EQ(path_join(Path(), "x").text(), "x");
	EXPECT_EQ(path_join(Path("a"), "").text(), "a");
	// The text on the right is normalised before joining, so its own slashes do not double the
	// separator.
	EXPECT_EQ(path_join(Path("a"), "/b/").text(), "a/b");
	EXPECT_EQ(path_join(Path("a/b"), "c/d").text(), "a/b/c/d");
	EXPECT_EQ(path_join(Path("a/b"), Path("c")).text(), "a/b/c");
	EXPECT_EQ(path_join(Path(), Path()).text(), "");
}

TEST(Path, StripPrefixWorksOnSegmentBoundaries)
{
	struct Case {
		const char *path;
		const char *prefix;
		// An empty optional means the prefix does not match; an empty string means it matched the
		// whole path.
		std::optional<std::string> rest;
	};
	// Matching characters are not enough: "a/bc" starts with "a/b", but the next character is c
	// and not a slash, so it is refused. The empty prefix matches any path and removes nothing.
	const Case cases[] = {
		{"a/b/c", "a/b", "c"},
		{"a/b/c", "a", "b/c"},
		{"a/b/c", "a/b/c", ""},
		{"a/b/c", "a/bc", std::nullopt},
		{"a/b/c", "a/b/c/d", std::nullopt},
		{"a/bc", "a/b", std::nullopt},
		{"a/b/c", "", "a/b/c"},
		{"", "", ""},
		{"é/x", "é", "x"},
		{"roomx/a", "room", std::nullopt},
	};
	for (const auto &c : cases) {
		auto rest = Path(c.path).strip_prefix(Path(c.prefix));
		// Both sides agree on having a value from here on, so the expected text can be read
		// whenever the result is there.
		ASSERT_EQ(rest.has_value(), c.rest.has_value()) << c.path << " minus " << c.prefix;
		if (rest) {
			EXPECT_EQ(rest->text(), *c.rest) << c.path << " minus " << c.prefix;
		}
	}
}

TEST(Path, SplitsOffTheFirstSegment)
{
	const Path path("a/b/c");
	auto split = path.split_first();
	ASSERT_TRUE(split);
	EXPECT_EQ(split->first, "a");
	EXPECT_EQ(split->second.text(), "b/c");

	const Path single("a");
	auto last = single.split_first();
	ASSERT_TRUE(last);
	EXPECT_EQ(last->first, "a");
	// The last segment leaves an empty path, and an empty path gives no split, so repeated
	// splitting comes to an end.
	EXPECT_TRUE(last->second.empty());

	EXPECT_FALSE(Path().split_first());
}

TEST(Path, DisplaysItsText)
{
	EXPECT_EQ(to_string(Path("/x/y")), "x/y");
	EXPECT_EQ(debug_string(Path("x")), "Path(\"x\")");
}
