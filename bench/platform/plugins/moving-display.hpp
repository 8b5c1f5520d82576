// A 1920x1080 X display of its own (Xvfb) on which the ffplay program plays ffmpeg's "testsrc2" at
// 30 fps in a borderless window over the whole screen, so every frame of the screen differs from
// the one before. Both run on the cores of VUK_BENCH_DISPLAY_CPUS (a taskset list) when it is set,
// else on the benchmark's own.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace plugin_bench {

inline constexpr uint16_t display_width = 1920, display_height = 1080;

class moving_display {
      public:
	moving_display()
	{
		int pipe_ends[2];
		if (pipe(pipe_ends) != 0)
			return;
		// "-displayfd" picks a free display number and writes it to the descriptor.
		server = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"},
			       pipe_ends[1]);
		close(pipe_ends[1]);
		std::string number;
		char c = 0;
		while (server && read(pipe_ends[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(pipe_ends[0]);
		if (number.empty())
			return;
		name = ":" + number;
		// SDL's software renderer: the X server has no GPU behind it.
		painter = spawn({"env",
				 "DISPLAY=" + name,
				 "SDL_RENDER_DRIVER=software",
				 "ffplay",
				 "-hide_banner",
				 "-loglevel",
				 "quiet",
				 "-noborder",
				 "-left",
				 "0",
				 "-top",
				 "0",
				 "-x",
				 "1920",
				 "-y",
				 "1080",
				 "-an",
				 "-f",
				 "lavfi",
				 "-i",
				 "testsrc2=size=1920x1080:rate=30"},
				-1);
		if (painter && !wait_for_moving_picture())
			name.clear();
	}
	~moving_display()
	{
		// The painter may leave a request to stop unanswered; the server stops when asked.
		for (const auto &[child, stop] : {std::pair{painter, SIGKILL}, std::pair{server, SIGTERM}})
			if (child) {
				kill(child, stop);
				waitpid(child, nullptr, 0);
			}
	}
	moving_display(const moving_display &) = delete;
	moving_display &operator=(const moving_display &) = delete;

	// ":N", empty when the server or the painter did not start.
	std::string name;

      private:
	// The program on the display's cores, with `displayfd` as descriptor 3 when given; 0 when it
	// could not be started.
	static pid_t spawn(std::vector<std::string> arguments, int displayfd)
	{
		if (const char *cpus = getenv("VUK_BENCH_DISPLAY_CPUS"); cpus && *cpus)
			arguments.insert(arguments.begin(), {"taskset", "-c", cpus});
		std::vector<char *> argv;
		for (std::string &argument : arguments)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (displayfd >= 0)
			posix_spawn_file_actions_adddup2(&actions, displayfd, 3);
		const int quiet = open("/dev/null", O_WRONLY);
		posix_spawn_file_actions_adddup2(&actions, quiet, 1);
		posix_spawn_file_actions_adddup2(&actions, quiet, 2);
		pid_t child = 0;
		if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
			child = 0;
		posix_spawn_file_actions_destroy(&actions);
		close(quiet);
		return child;
	}

	// The painter's frame counter at the top-left corner changes once it plays.
	bool wait_for_moving_picture() const
	{
		Display *connection = XOpenDisplay(name.c_str());
		if (!connection)
			return false;
		std::vector<char> first;
		bool moving = false;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!moving && std::chrono::steady_clock::now() < deadline) {
			if (XImage *image = XGetImage(connection, DefaultRootWindow(connection), 0, 0, 200, 40,
						      AllPlanes, ZPixmap)) {
				const std::vector<char> now(image->data,
							    image->data + size_t(image->bytes_per_line) * 40);
				XDestroyImage(image);
				const bool painted = std::any_of(now.begin(), now.end(), [](char v) { return v != 0; });
				moving = painted && !first.empty() && now != first;
				if (painted && first.empty())
					first = now;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		XCloseDisplay(connection);
		return moving;
	}

	pid_t server = 0, painter = 0;
};

} // namespace plugin_bench
