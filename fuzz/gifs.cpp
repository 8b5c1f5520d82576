// GIF files as image sources load them: the header and every frame, played through two loops.
#include "graphics/image-file.h"
#include "input-file.hpp"
#include "quiet-logs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	const std::string path = vuk_fuzz::input_file("image.gif", data, size);
	gs_image_file image;
	gs_image_file_init(&image, path.c_str());
	if (image.loaded && image.is_animated_gif) {
		const uint64_t frames = uint64_t(image.decoder.frame_count) * 2;
		for (uint64_t i = 0; i < frames && i < 256; i++)
			(void)gs_image_file_tick(&image, 1'000'000'000);
	}
	gs_image_file_free(&image);
	return 0;
}
