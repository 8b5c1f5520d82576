// Decimal numbers to text and back with '.' as the decimal point in every locale.
#include "platform.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Converts doubles to text and back through the C library, swapping the current locale's decimal
// point for '.' on the way out and the reverse on the way in. Writing also gives whole numbers a
// ".0" and shortens exponents, so the text looks the same in each locale.
char locale_decimal_point()
{
	const struct lconv *conventions = localeconv();
	if (!conventions || !conventions->decimal_point || !conventions->decimal_point[0])
		return '.';
	return conventions->decimal_point[0];
}

// "1.5e+07" becomes "1.5e7" and "1e-07" becomes "1e-7".
size_t shorten_exponent(char *text, size_t length)
{
	char *exponent = strchr(text, 'e');
	if (!exponent)
		return length;

	char *read = exponent + 1;
	char *write = exponent + 1;
	if (*read == '+')
		read++;
	else if (*read == '-')
		*write++ = *read++;
	// Stops before the last digit, so "e+00" still becomes "e0".
	while (read[0] == '0' && read[1] >= '0' && read[1] <= '9')
		read++;
	while (*read)
		*write++ = *read++;
	*write = 0;
	return static_cast<size_t>(write - text);
}

} // namespace

extern "C" {

double os_strtod(const char *text)
{
	char copy[64];
	snprintf(copy, sizeof(copy), "%.63s", text ? text : "");

	char point = locale_decimal_point();
	if (point != '.') {
		char *dot = strchr(copy, '.');
		if (dot)
			*dot = point;
	}
	return strtod(copy, nullptr);
}

int os_dtostr(double value, char *dst, size_t size)
{
	if (!dst || size == 0)
		return -1;
	// Seventeen significant digits are enough to read the same finite double back.
	int written = snprintf(dst, size, "%.17g", value);
	if (written < 0 || static_cast<size_t>(written) >= size)
		return -1;
	size_t length = static_cast<size_t>(written);

	char point = locale_decimal_point();
	if (point != '.') {
		char *found = strchr(dst, point);
		if (found)
			*found = '.';
	}

	// 3 prints as "3" and becomes "3.0"; 1e20 prints as "1e+20", is left alone here and ends as
	// "1e20".
	if (!strchr(dst, '.') && !strchr(dst, 'e')) {
		if (length + 3 >= size)
			return -1;
		memcpy(dst + length, ".0", 3);
		length += 2;
	}

	return static_cast<int>(shorten_exponent(dst, length));
}

} // extern "C"
