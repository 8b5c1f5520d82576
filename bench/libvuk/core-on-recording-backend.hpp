// A started core for benchmarks, quiet, with frames driven by the benchmark itself and, when asked,
// video on the recording back-end with the base effects of the run directory.
#pragma once

#include "bench/libvuk/recording-context.hpp"

#include "libvuk/vuk.h"
#include "libvuk/core/vuk-core-internal.hpp"
#include "tests/support/video-info.hpp"

#include <cstdarg>
#include <string>
#include <unistd.h>

namespace bench_core {

inline void quiet(int, const char *, va_list, void *) {}

// The run directory and graphics back-ends lie beside <build>/bench.
inline std::string build_path(const char *relative)
{
	char executable[4096];
	const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
	std::string path(executable, size_t(length > 0 ? length : 0));
	path.erase(path.rfind('/'));
	return path + "/../" + relative;
}

inline bool start(bool with_graphics, void (*register_types)(void))
{
	base_set_log_handler(quiet, nullptr);
	vuk_set_graphics_thread_disabled(true);
	if (!vuk_startup("en-US", nullptr, nullptr))
		return false;
	register_types();
	if (!with_graphics)
		return true;
	vuk_add_data_path(build_path("rundir/data/libvuk/").c_str());
	const std::string backend = bench_graphics::recording_backend_path();
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info(backend.c_str(), VIDEO_FORMAT_NV12);
	return vuk_reset_video(&ovi) == 0;
}

inline void stop(void)
{
	vuk_remove_data_path(build_path("rundir/data/libvuk/").c_str());
	vuk_shutdown();
	vuk_set_graphics_thread_disabled(false);
}

} // namespace bench_core
