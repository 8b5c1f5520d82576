// Loading libraries by path, looking up functions and the failure message.
#include "libvuk/util/platform.h"
#include "libvuk/util/base.h"

#include "temp-folder.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, std::string>> logged;

void capture_log(int level, const char *format, va_list args, void *)
{
	char text[2048];
	vsnprintf(text, sizeof(text), format, args);
	logged.emplace_back(level, text);
}

class Libraries : public ::testing::Test {
protected:
	void SetUp() override
	{
		logged.clear();
		base_set_log_handler(capture_log, nullptr);
	}
	void TearDown() override { base_set_log_handler(nullptr, nullptr); }

	bool build_module(const std::string &name, const std::string &source)
	{
		if (system("cc --version >/dev/null 2>&1") != 0)
			return false;
		folder.write(name + ".c", source);
		std::string command = "cc -shared -fPIC -o '" + folder.path(name + ".so") + "' '" +
				      folder.path(name + ".c") + "'";
		return system(command.c_str()) == 0;
	}

	temp_folder folder;
};

} // namespace

TEST_F(Libraries, LoadsByPathWithOrWithoutTheEnding)
{
	if (!build_module("answer", "int vuk_module_load(void) { return 42; }\n"))
		GTEST_SKIP() << "no C compiler to build a module with";

	// Backslashes separate folders too, and the ending is added when missing.
	std::string path = folder.path("answer");
	for (char &c : path)
		if (c == '/')
			c = '\\';
	void *module = os_dlopen(path.c_str());
	ASSERT_NE(module, nullptr);
	auto load = reinterpret_cast<int (*)(void)>(os_dlsym(module, "vuk_module_load"));
	ASSERT_NE(load, nullptr);
	EXPECT_EQ(load(), 42);
	EXPECT_EQ(os_dlsym(module, "missing_function"), nullptr);
	EXPECT_NE(os_dlclose(module), 0);
	EXPECT_TRUE(logged.empty());
}

TEST_F(Libraries, AFailedLoadLogsTheCallersPathAndTheReason)
{
	std::string path = folder.path("missing");
	EXPECT_EQ(os_dlopen(path.c_str()), nullptr);
	ASSERT_EQ(logged.size(), 1u);
	EXPECT_EQ(logged[0].first, LOG_INFO);
	std::string expected = "dlopen failed for '" + path + "': " + path + ".so";
	EXPECT_EQ(logged[0].second.substr(0, expected.size()), expected) << logged[0].second;
}

TEST_F(Libraries, NullArguments)
{
	EXPECT_EQ(os_dlopen(nullptr), nullptr);
	EXPECT_EQ(os_dlsym(nullptr, "x"), nullptr);
	EXPECT_EQ(os_dlclose(nullptr), 0);
	EXPECT_TRUE(logged.empty());
}
