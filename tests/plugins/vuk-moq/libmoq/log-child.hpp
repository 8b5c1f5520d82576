// Runs a log install in a forked child, since it happens once per process, and keeps what the
// child wrote on standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

struct ChildOutput {
	int exit_code = -1; // -1 when the child did not exit normally
	std::string error_text;
};

inline ChildOutput run_in_child(const std::function<void()> &body)
{
	std::FILE *capture = std::tmpfile();
	if (!capture)
		return {};
	std::fflush(nullptr);
	const pid_t child = fork();
	if (child == 0) {
		dup2(fileno(capture), STDERR_FILENO);
		body();
		std::fflush(nullptr);
		_exit(0);
	}
	ChildOutput output;
	int status = 0;
	if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
		output.exit_code = WEXITSTATUS(status);
	std::rewind(capture);
	char buffer[4096];
	size_t got;
	while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0)
		output.error_text.append(buffer, got);
	std::fclose(capture);
	return output;
}

inline bool contains(const std::string &text, std::string_view part)
{
	return text.find(part) != std::string::npos;
}

// In the child: the filter directives (nullptr: VUK_MOQ_LOG unset) and no colour.
inline void plain_environment(const char *directives = nullptr)
{
	if (directives)
		setenv("VUK_MOQ_LOG", directives, 1);
	else
		unsetenv("VUK_MOQ_LOG");
	setenv("NO_COLOR", "1", 1);
}
