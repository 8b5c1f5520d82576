// The picture shown while no frames flow: "placeholder.png" beside the module, decoded once per
// process into NV12 and kept for the life of the module.
#pragma once

#include <cstdint>
#include <vector>

struct placeholder_image {
	std::vector<uint8_t> nv12;
	int32_t width = 0;
	int32_t height = 0;
	bool loaded = false;
};

// True when the picture is loaded; a failed load is tried again at the next call. Filters that
// start at once load it once between them.
bool load_placeholder_image();
// Complete only once load_placeholder_image has answered true.
const placeholder_image &process_placeholder();
