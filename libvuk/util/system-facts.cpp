// Reads the kernel, distribution and processor facts from uname, os-release, sysfs and /proc/cpuinfo.
#include "system-facts-internal.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

namespace libvuk::os {

namespace {

// Each call reads its fact afresh, and the functions share no stored state. Facts kept in files go
// through file_value, which picks out one keyed line, and each of them has a second source or key
// to try before the answer for an unknown fact is given.
const char unavailable[] = "unavailable";

std::string trim(std::string text)
{
	// For text that is empty or all whitespace both searches give npos, and substr would throw on
	// that start, so the empty case is answered first.
	size_t start = text.find_first_not_of(" \t\r\n");
	size_t end = text.find_last_not_of(" \t\r\n");
	return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The value of the first "key<separator>value" line of a file.
bool file_value(const char *path, const char *key, char separator, std::string &value)
{
	FILE *file = fopen(path, "re");
	if (!file)
		return false;
	char line[1024];
	size_t key_length = strlen(key);
	bool found = false;
	while (!found && fgets(line, sizeof(line), file)) {
		if (strncmp(line, key, key_length) != 0)
			continue;
		const char *rest = line + key_length;
		while (*rest == ' ' || *rest == '\t')
			rest++;
		// The prefix match alone would also accept a longer key. Requiring the separator after
		// optional blanks rejects it, while "cpu MHz\t\t: 2400.000" still matches and gives
		// "2400.000".
		if (*rest != separator)
			continue;
		value = trim(rest + 1);
		found = true;
	}
	fclose(file);
	return found;
}

std::string unquote(std::string text)
{
	// The size check keeps a lone quote character from counting as both its opening and closing
	// quote.
	if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
		text = text.substr(1, text.size() - 2);
	return text;
}

} // namespace

std::string kernel_release()
{
	struct utsname names;
	return uname(&names) == 0 ? names.release : unavailable;
}

std::string machine_name()
{
	struct utsname names;
	return uname(&names) == 0 ? names.machine : "";
}

std::string distribution_name()
{
	std::string name;
	if (file_value("/etc/os-release", "PRETTY_NAME", '=', name) ||
	    file_value("/usr/lib/os-release", "PRETTY_NAME", '=', name)) {
		name = unquote(name);
		if (!name.empty())
			return name;
	}
	return unavailable;
}

std::string cpu_name()
{
	std::string name;
	if (file_value("/proc/cpuinfo", "model name", ':', name))
		return name;
	// Some ARM kernels name the processor only here.
	if (file_value("/proc/cpuinfo", "Hardware", ':', name))
		return name;
	return "";
}

long cpu_speed_mhz()
{
	if (FILE *file = fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "re")) {
		long khz = 0;
		bool read = fscanf(file, "%ld", &khz) == 1;
		fclose(file);
		// The file holds kHz, so 3600000 gives 3600. An unreadable or zero value falls through to
		// /proc/cpuinfo.
		if (read && khz > 0)
			return khz / 1000;
	}
	std::string value;
	if (file_value("/proc/cpuinfo", "cpu MHz", ':', value))
		return static_cast<long>(strtod(value.c_str(), nullptr));
	return 0;
}

} // namespace libvuk::os
