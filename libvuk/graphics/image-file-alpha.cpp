// Alpha modes on decoded pixels: straight, premultiplied in linear light, or premultiplied as
// stored; and the size cap every decoded image is checked against.
#include "image-file-internal.hpp"

#include <cmath>

// Guards decoded image sizes and combines colour with alpha, either for one channel or in place
// over a packed buffer. The buffer loop scales each colour byte to 0..1, passes it through the
// mode and rounds it back to a byte. The alpha byte is read once per pixel and left unchanged.
uint64_t image_byte_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel)
{
	if (!width || !height || width > max_image_side || height > max_image_side)
		return 0;
	const uint64_t bytes = width * height * bytes_per_pixel;
	return bytes <= max_image_bytes ? bytes : 0;
}

float srgb_to_linear(float value)
{
	return value <= 0.04045f ? value / 12.92f : powf((value + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float value)
{
	return value <= 0.0031308f ? value * 12.92f : 1.055f * powf(value, 0.41666666f) - 0.055f;
}

float apply_alpha_mode(float colour, float alpha, gs_image_alpha_mode mode)
{
	switch (mode) {
	case GS_IMAGE_ALPHA_PREMULTIPLY_SRGB:
		// White at alpha 128 comes out as 188 here, against 128 when the stored values are
		// multiplied.
		return linear_to_srgb(srgb_to_linear(colour) * alpha);
	case GS_IMAGE_ALPHA_PREMULTIPLY:
		return colour * alpha;
	default:
		return colour;
	}
}

uint8_t quantise_channel(float value)
{
	const float scaled = value * 255.0f + 0.5f;
	// The clamp comes before the cast because converting an out-of-range float to uint8_t is
	// undefined.
	if (scaled <= 0.0f)
		return 0;
	return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

void apply_alpha_to_pixels(uint8_t *pixels, size_t pixel_count, gs_image_alpha_mode mode)
{
	if (mode != GS_IMAGE_ALPHA_PREMULTIPLY_SRGB && mode != GS_IMAGE_ALPHA_PREMULTIPLY)
		return;
	for (size_t i = 0; i < pixel_count; i++, pixels += 4) {
		const float alpha = float(pixels[3]) / 255.0f;
		for (int channel = 0; channel < 3; channel++)
			pixels[channel] =
				quantise_channel(apply_alpha_mode(float(pixels[channel]) / 255.0f, alpha, mode));
	}
}
