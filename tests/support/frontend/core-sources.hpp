// A started core with a video and an audio source type (instances without data of their own), for front-end tests that
// list sources.
#pragma once

#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <vector>

class CoreSources {
      public:
	CoreSources()
	{
		if (vuk_initialized())
			vuk_shutdown();
		EXPECT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		Register("fake_video", VUK_SOURCE_VIDEO);
		Register("fake_audio", VUK_SOURCE_AUDIO);
	}
	~CoreSources()
	{
		for (vuk_source *source : sources)
			vuk_source_release(source);
		vuk_shutdown();
	}
	CoreSources(const CoreSources &) = delete;
	CoreSources &operator=(const CoreSources &) = delete;

	vuk_source *AddVideo(const char *name) { return Add("fake_video", name); }
	vuk_source *AddAudio(const char *name) { return Add("fake_audio", name); }

	// An input type of those output flags. Instances are plain markers: the lists only read names and flags.
	static void Register(const char *id, uint32_t flags)
	{
		vuk_source_info info = {};
		info.id = id;
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = flags;
		info.get_name = [](void *) { return "fake"; };
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		info.get_width = [](void *) -> uint32_t { return 0; };
		info.get_height = [](void *) -> uint32_t { return 0; };
		info.video_render = [](void *, gs_effect *) {};
		vuk_register_source(&info);
	}

      private:
	vuk_source *Add(const char *id, const char *name)
	{
		vuk_source *source = vuk_source_create(id, name, nullptr, nullptr);
		EXPECT_NE(source, nullptr) << name;
		sources.push_back(source);
		return source;
	}

	std::vector<vuk_source *> sources;
};
