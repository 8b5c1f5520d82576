// Shared by the benchmarks of the stand-in modules and of the MoQ path through them: a started
// core with the modules loaded through the real loader from the run directory, drawing on the
// headless OpenGL back-end, which releases what was made on it before it shuts down.
#pragma once

#include "bench/support/bench-paths.hpp"
#include "tests/support/joined.hpp"
#include "tests/support/video-info.hpp"

#include "vuk.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace plugin_bench {

class started_core {
      public:
	explicit started_core(vuk_video_info ovi)
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		if (!vuk_startup("en-US", nullptr, nullptr))
			return;
		vuk_add_data_path(data_path().c_str());
		vuk_add_module_path(vuk_test::joined({bench_paths::run_dir, "/vuk-plugins/64bit"}).c_str(),
				    vuk_test::joined({bench_paths::run_dir, "/data/vuk-plugins/%module%"}).c_str());
		vuk_load_all_modules();
		vuk_post_load_modules();
		vuk_audio_info oai = {48000, SPEAKERS_STEREO};
		ready = vuk_reset_audio(&oai) && vuk_reset_video(&ovi) == VUK_VIDEO_SUCCESS;
	}
	~started_core()
	{
		for (vuk_output *output : outputs)
			vuk_output_release(output);
		for (vuk_encoder *encoder : encoders)
			vuk_encoder_release(encoder);
		vuk_set_output_source(0, nullptr);
		vuk_set_output_source(1, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(data_path().c_str());
	}
	started_core(const started_core &) = delete;
	started_core &operator=(const started_core &) = delete;

	// The source, kept for release; null when its type refused the settings.
	vuk_source *source(const char *id, const char *name, vuk_data *settings)
	{
		vuk_source *made = vuk_source_create(id, name, settings, nullptr);
		if (made)
			sources.push_back(made);
		return made;
	}

	bool ready = false;
	std::vector<vuk_source *> sources;
	std::vector<vuk_encoder *> encoders;
	std::vector<vuk_output *> outputs;

      private:
	static std::string data_path() { return vuk_test::joined({bench_paths::run_dir, "/data/libvuk/"}); }
};

} // namespace plugin_bench
