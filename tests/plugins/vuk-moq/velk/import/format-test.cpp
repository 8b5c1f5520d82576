// Choosing the importer by format name: exact names only, the deprecated aliases warned about.
#include <gtest/gtest.h>

#include "moq-lite/log/capture.hpp"
#include "velk/import/format.hpp"

using namespace velk;

namespace {

// Checks how `import_format_parse` turns a format name into an `ImportKind`, or into an error that
// carries the name. Deprecated aliases still resolve but log a warning, so the tests read both the
// result and the captured log.
TEST(ImportFormat, RefusesNamesOutsideTheTableWithTheNameAsGiven)
{
	// Wrong case, stray spaces and the empty name all fail, so nothing is trimmed or folded before
	// the comparison.
	for (std::string name : {"", "H264", " avc3", "avc3 ", "vp9", "AAC", "mp4"}) {
		auto kind = import_format_parse(name);
		ASSERT_FALSE(kind) << name;
		ASSERT_TRUE(kind.error().is<Error::UnknownFormat>()) << name;
		EXPECT_EQ(kind.error().get<Error::UnknownFormat>()->name, name);
		EXPECT_EQ(kind.error().message(), "unknown format: " + name);
	}
}

TEST(ImportFormat, WarnsOnceAboutEachDeprecatedAlias)
{
	for (std::string name : {"h264", "annex-b"}) {
		// A new capture for each alias keeps the first one's warning out of the second one's
		// count.
		moq_lite::log::Capture capture;
		(void)import_format_parse(name);
		auto warnings = capture.events();
		ASSERT_EQ(warnings.size(), 1u) << name;
		EXPECT_EQ(warnings[0].target, "velk::import::decoder");
		EXPECT_EQ(warnings[0].level, moq_lite::log::Level::Warn);
		EXPECT_EQ(warnings[0].message, "format '" + name + "' is deprecated, use 'avc3' instead");
	}
}

TEST(ImportFormat, WarnsAboutNoOtherName)
{
	moq_lite::log::Capture capture;
	// "vp9" is unknown, yet its refusal is reported through the result alone and logs nothing.
	for (const char *name : {"avc3", "hev1", "fmp4", "cmaf", "aac", "opus", "vp9"})
		(void)import_format_parse(name);
	EXPECT_TRUE(capture.events().empty());
}

TEST(ImportFormat, ChoosesTheImporterOfEachKnownName)
{
	struct Case {
		const char *name;
		ImportKind kind;
	} cases[] = {
		{"avc3", ImportKind::Avc3}, {"h264", ImportKind::Avc3}, {"annex-b", ImportKind::Avc3},
		{"hev1", ImportKind::Hev1}, {"fmp4", ImportKind::Fmp4}, {"cmaf", ImportKind::Fmp4},
		{"aac", ImportKind::Aac},   {"opus", ImportKind::Opus},
	};
	for (const Case &c : cases) {
		auto kind = import_format_parse(c.name);
		ASSERT_TRUE(kind) << c.name;
		EXPECT_EQ(*kind, c.kind) << c.name;
	}
}

} // namespace
