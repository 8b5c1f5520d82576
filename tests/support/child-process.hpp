// Runs a piece of a test in a forked child, for crashes and other endings of a whole process.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vuk_test {

struct child_result {
	int exit_code = -1; // the exit code, or 1000 + the signal that ended the child
	std::string error_output;
};

// Runs body in a forked child whose standard error is captured; a body that returns exits 99.
inline child_result run_child(const std::function<void()> &body)
{
	int output[2];
	if (pipe(output) != 0)
		return {};
	pid_t pid = fork();
	if (pid == 0) {
		dup2(output[1], STDERR_FILENO);
		close(output[0]);
		close(output[1]);
		body();
		_exit(99);
	}
	close(output[1]);
	child_result result;
	char buffer[4096];
	ssize_t got;
	while ((got = read(output[0], buffer, sizeof(buffer))) > 0)
		result.error_output.append(buffer, static_cast<size_t>(got));
	close(output[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
	return result;
}

} // namespace vuk_test
