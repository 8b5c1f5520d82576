// Output, profile and collection file names, and the version and time texts.
#include "app/output-file-names.hpp"

#include "app/app-paths.hpp"
#include "app/time-texts.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace fs = std::filesystem;

// Checks the helpers that turn a container, a format text or a profile name into a file name, and
// the texts for version and time. The table tests call plain functions, while the FreeFileNames
// tests create real files below the fixture's root, because numbering depends on what exists on
// disk. Several helpers rewrite the string they are given, so a test sets the variable again
// before it asks for another name.
TEST(OutputFileNames, ExtensionsOfContainers)
{
	const std::pair<const char *, const char *> cases[] = {
		{"fragmented_mp4", "mp4"},
		{"hybrid_mp4", "mp4"},
		{"fragmented_mov", "mov"},
		{"hybrid_mov", "mov"},
		{"hls", "m3u8"},
		{"mpegts", "ts"},
		{"mkv", "mkv"},
		{"flv", "flv"},
	};
	for (const auto &[container, extension] : cases)
		EXPECT_EQ(GetFormatExtension(container), extension) << container;
}

TEST(OutputFileNames, ReplacesCharactersThatNoFileNameHolds)
{
	std::string text = R"(a\b*c?d"e|f:g>h<i/j)";
	ReplaceInvalidFilenameChars(text);
	// The backslash turns into a slash and the slash stays, so folders survive; the other seven
	// characters each become one underscore.
	EXPECT_EQ(text, "a/b_c_d_e_f_g_h_i/j");
}

TEST(OutputFileNames, AffixesGoAroundTheFileNameOfTheFormat)
{
	struct AffixCase {
		const char *format;
		const char *prefix;
		const char *suffix;
		const char *result;
	};
	// The prefix goes behind the last slash, and a space is added only where the affix brings
	// none: "Replay" and "Replay " both give "Replay %CCYY". A slash at the very start does not
	// count as a folder, hence "Replay /%CCYY". Affixes are cleaned too, as "Re:play" shows.
	const AffixCase cases[] = {
		{"rec/%CCYY", "Replay", "", "rec/Replay %CCYY"},     {"%CCYY", "", "x", "%CCYY x"},
		{"%CCYY", "Replay ", " x", "Replay %CCYY x"},        {"/%CCYY", "Replay", "", "Replay /%CCYY"},
		{"a\\b\\%CCYY", "Re:play", "", "a/b/Re_play %CCYY"}, {"%CCYY", "", "", "%CCYY"},
	};
	for (const AffixCase &c : cases)
		EXPECT_EQ(GetFilenameFormatWithAffixes(c.format, c.prefix, c.suffix), c.result) << c.format;
}

class FreeFileNames : public FrontendTest {};

TEST_F(FreeFileNames, NumberTheNameUntilNoSuchFileExists)
{
	const std::string a = (root / "a.mkv").string();
	std::string path = a;
	MakeFreeOutputFileName(path, false);
	EXPECT_EQ(path, a);

	WriteFile(a, "");
	MakeFreeOutputFileName(path, false);
	// Numbering starts at 2, since the file without a number counts as the first.
	EXPECT_EQ(path, (root / "a (2).mkv").string());
	path = a;
	MakeFreeOutputFileName(path, true);
	EXPECT_EQ(path, (root / "a_2.mkv").string());

	WriteFile(root / "a (2).mkv", "");
	path = a;
	MakeFreeOutputFileName(path, false);
	EXPECT_EQ(path, (root / "a (3).mkv").string());

	// A name without an extension comes back unchanged even though the file exists.
	WriteFile(root / "noextension", "");
	path = (root / "noextension").string();
	MakeFreeOutputFileName(path, false);
	EXPECT_EQ(path, (root / "noextension").string());
}

TEST_F(FreeFileNames, UnusedNamesGetANumberWithoutSeparator)
{
	std::string path = (root / "Untitled").string();
	EXPECT_TRUE(FindUnusedFileName(path, "ini"));
	EXPECT_EQ(path, (root / "Untitled.ini").string());
	WriteFile(root / "Untitled.ini", "");
	WriteFile(root / "Untitled2.ini", "");
	// Untitled.ini and Untitled2.ini are both taken, so the search must go on to 3.
	path = (root / "Untitled").string();
	EXPECT_TRUE(FindUnusedFileName(path, "ini"));
	EXPECT_EQ(path, (root / "Untitled3.ini").string());
}

TEST_F(FreeFileNames, ParentFoldersAreMadeWithForwardSlashes)
{
	std::string path = (root / "one\\two/three.mkv").string();
	CreateParentDirectories(path);
	EXPECT_EQ(path, (root / "one/two/three.mkv").string());
	EXPECT_TRUE(fs::is_directory(root / "one/two"));
}

TEST(OutputFileNames, SafeNamesKeepLettersDigitsAndUnderscores)
{
	struct SafeCase {
		const char *name;
		bool result;
		const char *file;
	};
	// Blanks and tabs become underscores, punctuation is dropped, and letters beyond ASCII stay.
	// If nothing is left, a fixed name stands in; only an empty name fails.
	const SafeCase cases[] = {
		{"My Profile!", true, "My_Profile"},
		{"!?.,", true, "characters_only"},
		{"Über Szene 2", true, "Über_Szene_2"},
		{"tab\there", true, "tab_here"},
		{"", false, ""},
	};
	for (const SafeCase &c : cases) {
		std::string file;
		EXPECT_EQ(GetFileSafeName(c.name, file), c.result) << c.name;
		if (c.result) {
			EXPECT_EQ(file, c.file) << c.name;
		}
	}
}

TEST(TimeTexts, VersionWithAndWithoutThePlatform)
{
	EXPECT_EQ(GetVersionString(false), vuk_get_version_string());
	EXPECT_EQ(GetVersionString(true), std::string(vuk_get_version_string()) + " (64-bit, linux)");
}

TEST(TimeTexts, FormsOfDateAndTime)
{
	// The time is written with hyphens here because the text serves as a file name; the clock text
	// below uses colons.
	EXPECT_TRUE(std::regex_match(MakeDateTimeFileName(), std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")));
	EXPECT_TRUE(std::regex_match(CurrentTimeString(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3})")));
	EXPECT_TRUE(std::regex_match(CurrentDateTimeString(), std::regex(R"(\d{4}-\d\d-\d\d, .+)")));
}
