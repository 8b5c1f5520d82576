// The crash report file. Nothing here may allocate, lock or show a window: the process is inside a
// fatal signal, and Qt, the heap and the log may be what broke.
#include "app/main-crash-handler.hpp"

#include "app/crash-log-folder.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Writes a crash message to a dated file and ends the process, using only memory set aside
// beforehand. PrepareMainCrashHandler does the work that allocates or locks, finding the folder
// and the UTC offset, and leaves the results in these statics. MainCrashHandler then formats the
// report, derives the file name by arithmetic, and writes both file and notice with system calls.
// An empty folder means no file, only the notice on standard error.
char crash_folder[4096];
long crash_utc_offset = 0;
// Static, because the stack of a signal handler may be too small for it.
char report[crash_report_size];

void write_all(int descriptor, const char *text, size_t length)
{
	// write may take fewer bytes than asked, so the rest is offered again until an error or a zero
	// result.
	while (length > 0) {
		const ssize_t written = write(descriptor, text, length);
		if (written <= 0)
			return;
		text += written;
		length -= static_cast<size_t>(written);
	}
}

void write_text(int descriptor, const char *text)
{
	write_all(descriptor, text, strlen(text));
}

// Fills from the right with leading zeros, so 7 in two digits gives "07". The value must not be
// negative; no terminator is added.
char *put_number(char *out, long value, int digits)
{
	for (int i = digits - 1; i >= 0; i--) {
		out[i] = static_cast<char>('0' + value % 10);
		value /= 10;
	}
	return out + digits;
}

} // namespace

void PrepareMainCrashHandler()
{
	const std::string folder = GetCrashLogDirectory().string();
	// A path that does not fit with its terminator is dropped whole, since a cut one would name
	// another folder.
	if (folder.size() < sizeof(crash_folder))
		memcpy(crash_folder, folder.c_str(), folder.size() + 1);
	else
		crash_folder[0] = 0;
	const time_t now = time(nullptr);
	struct tm local;
	crash_utc_offset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

size_t FormatCrashReport(char *buffer, size_t size, const char *format, va_list args)
{
	if (size == 0)
		return 0;
	// The core's reports come as one "%s" argument: copied by hand, as the formatter is not safe here.
	if (strcmp(format, "%s") == 0) {
		const char *text = va_arg(args, const char *);
		size_t length = text ? strnlen(text, size - 1) : 0;
		memcpy(buffer, text ? text : "", length);
		buffer[length] = 0;
		return length;
	}
	const int written = vsnprintf(buffer, size, format, args);
	if (written < 0) {
		buffer[0] = 0;
		return 0;
	}
	// vsnprintf returns the length it wanted: 25 characters into 10 bytes must be answered as 9.
	return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

void MakeCrashFileName(char *buffer, time_t utc_time, long utc_offset_seconds)
{
	// Civil date from days since 1970, as localtime would give it, without its locks.
	const long long local = static_cast<long long>(utc_time) + utc_offset_seconds;
	long long days = local / 86400;
	long long seconds = local % 86400;
	// Division rounds toward zero, so times before 1970 need a step back: -1 becomes day -1,
	// second 86399.
	if (seconds < 0) {
		seconds += 86400;
		days--;
	}
	// Counts days from 1 March of year 0, which puts the leap day last in each year. 2024-03-05 is
	// day 19787, shifted 739255: era 5, day 8770 of it, year 24, day 4 of that year, hence month
	// index 0 and 5 March 2024.
	days += 719468;
	const long long era = (days >= 0 ? days : days - 146096) / 146097;
	const long long day_of_era = days - era * 146097;
	const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	const long long month_index = (5 * day_of_year + 2) / 153;
	const long day = static_cast<long>(day_of_year - (153 * month_index + 2) / 5 + 1);
	// Index 0 is March; 10 and 11 are January and February, which belong to the next calendar
	// year.
	const long month = static_cast<long>(month_index < 10 ? month_index + 3 : month_index - 9);
	const long year = static_cast<long>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));

	char *out = buffer;
	memcpy(out, "Crash ", 6);
	out = put_number(out + 6, year, 4);
	*out++ = '-';
	out = put_number(out, month, 2);
	*out++ = '-';
	out = put_number(out, day, 2);
	*out++ = ' ';
	out = put_number(out, static_cast<long>(seconds / 3600), 2);
	*out++ = '-';
	out = put_number(out, static_cast<long>(seconds / 60 % 60), 2);
	*out++ = '-';
	out = put_number(out, static_cast<long>(seconds % 60), 2);
	// Five bytes include the terminator, making 30 in all.
	memcpy(out, ".txt", 5);
}

void MainCrashHandler(const char *format, va_list args, void *)
{
	const size_t length = FormatCrashReport(report, sizeof(report), format, args);

	char path[sizeof(crash_folder) + crash_file_name_size + 1];
	char name[crash_file_name_size];
	MakeCrashFileName(name, time(nullptr), crash_utc_offset);
	const size_t folder_length = strlen(crash_folder);
	memcpy(path, crash_folder, folder_length);
	path[folder_length] = '/';
	memcpy(path + folder_length + 1, name, strlen(name) + 1);

	const int descriptor = folder_length ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
	if (descriptor >= 0) {
		write_all(descriptor, report, length);
		close(descriptor);
	}

	write_text(STDERR_FILENO, "Woops, VUK has crashed!\n");
	if (descriptor >= 0) {
		write_text(STDERR_FILENO, "The crash log was saved to:\n");
		write_text(STDERR_FILENO, path);
		write_text(STDERR_FILENO, "\n");
	} else {
		write_text(STDERR_FILENO, "The crash log could not be saved.\n");
	}
	// Skips exit handlers, static destructors and stdio flushing, which could touch the broken
	// heap or wait on a lock.
	_exit(crash_exit_code);
}
