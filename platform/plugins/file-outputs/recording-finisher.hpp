// The end of each hybrid recording's file, off the core's threads: the rewrite as an ordinary file,
// then what must wait until the file is in place (the next file's announcement, the end of the run),
// in the order the files were finished.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class recording_finisher {
      public:
	// Told whether the rewrite worked; with no file to rewrite, it did.
	using follow_up = std::function<void(bool rewritten)>;

	recording_finisher() = default;
	recording_finisher(const recording_finisher &) = delete;
	recording_finisher &operator=(const recording_finisher &) = delete;
	// Waits for the work already queued.
	~recording_finisher();

	// Queues the rewrite of the file (none when the path is empty) and then the follow-up, both run
	// on the finisher's own thread after everything queued before.
	void finish(std::string path, const char *format_name, follow_up then);

      private:
	struct job {
		std::string path;
		const char *format_name;
		follow_up then;
	};
	void run();

	std::mutex mutex;
	std::deque<job> jobs;
	bool running = false;
	std::thread thread;
};
