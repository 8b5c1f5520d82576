// The device: the names the core binds, creation headless, the missing-version answer and the
// facts it reports.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/graphics-internal.hpp"

#include <dlfcn.h>
#include <thread>

using namespace opengl_test;

// The module tests load the library or create the device themselves, and those that change the
// environment do so in a child process that reports through its exit code. The OpenGLDevice tests
// start with a context already current from their fixture and ask the device about itself through
// the gs calls. Threads and timers follow stricter orders: a context is left before another thread
// enters it, and a timer is read only after it has ended.
TEST(OpenGLModule, ExportsEveryRequiredName)
{
	void *module = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(module, nullptr) << dlerror();
	std::vector<std::string> missing;
	size_t required = 0;
// Looking a name up through a module handle also searches the libraries that the module depends
// on. So dladdr is asked which file really holds the symbol, and a name found outside
// libvuk-opengl counts as missing. Entries of another kind than required are passed over.
#define CHECK_EXPORT(name, kind)                                                                                       \
	if (std::string(#kind) == "required") {                                                                        \
		required++;                                                                                            \
		Dl_info info = {};                                                                                     \
		void *symbol = dlsym(module, #name);                                                                   \
		if (!symbol || !dladdr(symbol, &info) ||                                                               \
		    std::string(info.dli_fname).find("libvuk-opengl") == std::string::npos)                            \
			missing.push_back(#name);                                                                      \
	}
	GS_BACKEND_FUNCTIONS(CHECK_EXPORT)
#undef CHECK_EXPORT
	EXPECT_EQ(required, 142u);
	// The message is evaluated only on failure, so front() is not called on an empty list.
	EXPECT_TRUE(missing.empty()) << missing.front();
	dlclose(module);
}

TEST(OpenGLModule, CreatesAHeadlessDeviceWithoutADisplay)
{
	// The child exits with 0 only if the device was created and a log line named the surfaceless
	// platform. Success without that line exits with 10, and an error of -2 would exit with 12, so
	// the code tells the cases apart.
	EXPECT_EXIT(
		{
			unsetenv("DISPLAY");
			log_capture log;
			graphics *context = nullptr;
			const int result = gs_create(&context, backend_name, 0);
			bool surfaceless = false;
			for (const auto &line : log.lines)
				surfaceless |= line.text.find("platform surfaceless") != std::string::npos;
			if (result == 0)
				gs_destroy(context);
			exit(result == 0 && surfaceless ? 0 : 10 - result);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(OpenGLModule, AnswersMissingGpuSupportWhenTheVersionIsTooOld)
{
	// The overrides have to be set before the context is created, since Mesa reads them then. The
	// result is negated because an exit status cannot be negative: 3 stands for an answer of -3.
	EXPECT_EXIT(
		{
			unsetenv("DISPLAY");
			setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
			setenv("MESA_GLSL_VERSION_OVERRIDE", "140", 1);
			graphics *context = nullptr;
			exit(-gs_create(&context, backend_name, 0));
		},
		::testing::ExitedWithCode(3), "");
}

class OpenGLDevice : public ContextFixture {};

TEST_F(OpenGLDevice, NamesItselfAndItsPreprocessorMacro)
{
	EXPECT_STREQ(gs_get_device_name(), "OpenGL");
	EXPECT_EQ(gs_get_device_type(), 1);
	EXPECT_EQ(gs_get_adapter_count(), 1u);
	EXPECT_FALSE(std::string(gs_get_driver_version()).empty());
	EXPECT_FALSE(std::string(gs_get_renderer()).empty());
	EXPECT_NE(gs_get_device_obj(), nullptr);
}

TEST_F(OpenGLDevice, AnswersNotAvailableForWhatThePlatformLacks)
{
	EXPECT_FALSE(gs_is_monitor_hdr(nullptr));
	EXPECT_FALSE(gs_gdi_texture_available());
	EXPECT_FALSE(gs_shared_texture_available());
	EXPECT_EQ(gs_texture_open_shared(1), nullptr);
	EXPECT_EQ(gs_duplicator_create(0), nullptr);
	// The marker calls return nothing to compare; the test only needs them to come back.
	gs_debug_marker_begin(nullptr, "marker");
	gs_debug_marker_end();
}

TEST_F(OpenGLDevice, EnumeratesOneAdapterByItsRendererName)
{
	std::vector<std::string> names;
	gs_enum_adapters(
		[](void *param, const char *name, uint32_t id) {
			// Name and id are joined so that one comparison checks both; the id has to be 0.
			static_cast<std::vector<std::string> *>(param)->push_back(name + std::to_string(id));
			return true;
		},
		&names);
	ASSERT_EQ(names.size(), 1u);
	EXPECT_EQ(names[0], std::string(gs_get_renderer()) + "0");
}

TEST_F(OpenGLDevice, ContextMovesBetweenThreads)
{
	// A context can be current on only one thread at a time, so this thread lets go before the
	// worker enters and takes it back after the join. The join also makes the worker's write to
	// created visible here.
	gs_leave_context();
	bool created = false;
	std::thread worker([&] {
		gs_enter_context(context);
		const uint8_t pixel[4] = {1, 2, 3, 4};
		const uint8_t *levels[] = {pixel};
		gs_texture *texture = gs_texture_create(1, 1, GS_RGBA, 1, levels, 0);
		created = texture != nullptr;
		gs_texture_destroy(texture);
		gs_leave_context();
	});
	worker.join();
	gs_enter_context(context);
	EXPECT_TRUE(created);
}

TEST_F(OpenGLDevice, TimersMeasureInNanoseconds)
{
	gs_timer *timer = gs_timer_create();
	gs_timer_range *range = gs_timer_range_create();
	ASSERT_NE(timer, nullptr);
	gs_timer_range_begin(range);
	gs_timer_begin(timer);
	gs_timer_end(timer);
	gs_timer_range_end(range);
	gs_flush();
	// The result arrives some time after the commands were issued, so it is polled, with a flush
	// between tries and a limit of 1000 tries in place of an endless wait.
	uint64_t ticks = 1;
	for (int i = 0; i < 1000 && !gs_timer_get_data(timer, &ticks); i++)
		gs_flush();
	// Both outputs start at values the checks reject, so a call that left them untouched would
	// fail.
	bool disjoint = true;
	uint64_t frequency = 0;
	EXPECT_TRUE(gs_timer_range_get_data(range, &disjoint, &frequency));
	EXPECT_FALSE(disjoint);
	EXPECT_EQ(frequency, 1000000000u);
	EXPECT_LT(ticks, 1000000000u);
	gs_timer_destroy(timer);
	gs_timer_range_destroy(range);
}
