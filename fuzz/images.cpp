// Still images as image sources and the program load them, in the formats the first byte names,
// with each way of treating their alpha.
#include "graphics/image-file.h"
#include "fuzz-input.hpp"
#include "input-file.hpp"
#include "quiet-logs.hpp"

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const char *const names[] = {"image.png", "image.jpg", "image.bmp", "image.tga", "image.webp"};
	vuk_fuzz::quiet_libvuk_logs();
	vuk_fuzz::FuzzInput input(data, size);
	const uint8_t choice = input.byte();
	const auto bytes = input.rest();
	const std::string path = vuk_fuzz::input_file(names[choice % std::size(names)], bytes.data(), bytes.size());
	gs_image_file3 image;
	gs_image_file3_init(&image, path.c_str(), static_cast<gs_image_alpha_mode>(choice / std::size(names) % 3));
	gs_image_file_free(&image.image2.image);
	return 0;
}
