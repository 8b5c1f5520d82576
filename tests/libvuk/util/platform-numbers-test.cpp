// Decimal conversions that ignore the locale's decimal point.
#include "libvuk/util/platform.h"

#include "temp-folder.hpp"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// A locale whose decimal point is ',': an installed one, else one compiled from the system's sources.
class comma_locale {
      public:
	// Compiling a locale is the slower way, so it is tried only after the installed ones fail. The
	// current name is copied because a later setlocale may overwrite the returned text.
	comma_locale()
	{
		const char *previous = setlocale(LC_NUMERIC, nullptr);
		saved = previous ? previous : "C";
		if (try_names())
			return;
		std::string command =
			"localedef -i de_DE -f UTF-8 '" + compiled.path("de_DE.UTF-8") + "' >/dev/null 2>&1";
		if (system(command.c_str()) == 0) {
			// LOCPATH makes the C library look for locales in the scratch folder, so the second
			// try can find the one just compiled.
			setenv("LOCPATH", compiled.path().c_str(), 1);
			try_names();
		}
	}
	~comma_locale()
	{
		setlocale(LC_NUMERIC, saved.c_str());
		unsetenv("LOCPATH");
	}
	bool active = false;

      private:
	bool try_names()
	{
		for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
			// A locale that loads may still use a dot, so the decimal point itself is checked.
			if (setlocale(LC_NUMERIC, name) && localeconv()->decimal_point[0] == ',') {
				active = true;
				return true;
			}
		}
		setlocale(LC_NUMERIC, saved.c_str());
		return false;
	}

	std::string saved;
	temp_folder compiled;
};

// The size may be smaller than the buffer to provoke a refusal, but must not exceed 64. A negative
// result becomes text such as "<-1>", which no number produces.
std::string to_text(double value, size_t size = 64)
{
	char buffer[64];
	int length = os_dtostr(value, buffer, size);
	if (length < 0)
		return "<" + std::to_string(length) + ">";
	EXPECT_EQ(static_cast<size_t>(length), strlen(buffer));
	return buffer;
}

} // namespace

TEST(DoubleToText, WritesTheShortestUnambiguousForm)
{
	// Whole numbers gain ".0", exponents lose their plus sign and leading zeros ("e-07" becomes
	// "e-7"), and 17 significant digits show in 0.1.
	const struct {
		double value;
		const char *text;
	} cases[] = {
		{1.0, "1.0"},
		{-2.0, "-2.0"},
		{0.5, "0.5"},
		{1e100, "1e100"},
		{9.5367431640625e-07, "9.5367431640625e-7"},
		{1.25e+21, "1.25e21"},
		{0.0, "0.0"},
		{0.1, "0.10000000000000001"},
		{-0x1p-1000, "-9.3326361850321888e-302"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(to_text(c.value), c.text) << c.text;
}

TEST(DoubleToText, RefusesBuffersThatDoNotFit)
{
	// "12" would fit in four bytes, but "12.0" needs five with its terminator.
	EXPECT_EQ(to_text(12, 4), "<-1>") << "no room for the appended .0";
	EXPECT_EQ(to_text(12.5, 4), "<-1>") << "the text itself does not fit";
	EXPECT_EQ(to_text(1.5, 4), "1.5");
	EXPECT_EQ(os_dtostr(1.0, nullptr, 10), -1);
}

TEST(TextToDouble, ParsesADotInEveryLocale)
{
	EXPECT_DOUBLE_EQ(os_strtod("2.5"), 2.5);
	EXPECT_DOUBLE_EQ(os_strtod("-1e3"), -1000.0);
	EXPECT_DOUBLE_EQ(os_strtod(nullptr), 0.0);
	EXPECT_DOUBLE_EQ(os_strtod(("1.5" + std::string(100, '0')).c_str()), 1.5) << "long texts are cut";

	comma_locale comma;
	if (!comma.active)
		GTEST_SKIP() << "no locale with a decimal comma is installed";
	EXPECT_DOUBLE_EQ(os_strtod("2.5"), 2.5);
	EXPECT_EQ(to_text(2.5), "2.5");
	EXPECT_EQ(to_text(-9.5367431640625e-07), "-9.5367431640625e-7");
}
