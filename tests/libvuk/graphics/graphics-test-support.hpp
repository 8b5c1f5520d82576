// Shared by the graphics tests: captured log lines, the recording back-end modules and a context on
// one.
#pragma once

#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "support/test-paths.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/graphics/recording-backend.hpp"
#include "support/joined.hpp"

#include <dlfcn.h>
#include <string>
#include <vector>

namespace graphics_test {

// The shared capture, with the two questions these tests keep asking of it.
class LogCapture : public log_capture {
      public:
	size_t count(const std::string &text) const
	{
		size_t total = 0;
		for (const auto &line : lines)
			total += line.text == text;
		return total;
	}

	void clear() { lines.clear(); }
};

inline std::string backend_path(const std::string &variant)
{
	return vuk_test::joined({test_paths::graphics_backends, "/recording-backend-", variant, ".so"});
}

// Keeps a variant loaded for the test's lifetime, so its recorder outlives every context on it.
class BackendModule {
      public:
	explicit BackendModule(const std::string &variant) : path(backend_path(variant))
	{
		handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
			ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
		auto get = handle ? reinterpret_cast<recording::Backend *(*)()>(dlsym(handle, "recording_backend"))
				  : nullptr;
		recorder = get ? get() : nullptr;
		if (recorder)
			recorder->reset();
	}
	~BackendModule()
	{
		if (recorder)
			recorder->reset();
		if (handle)
			dlclose(handle);
	}
	BackendModule(const BackendModule &) = delete;
	BackendModule &operator=(const BackendModule &) = delete;

	std::string path;
	void *handle = nullptr;
	recording::Backend *recorder = nullptr;
};

// A context on one back-end variant, entered on the test's thread, with the creation calls
// forgotten.
class ContextFixture : public ::testing::Test {
      protected:
	explicit ContextFixture(const char *variant) : module(variant) {}

	void SetUp() override
	{
		ASSERT_NE(module.recorder, nullptr);
		ASSERT_EQ(gs_create(&context, module.path.c_str(), 0), 0);
		gs_enter_context(context);
		rec().calls.clear();
		log.clear();
	}

	void TearDown() override
	{
		if (gs_get_context())
			gs_leave_context();
		gs_destroy(context);
	}

	recording::Backend &rec() { return *module.recorder; }

	// The back-end object made with exactly these creation flags (the core's own vertex buffers
	// differ by them).
	const recording::FakeObject *buffer_with_flags(uint32_t flags)
	{
		for (const auto &object : rec().objects)
			if (object->label.rfind("vertexbuffer", 0) == 0 && object->flags == flags)
				return object.get();
		return nullptr;
	}

	BackendModule module;
	graphics *context = nullptr;
	LogCapture log;
};

class GraphicsTest : public ContextFixture {
      protected:
	GraphicsTest() : ContextFixture("complete") {}
};

} // namespace graphics_test
