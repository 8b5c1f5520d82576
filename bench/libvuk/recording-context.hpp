// A graphics context on the recording back-end for benchmarks, with recording switched off so
// the back-end costs next to nothing.
#pragma once

#include "graphics/graphics.h"
#include "tests/libvuk/graphics/recording-backend.hpp"

#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace bench_graphics {

// The recording back-end is built beside the tests: <build>/graphics-backends, next to
// <build>/bench.
inline std::string recording_backend_path()
{
	char executable[4096];
	const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
	if (length <= 0)
		return {};
	std::string path(executable, size_t(length));
	path.erase(path.rfind('/'));
	return path + "/../graphics-backends/recording-backend-complete.so";
}

class RecordingContext {
      public:
	RecordingContext()
	{
		const std::string path = recording_backend_path();
		module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!module)
			return;
		auto recorder = reinterpret_cast<recording::Backend *(*)()>(dlsym(module, "recording_backend"));
		if (recorder)
			recorder()->recording = false;
		if (gs_create(&context, path.c_str(), 0) != 0)
			context = nullptr;
	}
	~RecordingContext()
	{
		if (context)
			gs_destroy(context);
		if (module)
			dlclose(module);
	}
	RecordingContext(const RecordingContext &) = delete;
	RecordingContext &operator=(const RecordingContext &) = delete;

	graphics *context = nullptr;

      private:
	void *module = nullptr;
};

} // namespace bench_graphics
