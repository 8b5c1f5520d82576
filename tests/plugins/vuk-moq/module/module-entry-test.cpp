// The built module "vuk-moq.so" as the core's loader meets it: its seven exports and nothing
// else, the version and description, the types it registers at load, its locale calls, and a
// load again in the same process, as each start of the core does.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/test-paths.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-source.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const std::string module_path = std::string(test_paths::run_dir) + "/vuk-plugins/64bit/vuk-moq.so";
const std::string module_data = std::string(test_paths::run_dir) + "/data/vuk-plugins/vuk-moq";

class module_entry_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		ASSERT_EQ(vuk_open_module(&module, module_path.c_str(), module_data.c_str()), MODULE_SUCCESS);
		ASSERT_TRUE(vuk_init_module(module));
	}

	vuk_module *module = nullptr;
};

TEST(ModuleEntryExports, ExportsOnlyTheSevenEntryPoints)
{
	void *library = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(library, nullptr) << dlerror();
	for (const char *name :
	     {"vuk_module_set_pointer", "vuk_module_ver", "vuk_module_set_locale", "vuk_module_free_locale",
	      "vuk_module_get_string", "vuk_module_description", "vuk_module_load"})
		EXPECT_NE(dlsym(library, name), nullptr) << name;
	for (const char *name : {"moq_log_level", "moq_session_connect", "vuk_module_unload", "vuk_module_name",
				 "vuk_module_post_load", "vuk_current_module"})
		EXPECT_EQ(dlsym(library, name), nullptr) << name;
	auto version = reinterpret_cast<uint32_t (*)()>(dlsym(library, "vuk_module_ver"));
	auto description = reinterpret_cast<const char *(*)()>(dlsym(library, "vuk_module_description"));
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(version(), 0x20010000u);
	EXPECT_STREQ(description(), "VUK MoQ (Media over QUIC) module");
	dlclose(library);
}

TEST_F(module_entry_test, RegistersTheOutputServiceAndSourceTypes)
{
	EXPECT_STREQ(vuk_get_module_description(module), "VUK MoQ (Media over QUIC) module");
	struct OutputCase {
		const char *id;
		uint32_t flags;
		const char *video;
		const char *audio;
	};
	const OutputCase outputs[] = {
		{"moq_output", 15, "h264;hevc;av1", "aac;opus"},
		{"moq_output_video", 13, "h264;hevc;av1", nullptr},
		{"moq_output_audio", 14, nullptr, "aac;opus"},
	};
	for (const OutputCase &c : outputs) {
		EXPECT_EQ(vuk_get_output_flags(c.id), c.flags) << c.id;
		EXPECT_STREQ(vuk_output_get_display_name(c.id), "MoQ Output") << c.id;
		EXPECT_STREQ(vuk_get_output_supported_video_codecs(c.id), c.video) << c.id;
		EXPECT_STREQ(vuk_get_output_supported_audio_codecs(c.id), c.audio) << c.id;
		EXPECT_EQ(vuk_output_get_module(c.id), module) << c.id;
	}
	std::vector<std::string> with_protocol;
	vuk_enum_output_types_with_protocol("MoQ", &with_protocol, [](void *param, const char *id) {
		static_cast<std::vector<std::string> *>(param)->push_back(id);
		return true;
	});
	EXPECT_EQ(with_protocol, (std::vector<std::string>{"moq_output", "moq_output_video", "moq_output_audio"}));
	EXPECT_TRUE(vuk_is_output_protocol_registered("MoQ"));

	EXPECT_STREQ(vuk_service_get_display_name("moq_service"), "MoQ (Debug)");
	EXPECT_EQ(vuk_service_get_module("moq_service"), module);
	EXPECT_STREQ(vuk_source_get_display_name("moq_source"), "Moq Source (MoQ)");
	EXPECT_EQ(vuk_get_source_output_flags("moq_source"), 0x85u);
	bool input = false;
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_input_types(i, &id); i++)
		input |= std::string(id) == "moq_source";
	EXPECT_TRUE(input);
	vuk_data *defaults = vuk_get_source_defaults("moq_source");
	EXPECT_STREQ(vuk_data_get_string(defaults, "url"), "http://127.0.0.1:4443");
	EXPECT_STREQ(vuk_data_get_string(defaults, "broadcast"), "vuk/test");
	vuk_data_release(defaults);
}

TEST_F(module_entry_test, SettingTheLocaleTwiceReplacesTheLookup)
{
	auto set_locale =
		reinterpret_cast<void (*)(const char *)>(dlsym(vuk_get_module_lib(module), "vuk_module_set_locale"));
	auto get_string = reinterpret_cast<bool (*)(const char *, const char **)>(
		dlsym(vuk_get_module_lib(module), "vuk_module_get_string"));
	auto free_locale = reinterpret_cast<void (*)()>(dlsym(vuk_get_module_lib(module), "vuk_module_free_locale"));
	ASSERT_NE(set_locale, nullptr);
	// The loader set it once; under the leak checker a lookup not destroyed would show.
	set_locale("de-DE");
	set_locale("en-US");
	const char *text = nullptr;
	EXPECT_FALSE(get_string("MoQOutput", &text));
	free_locale();
	EXPECT_FALSE(get_string("MoQOutput", &text));
}

TEST_F(module_entry_test, LoadingAgainInTheSameProcessWritesNoError)
{
	auto load = reinterpret_cast<bool (*)()>(dlsym(vuk_get_module_lib(module), "vuk_module_load"));
	ASSERT_NE(load, nullptr);
	// The library's own log output writes to standard error; it is caught in a file meanwhile.
	std::FILE *capture = std::tmpfile();
	ASSERT_NE(capture, nullptr);
	std::fflush(stderr);
	const int saved = dup(STDERR_FILENO);
	dup2(fileno(capture), STDERR_FILENO);
	for (int i = 0; i < 2; i++)
		EXPECT_TRUE(load());
	std::fflush(stderr);
	dup2(saved, STDERR_FILENO);
	close(saved);
	std::rewind(capture);
	std::string written;
	char buffer[4096];
	for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, capture)) > 0;)
		written.append(buffer, got);
	std::fclose(capture);
	EXPECT_EQ(written.find("moq::error"), std::string::npos) << written;
}

} // namespace
