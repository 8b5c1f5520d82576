// The finisher's queue: one thread while there is work, gone when the queue runs dry.
#include "recording-finisher.hpp"

#include "hybrid-recording.hpp"

recording_finisher::~recording_finisher()
{
	if (thread.joinable())
		thread.join();
}

void recording_finisher::finish(std::string path, const char *format_name, follow_up then)
{
	std::lock_guard lock(mutex);
	jobs.push_back({std::move(path), format_name, std::move(then)});
	if (running)
		return;
	running = true;
	// A thread that found the queue empty has left run() already: it no longer needs the lock.
	if (thread.joinable())
		thread.join();
	thread = std::thread(&recording_finisher::run, this);
}

void recording_finisher::run()
{
	std::unique_lock lock(mutex);
	while (!jobs.empty()) {
		job next = std::move(jobs.front());
		jobs.pop_front();
		lock.unlock();
		next.then(next.path.empty() || rewrite_as_ordinary_file(next.path, next.format_name));
		lock.lock();
	}
	running = false;
}
