// Output file names from templates, and path extensions.
#include "libvuk/util/platform.h"
#include "libvuk/util/bmem.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

// Expands file name templates and compares the results with fixed text or with what strftime gives
// for the same moment. Templates that show the time go through a retry loop, because the generator
// reads the clock itself. Returned names are copied into strings and released with bfree.
std::string generate(const char *format, bool space = true, const char *extension = nullptr)
{
	char *name = os_generate_formatted_filename(extension, space, format);
	std::string result = name;
	bfree(name);
	return result;
}

std::string local_time(const char *format, time_t when)
{
	struct tm local;
	localtime_r(&when, &local);
	char text[128];
	strftime(text, sizeof(text), format, &local);
	return text;
}

// Runs the generator until no second boundary falls between it and the expected text.
void expect_time_name(const char *format, bool space, const char *extension, const char *time_format,
		      const std::string &suffix)
{
	for (int attempt = 0; attempt < 5; attempt++) {
		time_t before = time(nullptr);
		std::string name = generate(format, space, extension);
		// An unchanged second before and after means the name was made within it; otherwise the
		// attempt is thrown away.
		if (time(nullptr) != before)
			continue;
		EXPECT_EQ(name, local_time(time_format, before) + suffix) << format;
		return;
	}
	FAIL() << "the clock never held still";
}

} // namespace

TEST(FormattedFilename, ExpandsDateAndTimeSpecifiers)
{
	// Doubled letters are read as a unit: "%MM" is the month while "%M" is the minute, and "%mm"
	// is the minute while "%m" is the month.
	expect_time_name("%CCYY-%MM-%DD %hh-%mm-%ss", false, "mkv", "%Y-%m-%d_%H-%M-%S", ".mkv");
	expect_time_name("%CCYY-%MM-%DD %hh-%mm-%ss", true, nullptr, "%Y-%m-%d %H-%M-%S", "");
	// An empty extension adds no dot, just like a null one.
	expect_time_name("%YY%M%m %d%H%I %y%Y %S%a%A%b%B", true, "", "%y%M%m %d%H%I %y%Y %S%a%A%b%B", "");
}

TEST(FormattedFilename, PercentSignsAndUnknownSpecifiers)
{
	EXPECT_EQ(generate("100%%"), "100%");
	EXPECT_EQ(generate("50%q"), "50q");
	EXPECT_EQ(generate("end%"), "end");
	EXPECT_EQ(generate("%%%%"), "%%");
	EXPECT_EQ(generate(""), "");
}

TEST(FormattedFilename, VideoSpecifiersWithoutVideoReadAsZero)
{
	EXPECT_EQ(generate("%FPS %CRES %ORES %VF", false, "flv"), "0_0x0_0x0_None.flv");
}

TEST(FormattedFilename, SecondsSinceTheEpoch)
{
	time_t before = time(nullptr);
	std::string name = generate("t%s");
	time_t after = time(nullptr);
	// Skips the leading "t" to leave the number.
	long long seconds = std::stoll(name.substr(1));
	EXPECT_GE(seconds, before);
	EXPECT_LE(seconds, after);
}

TEST(FormattedFilename, CutsNamesTo255Bytes)
{
	std::string format(300, 'x');
	// The limit covers name and extension together: 300 letters leave no room for ".mp4", while
	// 252 leave three bytes, ".mp".
	EXPECT_EQ(generate(format.c_str(), true, "mp4"), std::string(255, 'x'));
	std::string near(252, 'y');
	EXPECT_EQ(generate(near.c_str(), true, "mp4"), near + ".mp") << "the extension may be cut";
}

TEST(FormattedFilename, SpacesBecomeUnderscoresOnRequest)
{
	EXPECT_EQ(generate("a b  c", false), "a_b__c");
	EXPECT_EQ(generate("a b  c", true), "a b  c");
}

TEST(PathExtension, PointsAtTheLastDotOfTheFileName)
{
	const char *path = "a/b.tar.gz";
	// Offset 7 is the dot of ".gz"; the earlier one at 3 does not count.
	EXPECT_EQ(os_get_path_extension(path), path + 7);
	// A dot in a folder name is no extension, whichever slash follows it.
	EXPECT_EQ(os_get_path_extension("dir.d/file"), nullptr);
	EXPECT_EQ(os_get_path_extension("dir.d\\file"), nullptr);
	EXPECT_EQ(os_get_path_extension("file"), nullptr);
	EXPECT_STREQ(os_get_path_extension("x.json"), ".json");
	EXPECT_EQ(os_get_path_extension(nullptr), nullptr);
}
