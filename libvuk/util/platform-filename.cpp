// Output file names built from a template of date, time and video-settings specifiers, and path extensions.
#include "platform.h"
#include "video-settings-internal.hpp"

#include "bmem.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Builds output file names from a template and finds the extension of a path. The template is
// walked from left to right, trying time specifiers before video ones, and inserted text is
// stepped over rather than scanned again. Space replacement, the extension and the length limit
// follow the walk in that order. The result is a bmalloc allocation that passes to the caller.
struct time_specifier {
	const char *specifier;
	// Null: the specifier is itself the time format.
	const char *time_format;
};

// Longer specifiers come before the shorter ones they start with.
constexpr time_specifier time_specifiers[] = {
	{"%CCYY", "%Y"}, {"%YY", "%y"},   {"%MM", "%m"},   {"%DD", "%d"},   {"%hh", "%H"},   {"%mm", "%M"},
	{"%ss", "%S"},   {"%%", "%%"},    {"%a", nullptr}, {"%A", nullptr}, {"%b", nullptr}, {"%B", nullptr},
	{"%d", nullptr}, {"%H", nullptr}, {"%I", nullptr}, {"%m", nullptr}, {"%M", nullptr}, {"%p", nullptr},
	{"%S", nullptr}, {"%y", nullptr}, {"%Y", nullptr}, {"%z", nullptr}, {"%Z", nullptr},
};

// Indexed by the numeric output format, so the order of the entries matters.
constexpr const char *pixel_format_names[] = {
	"None", "I420", "NV12", "YVYU", "YUY2", "UYVY", "RGBA", "BGRA", "BGRX", "Y800", "I444", "BGR3", "I422",
	"I40A", "I42A", "YUVA", "AYUV", "I010", "P010", "I210", "I412", "YA2L", "P216", "P416", "v210", "R10l",
};

constexpr size_t max_file_name = 255;

const char *pixel_format_name(int format)
{
	constexpr int count = static_cast<int>(sizeof(pixel_format_names) / sizeof(pixel_format_names[0]));
	// Zero, negative and too large values all give "None".
	return format > 0 && format < count ? pixel_format_names[format] : "None";
}

bool starts_with(const std::string &text, size_t position, const char *prefix)
{
	// compare clips at the end of the text, so a specifier cut short there does not match. The
	// position must not exceed the text's size, or compare throws.
	return text.compare(position, strlen(prefix), prefix) == 0;
}

bool has_non_space(const char *text)
{
	for (; *text; text++)
		if (*text != ' ')
			return true;
	return false;
}

// Fills buffer from the first time specifier at the position that yields text; answers the
// specifier's length when the text may replace it, 0 otherwise.
size_t expand_time(const std::string &name, size_t position, const struct tm &now, char *buffer, size_t size)
{
	for (const auto &entry : time_specifiers) {
		if (buffer[0])
			break;
		if (!starts_with(name, position, entry.specifier))
			continue;
		// strftime returns 0 for an empty result as well as for one that does not fit, and in the
		// latter case the buffer's contents are unspecified, hence the reset.
		if (strftime(buffer, size, entry.time_format ? entry.time_format : entry.specifier, &now) == 0)
			buffer[0] = 0;
		if (has_non_space(buffer))
			return strlen(entry.specifier);
	}
	return 0;
}

size_t expand_video(const std::string &name, size_t position, const libvuk::os::video_settings &video, time_t now,
		    char *buffer, size_t size)
{
	if (starts_with(name, position, "%FPS")) {
		// 30000 over 1001 prints "29.97". Denominators 0 and 1 print the numerator alone, which
		// also keeps 0 out of the division.
		if (video.fps_den > 1)
			snprintf(buffer, size, "%.2f", static_cast<double>(video.fps_num) / video.fps_den);
		else
			snprintf(buffer, size, "%u", video.fps_num);
		return 4;
	}
	if (starts_with(name, position, "%CRES")) {
		snprintf(buffer, size, "%ux%u", video.base_width, video.base_height);
		return 5;
	}
	if (starts_with(name, position, "%ORES")) {
		snprintf(buffer, size, "%ux%u", video.output_width, video.output_height);
		return 5;
	}
	if (starts_with(name, position, "%VF")) {
		snprintf(buffer, size, "%s", pixel_format_name(video.output_format));
		return 3;
	}
	if (starts_with(name, position, "%s")) {
		snprintf(buffer, size, "%lld", static_cast<long long>(now));
		return 2;
	}
	return 0;
}

} // namespace

extern "C" {

const char *os_get_path_extension(const char *path)
{
	if (!path)
		return nullptr;
	// Scanning backwards stops at the last separator, so a dot in a folder name does not count.
	// "c.tar.gz" gives ".gz", dot included, as a pointer into path; "a.b/c" gives null.
	for (size_t i = strlen(path); i > 0; i--) {
		char c = path[i - 1];
		if (c == '/' || c == '\\')
			return nullptr;
		if (c == '.')
			return path + i - 1;
	}
	return nullptr;
}

char *os_generate_formatted_filename(const char *extension, bool space, const char *format)
{
	// One clock reading serves the whole name, so its parts agree with each other.
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);

	libvuk::os::video_settings video;
	libvuk::os::current_video_settings(video);

	std::string name = format ? format : "";
	size_t position = 0;
	while (position < name.size()) {
		char buffer[128] = {};
		size_t replaced = expand_time(name, position, local, buffer, sizeof(buffer));
		if (!buffer[0])
			replaced = expand_video(name, position, video, now, buffer, sizeof(buffer));

		if (buffer[0]) {
			if (replaced)
				name.replace(position, replaced, buffer);
			// Passing the inserted text lets "%%Y" become a literal "%Y" instead of a year.
			position += strlen(buffer);
		} else if (name[position] == '%') {
			// An unknown specifier loses its percent sign and keeps its letters: "%q" becomes "q".
			// The position stays, because the next byte has moved into it.
			name.erase(position, 1);
		} else {
			position++;
		}
	}

	// Done before the extension is added, so spaces in the extension stay.
	if (!space)
		for (char &c : name)
			if (c == ' ')
				c = '_';

	if (extension && *extension) {
		name += '.';
		name += extension;
	}
	// The limit counts bytes of the joined name, extension included.
	if (name.size() > max_file_name)
		name.resize(max_file_name);

	auto *result = static_cast<char *>(bmalloc(name.size() + 1));
	memcpy(result, name.c_str(), name.size() + 1);
	return result;
}

} // extern "C"
