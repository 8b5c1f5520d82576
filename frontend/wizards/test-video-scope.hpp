// One wizard test's hold on the core video: while it lives the program's channels are empty, the
// frame is noise, and the video may run at test sizes; it gives everything back when it goes.
#pragma once

#include "libvuk/vuk.h"

#include <array>
#include <cstdint>

class TestVideoScope {
      public:
	TestVideoScope();
	~TestVideoScope();
	TestVideoScope(const TestVideoScope &) = delete;
	TestVideoScope &operator=(const TestVideoScope &) = delete;

	// The saved settings with only the output size and frame rate replaced.
	void ResetVideo(int32_t cx, int32_t cy, int32_t fpsNum, int32_t fpsDen);

      private:
	vuk_video_info saved = {};
	std::array<vuk_source *, 6> channelSources = {};
};

// A main render callback that fills the frame with noise of the solid effect's "Random" technique.
void DrawRandomNoise(void *param, uint32_t cx, uint32_t cy);
