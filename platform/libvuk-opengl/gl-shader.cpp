// Shaders: effect-language text parsed, translated to GLSL and compiled; their parameters and the
// values set on them, uploaded by the draw that uses them.
#include "gl-internal.hpp"
#include "gl-shader-parse.hpp"

#include "graphics/matrix3.h"
#include "util/bmem.h"

#include <cstring>

using namespace vuk_gl;

namespace {

// The caller owns the copy, which comes from the core's allocator and is released with bfree. A
// null error_string means the caller wants no text.
void give_error(char **error_string, const std::string &text)
{
	if (error_string && !text.empty())
		*error_string = bstrdup(text.c_str());
}

// Values are kept as raw bytes, and the version moves only when the size or the bytes differ.
// Setting a float to 1.0 twice takes one version number, not two.
void set_value(gs_shader_param *param, const void *data, size_t size)
{
	if (param->value.size() == size && memcmp(param->value.data(), data, size) == 0)
		return;
	const uint8_t *bytes = static_cast<const uint8_t *>(data);
	param->value.assign(bytes, bytes + size);
	// The counter belongs to the device, so parameters of different shaders draw their numbers
	// from one rising sequence.
	param->version = param->shader->device->next_version++;
}

// Textures are kept in a binding of their own, apart from the value bytes, so changing one does
// not move the parameter's version.
void set_texture(gs_shader_param *param, gs_texture *texture, bool srgb)
{
	param->texture.texture = texture;
	param->texture.srgb = srgb;
}

// Replaces a counted reference. The new sampler gains its reference before the old one is
// released, and passing null just empties the slot.
void keep_sampler(gs_samplerstate *&slot, gs_samplerstate *sampler)
{
	// Setting the same sampler again must leave its count alone, because the slot still holds a
	// single reference.
	if (slot == sampler)
		return;
	if (sampler)
		sampler->references++;
	release_samplerstate(slot);
	slot = sampler;
}

// Takes over the compiled GL shader id and moves the GLSL, the inputs and the default values out
// of translated, which is spent afterwards.
gs_shader *make_shader(gs_device *device, gs_shader_type type, const ParsedShader &parsed, TranslatedShader &translated,
		       GLuint id)
{
	gs_shader *shader = make_object<gs_shader>();
	shader->device = device;
	shader->type = type;
	shader->id = id;
	shader->glsl = std::move(translated.glsl);
	shader->inputs = std::move(translated.inputs);

	// Lets parameters find their sampler by name. With a duplicate name emplace keeps the first,
	// while every sampler created still goes into shader->samplers, so all of them are released
	// with the shader.
	std::map<std::string, gs_samplerstate *> samplers;
	for (const ShaderSampler &decl : parsed.samplers) {
		gs_samplerstate *sampler = create_samplerstate(device, &decl.info);
		shader->samplers.push_back(sampler);
		samplers.emplace(decl.name, sampler);
	}

	for (TranslatedParam &source : translated.params) {
		// Parameters are allocated one by one because callers, viewproj and world hold plain
		// pointers to them; growing the vector moves the owning pointers and leaves the objects
		// where they are.
		auto param = std::make_unique<gs_shader_param>();
		param->shader = shader;
		param->name = source.name;
		param->glsl_name = source.glsl_name;
		param->glsl_type = source.glsl_type;
		param->type = source.type;
		param->array_count = source.array_count;
		param->rect = source.rect;
		param->default_value = std::move(source.default_value);
		// Reads the default from param, since source's copy was moved away on the line before.
		// Parameters that declare a default therefore start with it as their current value.
		if (param->type != GS_SHADER_PARAM_TEXTURE && !param->default_value.empty())
			set_value(param.get(), param->default_value.data(), param->default_value.size());
		// A sampler name that was not declared finds nothing and leaves declared_sampler
		// untouched. A found one is borrowed: the reference is held by shader->samplers.
		auto sampler = samplers.find(source.sampler);
		if (sampler != samplers.end())
			param->declared_sampler = sampler->second;
		if (param->name == "ViewProj")
			shader->viewproj = param.get();
		else if (param->name == "World")
			shader->world = param.get();
		shader->params.push_back(std::move(param));
	}
	return shader;
}

// Runs three stages, parse, translate and compile. Each one that fails logs its reason, offers it
// through error_string and returns null; a gs_shader is made only after GL has accepted the text.
gs_shader *create_shader(gs_device *device, gs_shader_type type, const char *text, const char *file,
			 char **error_string)
{
	const char *function = type == GS_SHADER_VERTEX ? "device_vertexshader_create" : "device_pixelshader_create";
	// Cleared first, so that after success the caller reads null and not a leftover pointer.
	if (error_string)
		*error_string = nullptr;
	ParsedShader parsed;
	std::string error;
	if (!parse_shader(text, file, parsed, error)) {
		blog(LOG_ERROR, "%s: the shader text of '%s' does not parse:\n%s", function, file ? file : "",
		     error.c_str());
		give_error(error_string, error);
		return nullptr;
	}

	TranslatedShader translated;
	if (!translate_shader(parsed, type, translated)) {
		error = std::string(file ? file : "") + ": " + translated.error;
		blog(LOG_ERROR, "%s: %s", function, error.c_str());
		give_error(error_string, error);
		return nullptr;
	}

	const GLuint id = glCreateShader(type == GS_SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
	// Points into translated.glsl, so it has to be finished with before make_shader moves that
	// string away.
	const char *source = translated.glsl.c_str();
	glShaderSource(id, 1, &source, nullptr);
	glCompileShader(id);
	GLint compiled = GL_FALSE;
	glGetShaderiv(id, GL_COMPILE_STATUS, &compiled);
	if (!compiled) {
		error = info_log(id, false);
		blog(LOG_ERROR, "%s: GLSL of '%s' does not compile:\n%s\n%s", function, file ? file : "", error.c_str(),
		     source);
		// A driver may refuse a shader with an empty log. give_error ignores empty text, so a
		// fixed message takes its place.
		give_error(error_string, error.empty() ? "GLSL compile failed" : error);
		// The log is read from this id, so it is deleted only after info_log.
		glDeleteShader(id);
		return nullptr;
	}
	return make_shader(device, type, parsed, translated, id);
}

} // namespace

namespace vuk_gl {

void set_param_matrix(gs_shader_param *param, const matrix4 &matrix)
{
	set_value(param, &matrix, sizeof(matrix));
}

} // namespace vuk_gl

gs_shader *device_vertexshader_create(gs_device *device, const char *shader, const char *file, char **error_string)
{
	return create_shader(device, GS_SHADER_VERTEX, shader, file, error_string);
}

gs_shader *device_pixelshader_create(gs_device *device, const char *shader, const char *file, char **error_string)
{
	return create_shader(device, GS_SHADER_PIXEL, shader, file, error_string);
}

void device_load_vertexshader(gs_device *device, gs_shader *vertshader)
{
	// Null passes this check and unloads the current shader. A shader of the wrong kind is refused
	// and the one already loaded stays.
	if (vertshader && vertshader->type != GS_SHADER_VERTEX) {
		blog(LOG_ERROR, "%s: not a vertex shader", __func__);
		return;
	}
	device->vertex_shader = vertshader;
}

void device_load_pixelshader(gs_device *device, gs_shader *pixelshader)
{
	if (pixelshader && pixelshader->type != GS_SHADER_PIXEL) {
		blog(LOG_ERROR, "%s: not a pixel shader", __func__);
		return;
	}
	device->pixel_shader = pixelshader;
}

gs_shader *device_get_vertex_shader(const gs_device *device)
{
	return device->vertex_shader;
}

gs_shader *device_get_pixel_shader(const gs_device *device)
{
	return device->pixel_shader;
}

// Unhooks the shader from the device before freeing it: first the programs linked with it, then
// the loaded-shader pointers, which would otherwise dangle. Null is accepted.
void gs_shader_destroy(gs_shader *shader)
{
	if (!shader)
		return;
	gs_device *device = shader->device;
	forget_shader_programs(device, shader);
	if (device->vertex_shader == shader)
		device->vertex_shader = nullptr;
	if (device->pixel_shader == shader)
		device->pixel_shader = nullptr;
	// next_sampler holds a reference of its own and is let go here. declared_sampler only borrows,
	// and its sampler is released once, by the loop below.
	for (auto &param : shader->params)
		keep_sampler(param->next_sampler, nullptr);
	for (gs_samplerstate *sampler : shader->samplers)
		release_samplerstate(sampler);
	glDeleteShader(shader->id);
	delete_object(shader);
}

int gs_shader_get_num_params(const gs_shader *shader)
{
	return (int)shader->params.size();
}

gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param)
{
	// An index out of range gives null. The index is unsigned, so a -1 passed in arrives as
	// 4294967295 and is caught as well.
	return param < shader->params.size() ? shader->params[param].get() : nullptr;
}

gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name)
{
	// A linear search on the exact, case-sensitive name; the first match wins.
	for (auto &param : shader->params)
		if (param->name == name)
			return param.get();
	return nullptr;
}

gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader)
{
	return shader->viewproj;
}

gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader)
{
	return shader->world;
}

void gs_shader_get_param_info(const gs_shader_param *param, struct gs_shader_param_info *info)
{
	info->type = param->type;
	// The string still belongs to the parameter, so the pointer is good only while the shader
	// exists.
	info->name = param->name.c_str();
}

void gs_shader_set_bool(gs_shader_param *param, bool val)
{
	// Widened to four bytes because GL has no one-byte uniforms; a GLSL bool is set through an
	// integer call.
	const int32_t value = val ? 1 : 0;
	set_value(param, &value, sizeof(value));
}

void gs_shader_set_float(gs_shader_param *param, float val)
{
	set_value(param, &val, sizeof(val));
}

void gs_shader_set_int(gs_shader_param *param, int val)
{
	const int32_t value = val;
	set_value(param, &value, sizeof(value));
}

void gs_shader_set_matrix3(gs_shader_param *param, const struct matrix3 *val)
{
	// Widened to a full matrix4, so both matrix setters store the same layout and size.
	matrix4 matrix;
	matrix4_from_matrix3(&matrix, val);
	set_value(param, &matrix, sizeof(matrix));
}

void gs_shader_set_matrix4(gs_shader_param *param, const struct matrix4 *val)
{
	set_value(param, val, sizeof(*val));
}

void gs_shader_set_vec2(gs_shader_param *param, const struct vec2 *val)
{
	set_value(param, val, sizeof(float) * 2);
}

void gs_shader_set_vec3(gs_shader_param *param, const struct vec3 *val)
{
	// The core pads vec3 to four floats, so sizeof(*val) would be 16 bytes; only the 12 that hold
	// x, y and z are taken.
	set_value(param, val, sizeof(float) * 3);
}

void gs_shader_set_vec4(gs_shader_param *param, const struct vec4 *val)
{
	set_value(param, val, sizeof(float) * 4);
}

void gs_shader_set_texture(gs_shader_param *param, gs_texture *val)
{
	// Calls on a parameter that is not a texture are ignored. This setter has no sRGB choice and
	// binds with false; gs_shader_set_val can carry the flag.
	if (param->type == GS_SHADER_PARAM_TEXTURE)
		set_texture(param, val, false);
}

void gs_shader_set_val(gs_shader_param *param, const void *val, size_t size)
{
	if (param->type == GS_SHADER_PARAM_TEXTURE) {
		gs_texture_binding binding = {};
		// At most one binding is copied. A shorter val leaves the remaining bytes at the zeroes
		// set above.
		memcpy(&binding, val, size < sizeof(binding) ? size : sizeof(binding));
		set_texture(param, binding.texture, binding.srgb);
		return;
	}
	set_value(param, val, size);
}

void gs_shader_set_default(gs_shader_param *param)
{
	if (param->type == GS_SHADER_PARAM_TEXTURE) {
		set_texture(param, nullptr, false);
		return;
	}
	// A parameter declared without a default keeps whatever value it was last given.
	if (!param->default_value.empty())
		set_value(param, param->default_value.data(), param->default_value.size());
}

void gs_shader_set_next_sampler(gs_shader_param *param, gs_samplerstate *sampler)
{
	keep_sampler(param->next_sampler, sampler);
}
