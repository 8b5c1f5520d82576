// Loading libraries by path, looking up functions and the failure message.
#include "libvuk/util/platform.h"

#include "log-capture.hpp"
#include "temp-folder.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Libraries : public ::testing::Test {
protected:

	bool build_module(const std::string &name, const std::string &source)
	{
		if (system("cc --version >/dev/null 2>&1") != 0)
			return false;
		folder.write(name + ".c", source);
		std::string command = "cc -shared -fPIC -o '" + folder.path(name + ".so") + "' '" +
				      folder.path(name + ".c") + "'";
		return system(command.c_str()) == 0;
	}

	log_capture log;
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
	EXPECT_TRUE(log.messages.empty());
}

TEST_F(Libraries, AFailedLoadLogsTheCallersPathAndTheReason)
{
	std::string path = folder.path("missing");
	EXPECT_EQ(os_dlopen(path.c_str()), nullptr);
	ASSERT_EQ(log.messages.size(), 1u);
	EXPECT_EQ(log.messages[0].first, LOG_INFO);
	std::string expected = "dlopen failed for '" + path + "': " + path + ".so";
	EXPECT_EQ(log.messages[0].second.substr(0, expected.size()), expected) << log.messages[0].second;
}

TEST_F(Libraries, NullArguments)
{
	EXPECT_EQ(os_dlopen(nullptr), nullptr);
	EXPECT_EQ(os_dlsym(nullptr, "x"), nullptr);
	EXPECT_EQ(os_dlclose(nullptr), 0);
	EXPECT_TRUE(log.messages.empty());
}
