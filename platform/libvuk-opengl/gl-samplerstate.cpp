// Sampler states: two GL sampler objects each, one decoding sRGB textures and one reading them as
// stored, shared by reference between the core and the shaders that keep them.
#include "gl-internal.hpp"

#include <algorithm>

using namespace vuk_gl;

namespace {

// Builds GL samplers from the core's sampler settings and tracks which state each texture unit
// uses. create_samplerstate makes a pair that differs at most in sRGB decoding, and loading a
// state binds one of the two by the unit's srgb_units flag. A state starts with one reference and
// is destroyed when release_samplerstate drops the last. The device's unit slots take no
// reference, so a dying state is first removed from them.
constexpr GLenum TEXTURE_SRGB_DECODE = 0x8A48;
constexpr GLenum DECODE = 0x8A49;
constexpr GLenum SKIP_DECODE = 0x8A4A;
constexpr GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;

struct Filters {
	GLenum min;
	GLenum mag;
};

// GL folds the minifying and mipmap choices into one value, so the point, linear and mip parts of
// a name meet in `min`. Anisotropic filtering is trilinear here, and make_sampler adds the
// anisotropy.
Filters filters(gs_sample_filter filter)
{
	switch (filter) {
	case GS_FILTER_POINT:
		return {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST};
	case GS_FILTER_LINEAR:
	case GS_FILTER_ANISOTROPIC:
		return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
	case GS_FILTER_MIN_MAG_POINT_MIP_LINEAR:
		return {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST};
	case GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT:
		return {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR};
	case GS_FILTER_MIN_POINT_MAG_MIP_LINEAR:
		return {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR};
	case GS_FILTER_MIN_LINEAR_MAG_MIP_POINT:
		return {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST};
	case GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR:
		return {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST};
	case GS_FILTER_MIN_MAG_LINEAR_MIP_POINT:
		return {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR};
	}
	return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
}

GLint address(gs_address_mode mode)
{
	switch (mode) {
	case GS_ADDRESS_CLAMP:
		return GL_CLAMP_TO_EDGE;
	case GS_ADDRESS_WRAP:
		return GL_REPEAT;
	case GS_ADDRESS_MIRROR:
		return GL_MIRRORED_REPEAT;
	case GS_ADDRESS_BORDER:
		return GL_CLAMP_TO_BORDER;
	case GS_ADDRESS_MIRRORONCE:
		return GL_MIRROR_CLAMP_TO_EDGE;
	}
	return GL_CLAMP_TO_EDGE;
}

GLuint make_sampler(const gs_device *device, const gs_sampler_info &info, bool decode)
{
	GLuint sampler = 0;
	glGenSamplers(1, &sampler);
	const Filters f = filters(info.filter);
	glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, (GLint)f.min);
	glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, (GLint)f.mag);
	glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(info.address_u));
	glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(info.address_v));
	glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address(info.address_w));
	// GL rejects an anisotropy below 1, so 0 or a negative setting becomes 1.
	if (info.filter == GS_FILTER_ANISOTROPIC)
		glSamplerParameterf(sampler, TEXTURE_MAX_ANISOTROPY, (GLfloat)std::max(1, info.max_anisotropy));
	// The border colour is 0xAARRGGBB.
	const uint32_t c = info.border_color;
	// GL wants red, green, blue, alpha: 0x80FF0000 gives 1.0, 0.0, 0.0 and 128 / 255, about 0.5.
	const GLfloat border[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
				   ((c >> 24) & 0xFF) / 255.0f};
	glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
	// Where decoding cannot be skipped, the parameter is left alone and both samplers behave
	// alike.
	if (device->srgb_decode)
		glSamplerParameteri(sampler, TEXTURE_SRGB_DECODE, (GLint)(decode ? DECODE : SKIP_DECODE));
	return sampler;
}

} // namespace

namespace vuk_gl {

// Copies the settings, so `info` need not outlive the call, but it must not be null. GL's error
// queue is emptied before returning, so a later check_gl does not report these errors under
// another call's name.
gs_samplerstate *create_samplerstate(gs_device *device, const struct gs_sampler_info *info)
{
	gs_samplerstate *sampler = make_object<gs_samplerstate>();
	sampler->device = device;
	sampler->info = *info;
	sampler->decoding = make_sampler(device, *info, true);
	sampler->raw = make_sampler(device, *info, false);
	// Anisotropy the driver lacks is not worth failing a sampler over.
	while (glGetError() != GL_NO_ERROR) {
	}
	return sampler;
}

void release_samplerstate(gs_samplerstate *sampler)
{
	if (!sampler || --sampler->references > 0)
		return;
	// Runs while the state still exists, so that no unit slot keeps a pointer to freed memory.
	forget_samplerstate(sampler->device, sampler);
	glDeleteSamplers(1, &sampler->decoding);
	glDeleteSamplers(1, &sampler->raw);
	delete_object(sampler);
}

GLuint sampler_object(const gs_samplerstate *sampler, bool srgb)
{
	return srgb ? sampler->decoding : sampler->raw;
}

void forget_samplerstate(gs_device *device, gs_samplerstate *sampler)
{
	for (int unit = 0; unit < GS_MAX_TEXTURE_UNITS; unit++) {
		if (device->samplers[unit] == sampler) {
			device->samplers[unit] = nullptr;
			// With sampler 0 bound, the unit falls back to the texture's own sampling parameters.
			glBindSampler((GLuint)unit, 0);
		}
	}
}

} // namespace vuk_gl

gs_samplerstate *device_samplerstate_create(gs_device *device, const struct gs_sampler_info *info)
{
	return create_samplerstate(device, info);
}

// Gives up one reference; a state that shaders still hold lives on and stays loaded in its units.
void gs_samplerstate_destroy(gs_samplerstate *samplerstate)
{
	release_samplerstate(samplerstate);
}

void device_load_samplerstate(gs_device *device, gs_samplerstate *samplerstate, int unit)
{
	if (unit < 0 || unit >= GS_MAX_TEXTURE_UNITS)
		return;
	device->samplers[unit] = samplerstate;
	// The unit's sRGB flag is read at this moment to pick the sampler, and a null state unbinds
	// the unit.
	glBindSampler((GLuint)unit, samplerstate ? sampler_object(samplerstate, device->srgb_units[unit]) : 0);
}

// The unnamed flag has no effect: the unit's own sRGB setting decides.
void device_load_default_samplerstate(gs_device *device, bool, int unit)
{
	device_load_samplerstate(device, device->default_sampler, unit);
}
