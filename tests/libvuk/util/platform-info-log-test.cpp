// The system information written to the log at start-up.
#include "libvuk/util/crash-handler.h"
#include "libvuk/util/platform.h"

#include "libvuk/log-capture.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Captures what log_platform_info writes and checks that core counts, memory, system release and
// root state appear at info level in that order. Values the test can obtain itself are matched
// literally, so escaped puts a backslash before regex characters: "6.1" becomes "6\.1".
std::string escaped(const std::string &text)
{
	return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

} // namespace

TEST(PlatformInfoLog, NamesProcessorMemorySystemAndPrivileges)
{
	log_capture log;
	log_platform_info();

	std::vector<std::string> lines;
	for (const logged_line &line : log.lines) {
		EXPECT_EQ(line.level, LOG_INFO) << line.text;
		lines.push_back(line.text);
	}

	struct utsname names;
	uname(&names);
	const std::string cores = "Physical Cores: " + std::to_string(os_get_physical_cores()) +
				  ", Logical Cores: " + std::to_string(os_get_logical_cores());
	const std::regex patterns[] = {
		std::regex(escaped(cores)),
		std::regex("Physical Memory: [0-9]+MB Total, [0-9]+MB Free"),
		std::regex("Linux Version: " + escaped(names.release) + " \\(release: [^;]+; (ARM )?64-bit\\)"),
		std::regex(std::string("Running as root: ") + (geteuid() == 0 ? "true" : "false")),
	};
	// The index moves on only when a line matches the pattern it waits for. Extra lines in between
	// are passed over, while a missing or misplaced one leaves the index short.
	size_t next = 0;
	for (const auto &line : lines)
		if (next < std::size(patterns) && std::regex_match(line, patterns[next]))
			next++;
	EXPECT_EQ(next, std::size(patterns)) << "lines in order; stopped before pattern " << next;

	for (const auto &line : lines) {
		if (line.rfind("CPU", 0) == 0) {
			EXPECT_TRUE(std::regex_match(line, std::regex("CPU Name: .+|CPU Speed: [0-9]+MHz"))) << line;
		}
	}
	// Nothing may precede the processor lines; without a name or speed, the core counts come
	// first.
	EXPECT_TRUE(std::regex_match(lines.front(), std::regex("CPU Name: .+|CPU Speed: [0-9]+MHz|Physical Cores.*")));
}
