// A started core for one test, with its log captured; shut down when the test ends.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/util/bmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Collects log lines from every thread: the destruction queue logs while tests run.
class core_log_capture {
      public:
	core_log_capture()
	{
		// The old handler is read before it is replaced, so the destructor can put it back.
		base_get_log_handler(&previous_handler, &previous_param);
		base_set_log_handler(capture, this);
	}
	~core_log_capture() { base_set_log_handler(previous_handler, previous_param); }
	// The log system holds this object's address, so a copy would restore the handler a second
	// time.
	core_log_capture(const core_log_capture &) = delete;
	core_log_capture &operator=(const core_log_capture &) = delete;

	std::vector<std::string> texts(int level) const
	{
		std::lock_guard lock(mutex);
		std::vector<std::string> out;
		for (const auto &line : lines)
			if (line.first == level)
				out.push_back(line.second);
		return out;
	}

	void clear()
	{
		std::lock_guard lock(mutex);
		lines.clear();
	}

      private:
	static void capture(int level, const char *format, va_list args, void *param)
	{
		// Formatting happens before the lock is taken, so other threads wait only for the append.
		// Text beyond 8191 characters is cut.
		char text[8192];
		vsnprintf(text, sizeof(text), format, args);
		core_log_capture *self = static_cast<core_log_capture *>(param);
		std::lock_guard lock(self->mutex);
		self->lines.emplace_back(level, text);
	}

	mutable std::mutex mutex;
	std::vector<std::pair<int, std::string>> lines;
	log_handler_t previous_handler = nullptr;
	void *previous_param = nullptr;
};

class core_test : public ::testing::Test {
      protected:
	void SetUp() override { ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr)); }
	void TearDown() override
	{
		// A test may shut the core down itself, and then there is nothing left to do here.
		if (vuk_initialized())
			vuk_shutdown();
	}

	// The whole line has to match; a part of it does not count.
	bool logged(int level, const std::string &text) const
	{
		std::vector<std::string> texts = log.texts(level);
		return std::find(texts.begin(), texts.end(), text) != texts.end();
	}

	size_t count_logged(int level, const std::string &text) const
	{
		std::vector<std::string> texts = log.texts(level);
		return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
	}

	// As a member it is built before SetUp and destroyed after TearDown, so lines from start-up
	// and shutdown are captured too.
	core_log_capture log;
};

// A registered input type whose instances are plain records; counts creates and destroys.
struct test_source_counts {
	int created = 0;
	int destroyed = 0;
};

inline test_source_counts &test_source_counts_now()
{
	// One object for the whole process: counts carry over from one test to the next unless a test
	// resets them.
	static test_source_counts counts;
	return counts;
}

inline vuk_source_info test_input_type(const char *id, uint32_t flags = 0)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = [](void *) { return "Test input"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * {
		test_source_counts_now().created++;
		// The source serves as its own instance data, so nothing is allocated and destroy has only
		// to count.
		return source;
	};
	info.destroy = [](void *) { test_source_counts_now().destroyed++; };
	info.get_width = [](void *) -> uint32_t { return 16; };
	info.get_height = [](void *) -> uint32_t { return 9; };
	return info;
}
