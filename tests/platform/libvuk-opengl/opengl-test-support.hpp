// Shared by the OpenGL back-end's tests: the module's name and file, and a context on it.
#pragma once

#include <gtest/gtest.h>

#include "libvuk/graphics/graphics.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "libvuk/log-capture.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace opengl_test {

// The name the core loads the back-end by, as the program asks for it.
constexpr const char *backend_name = "libvuk-opengl";

// The module's file in the run directory, for the tests that read the file itself.
inline std::string module_path()
{
	return vuk_test::joined({test_paths::run_dir, "/bin/64bit/libvuk-opengl.so"});
}

// A context on the back-end, entered on the test's thread. Without a display it draws headless.
class ContextFixture : public ::testing::Test {
      protected:
	void SetUp() override
	{
		ASSERT_EQ(gs_create(&context, backend_name, 0), 0);
		gs_enter_context(context);
	}

	void TearDown() override
	{
		if (context) {
			gs_leave_context();
			gs_destroy(context);
		}
	}

	graphics *context = nullptr;
};

// The pixels of a texture as a staging surface reads them back, one tightly packed block.
inline std::vector<uint8_t> read_back(gs_texture *texture, uint32_t bytes_per_pixel)
{
	const uint32_t width = gs_texture_get_width(texture);
	const uint32_t height = gs_texture_get_height(texture);
	gs_stagesurface *surface = gs_stagesurface_create(width, height, gs_texture_get_color_format(texture));
	std::vector<uint8_t> pixels;
	if (!surface)
		return pixels;
	gs_stage_texture(surface, texture);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (gs_stagesurface_map(surface, &data, &linesize)) {
		for (uint32_t y = 0; y < height; y++)
			pixels.insert(pixels.end(), data + (size_t)y * linesize,
				      data + (size_t)y * linesize + (size_t)width * bytes_per_pixel);
		gs_stagesurface_unmap(surface);
	}
	gs_stagesurface_destroy(surface);
	return pixels;
}

} // namespace opengl_test

namespace opengl_test {

inline std::string effect_path(const char *name)
{
	return vuk_test::joined({test_paths::effects, "/", name});
}

// An opaque RGBA picture whose channels each run through all 256 codes over 256 pixels, so that a
// swapped, dropped or rounded channel shows.
inline std::vector<uint8_t> opaque_gradient(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> pixels(size_t(width) * height * 4);
	for (size_t i = 0; i < size_t(width) * height; i++) {
		pixels[i * 4 + 0] = uint8_t(i);
		pixels[i * 4 + 1] = uint8_t(i * 7 + 3);
		pixels[i * 4 + 2] = uint8_t(255 - i);
		pixels[i * 4 + 3] = 255;
	}
	return pixels;
}

// Draws into a render target of its own size with the 2D projection the core's mixes use.
inline void begin_target(gs_texture *target)
{
	const uint32_t width = gs_texture_get_width(target);
	const uint32_t height = gs_texture_get_height(target);
	gs_set_render_target(target, nullptr);
	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);
	gs_ortho(0.0f, (float)width, 0.0f, (float)height, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)width, (int)height);
	const vec4 clear = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
	gs_clear(GS_CLEAR_COLOR, &clear, 1.0f, 0);
}

// The sRGB transfer function and its inverse, on values from 0 to 1.
inline double srgb_to_linear(double v)
{
	return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double linear_to_srgb(double v)
{
	return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

} // namespace opengl_test
