// An Xvfb of the test's own on a free display number, so that a test may end the server under a
// client without touching anyone else's display.
#pragma once

#include "support/wait-until.hpp"

#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vuk_test {

class private_x_server {
      public:
	// Not running where Xvfb is missing or no display number is free.
	private_x_server()
	{
		if (access("/usr/bin/Xvfb", X_OK) != 0)
			return;
		for (int number = 97; number < 120 && !running(); number++) {
			std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
			if (access(socket.c_str(), F_OK) == 0)
				continue;
			std::string name = ":" + std::to_string(number);
			pid_t child = fork();
			if (child == 0) {
				execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-noreset",
				      static_cast<char *>(nullptr));
				_exit(127);
			}
			// Until it listens, or it ended (the display was taken meanwhile).
			bool listening = false;
			wait_until([&] {
				listening = access(socket.c_str(), F_OK) == 0;
				return listening || waitpid(child, nullptr, WNOHANG) == child;
			});
			if (listening) {
				server = child;
				display_name = name;
			}
		}
	}
	~private_x_server() { stop(SIGTERM); }
	private_x_server(const private_x_server &) = delete;
	private_x_server &operator=(const private_x_server &) = delete;

	bool running() const { return server > 0; }
	// ":N", for DISPLAY.
	const std::string &display() const { return display_name; }

	// Ends the server with the signal and reaps it.
	void stop(int signal)
	{
		if (server <= 0)
			return;
		kill(server, signal);
		waitpid(server, nullptr, 0);
		server = -1;
	}

      private:
	pid_t server = -1;
	std::string display_name;
};

} // namespace vuk_test
