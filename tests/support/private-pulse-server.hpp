// A PulseAudio server of the test's own, on a socket in a private runtime folder with null sinks
// only, which the test starts and stops at will; the process environment points clients at it.
#pragma once

#include "support/wait-until.hpp"

#include <pulse/pulseaudio.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vuk_test {

// Runs a program with the test's environment; answers its pid, or -1. The program ends with the
// test process, also when the test crashes.
inline pid_t spawn_program(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != parent)
			_exit(127);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

// Runs a program to its end; true when it exited with 0.
inline bool run_program(const std::vector<std::string> &args)
{
	const pid_t pid = spawn_program(args);
	int status = 0;
	return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class private_pulse_server {
      public:
	// Each text of `modules` is one more module to load ("module-null-sink sink_name=...").
	explicit private_pulse_server(std::vector<std::string> modules) : modules(std::move(modules))
	{
		char pattern[] = "/tmp/vuk-pulse-XXXXXX";
		if (!mkdtemp(pattern))
			return;
		folder = pattern;
		socket_path = folder + "/native";
		setenv("HOME", folder.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
		setenv("PULSE_RUNTIME_PATH", (folder + "/run").c_str(), 1);
		setenv("PULSE_STATE_PATH", (folder + "/state").c_str(), 1);
		setenv("PULSE_SERVER", address().c_str(), 1);
	}

	~private_pulse_server()
	{
		stop();
		unsetenv("PULSE_SERVER");
		if (!folder.empty())
			std::filesystem::remove_all(folder);
	}

	private_pulse_server(const private_pulse_server &) = delete;
	private_pulse_server &operator=(const private_pulse_server &) = delete;

	// Starts the server and waits until it answers; false where it cannot start here.
	bool start()
	{
		if (folder.empty())
			return false;
		std::vector<std::string> args = {"pulseaudio",
						 "-n",
						 "--daemonize=no",
						 "--exit-idle-time=-1",
						 "--use-pid-file=no",
						 "--disable-shm=yes",
						 "--log-target=file:" + folder + "/server.log",
						 "-L",
						 "module-native-protocol-unix socket=" + socket_path +
							 " auth-anonymous=1"};
		for (const std::string &module : modules) {
			args.push_back("-L");
			args.push_back(module);
		}
		server = spawn_program(args);
		if (server <= 0)
			return false;
		wait_until([this] { return answers() || exited(); });
		return server > 0;
	}

	// Ends the server and waits for it to be gone.
	void stop()
	{
		if (server <= 0)
			return;
		kill(server, SIGTERM);
		waitpid(server, nullptr, 0);
		server = -1;
		std::filesystem::remove(socket_path);
	}

	bool running() const { return server > 0; }
	std::string address() const { return "unix:" + socket_path; }
	const std::string &path() const { return folder; }

      private:
	bool exited()
	{
		int status;
		if (server > 0 && waitpid(server, &status, WNOHANG) == server)
			server = -1;
		return server <= 0;
	}

	// A client's connection to the socket reaches the ready state.
	bool answers() const
	{
		pa_mainloop *loop = pa_mainloop_new();
		pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "vuk test probe");
		bool ready = false;
		if (pa_context_connect(context, address().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
			pa_context_state_t state;
			while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
				pa_mainloop_iterate(loop, 1, nullptr);
			ready = state == PA_CONTEXT_READY;
		}
		pa_context_disconnect(context);
		pa_context_unref(context);
		pa_mainloop_free(loop);
		return ready;
	}

	std::vector<std::string> modules;
	std::string folder;
	std::string socket_path;
	pid_t server = -1;
};

} // namespace vuk_test
