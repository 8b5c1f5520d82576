// Collects what the core logs while one test runs, in place of the default handler.
#pragma once

#include "libvuk/util/base.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class log_capture {
public:
	log_capture() { base_set_log_handler(record, this); }
	~log_capture() { base_set_log_handler(nullptr, nullptr); }
	log_capture(const log_capture &) = delete;
	log_capture &operator=(const log_capture &) = delete;

	std::vector<std::pair<int, std::string>> messages;

private:
	static void record(int level, const char *format, va_list args, void *param)
	{
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		static_cast<log_capture *>(param)->messages.emplace_back(level, text);
	}
};
