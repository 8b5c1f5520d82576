// Collects the lines logged while it lives, through the replaceable log handler, and puts the
// previous handler back at the end. Lines from other threads are collected under a lock; read
// them through texts() while such threads may still log.
#pragma once

#include "libvuk/util/base.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct logged_line {
	int level;
	std::string text;
	std::thread::id thread;
};

class log_capture {
      public:
	log_capture()
	{
		base_get_log_handler(&previous_handler, &previous_param);
		base_set_log_handler(capture, this);
	}
	~log_capture() { base_set_log_handler(previous_handler, previous_param); }
	log_capture(const log_capture &) = delete;
	log_capture &operator=(const log_capture &) = delete;

	std::vector<logged_line> lines;

	std::vector<std::string> texts(int level) const
	{
		return texts_where([level](const logged_line &line) { return line.level == level; });
	}

	// The lines of the calling thread at `level`: what one call logs, without the lines that other
	// threads logged between its own.
	std::vector<std::string> texts_of_this_thread(int level) const
	{
		const std::thread::id self = std::this_thread::get_id();
		return texts_where(
			[level, self](const logged_line &line) { return line.level == level && line.thread == self; });
	}

	// The warnings and errors, in the order they came.
	std::vector<std::string> warnings_and_errors() const
	{
		return texts_where([](const logged_line &line) { return line.level <= LOG_WARNING; });
	}

      private:
	template <typename Keep> std::vector<std::string> texts_where(Keep keep) const
	{
		std::lock_guard<std::mutex> lock(mutex);
		std::vector<std::string> out;
		for (const logged_line &line : lines)
			if (keep(line))
				out.push_back(line.text);
		return out;
	}

	static void capture(int level, const char *format, va_list args, void *param)
	{
		char text[8192];
		vsnprintf(text, sizeof(text), format, args);
		auto *self = static_cast<log_capture *>(param);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->lines.push_back({level, text, std::this_thread::get_id()});
	}

	mutable std::mutex mutex;
	log_handler_t previous_handler = nullptr;
	void *previous_param = nullptr;
};
