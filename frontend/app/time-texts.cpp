// Local-time and version texts.
#include "app/time-texts.hpp"

#include "libvuk/vuk.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Formats the local time and the core's version as text. The time functions each take one snapshot
// from local_now, which splits a single clock reading into calendar fields and milliseconds, so
// that both parts belong to the same moment.
struct LocalTime {
	std::tm fields;
	unsigned milliseconds;
};

LocalTime local_now()
{
	const auto now = std::chrono::system_clock::now();
	const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
	const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
	LocalTime local{};
	// Fills the caller's own buffer, whereas localtime shares a static one between threads.
	localtime_r(&seconds, &local.fields);
	local.milliseconds =
		static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count());
	return local;
}

} // namespace

std::string MakeDateTimeFileName()
{
	const std::tm t = local_now().fields;
	char name[256];
	// tm counts years from 1900 and months from 0, so 124 and 2 print as 2024 and 03.
	snprintf(name, sizeof(name), "%d-%02d-%02d%c%02d-%02d-%02d.%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, ' ',
		 t.tm_hour, t.tm_min, t.tm_sec, "txt");
	return name;
}

std::string CurrentDateTimeString()
{
	const std::tm t = local_now().fields;
	char text[80];
	strftime(text, sizeof(text), "%Y-%m-%d, %X", &t);
	return text;
}

std::string CurrentTimeString()
{
	const LocalTime now = local_now();
	char text[80];
	size_t length = strftime(text, sizeof(text), "%T", &now.fields);
	// A tail such as ".042" takes 5 bytes with its terminating NUL; "%T" uses 8 of the 80, so it
	// fits.
	if (length > 0 && sizeof(text) - length > 5)
		snprintf(text + length, sizeof(text) - length, ".%03u", now.milliseconds);
	return text;
}

std::string GetVersionString(bool platform)
{
	std::string version = vuk_get_version_string();
	if (platform) {
		version += " (";
		version += "64-bit, ";
		version += "linux)";
	}
	return version;
}
