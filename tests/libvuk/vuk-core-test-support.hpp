// A started core for one test, with its log captured; shut down when the test ends.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/util/bmem.h"
#include "tests/libvuk/log-capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class core_test : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr)); }
	void TearDown() override
	{
		if (vuk_initialized())
			vuk_shutdown();
	}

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

	log_capture log;
};

// A registered input type whose instances are plain records; counts creates and destroys.
struct test_source_counts {
	int created = 0;
	int destroyed = 0;
};

inline test_source_counts &test_source_counts_now()
{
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
		return source;
	};
	info.destroy = [](void *) { test_source_counts_now().destroyed++; };
	info.get_width = [](void *) -> uint32_t { return 16; };
	info.get_height = [](void *) -> uint32_t { return 9; };
	return info;
}
