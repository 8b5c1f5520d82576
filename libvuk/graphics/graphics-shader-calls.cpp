// The calls on one shader and its parameters: lookups, descriptions and values.
#include "graphics-calls-internal.hpp"

// Guards the back end's shader entries: a call checks the context and its required pointers, then
// forwards its arguments unchanged. Callers look up a parameter by index, by name or as one of the
// two matrices, and hand the result to the setters. When a check fails, lookups answer null, the
// count is 0 and setters do nothing.
void gs_shader_destroy(gs_shader *shader)
{
	// A null shader is passed over by a plain test rather than by gs_valid_p, so destroying
	// nothing is an ordinary call.
	if (gs_valid(__func__) && shader)
		backend().gs_shader_destroy(shader);
}

int gs_shader_get_num_params(const gs_shader *shader)
{
	return gs_valid_p(__func__, shader, "shader") ? backend().gs_shader_get_num_params(shader) : 0;
}

gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param)
{
	if (!gs_valid_p(__func__, shader, "shader"))
		return nullptr;
	// The index is not compared with gs_shader_get_num_params here; what an index past the end
	// gives is up to the back end.
	return backend().gs_shader_get_param_by_idx(shader, param);
}

gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name)
{
	if (!gs_valid_p2(__func__, shader, "shader", name, "name"))
		return nullptr;
	return backend().gs_shader_get_param_by_name(shader, name);
}

gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader)
{
	if (!gs_valid_p(__func__, shader, "shader"))
		return nullptr;
	return backend().gs_shader_get_viewproj_matrix(shader);
}

gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader)
{
	if (!gs_valid_p(__func__, shader, "shader"))
		return nullptr;
	return backend().gs_shader_get_world_matrix(shader);
}

void gs_shader_get_param_info(const gs_shader_param *param, gs_shader_param_info *info)
{
	// When a check fails, info keeps its old contents, so a caller that reads it regardless should
	// fill it beforehand.
	if (gs_valid_p2(__func__, param, "param", info, "info"))
		backend().gs_shader_get_param_info(param, info);
}

void gs_shader_set_bool(gs_shader_param *param, bool val)
{
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_bool(param, val);
}

void gs_shader_set_float(gs_shader_param *param, float val)
{
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_float(param, val);
}

void gs_shader_set_int(gs_shader_param *param, int val)
{
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_int(param, val);
}

void gs_shader_set_matrix3(gs_shader_param *param, const matrix3 *val)
{
	// The matrix and vector setters take their value by pointer, so both pointers are checked, and
	// a null val leaves the parameter as it was.
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_matrix3(param, val);
}

void gs_shader_set_matrix4(gs_shader_param *param, const matrix4 *val)
{
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_matrix4(param, val);
}

void gs_shader_set_vec2(gs_shader_param *param, const vec2 *val)
{
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_vec2(param, val);
}

void gs_shader_set_vec3(gs_shader_param *param, const vec3 *val)
{
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_vec3(param, val);
}

void gs_shader_set_vec4(gs_shader_param *param, const vec4 *val)
{
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_vec4(param, val);
}

void gs_shader_set_texture(gs_shader_param *param, gs_texture *val)
{
	// Only param is checked, so a null val goes through to the back end, unlike in the matrix and
	// vector setters.
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_texture(param, val);
}

void gs_shader_set_val(gs_shader_param *param, const void *val, size_t size)
{
	// The value is untyped, so size alone tells the back end how much val holds. It is not
	// compared with the parameter's type here.
	if (gs_valid_p2(__func__, param, "param", val, "val"))
		backend().gs_shader_set_val(param, val, size);
}

void gs_shader_set_default(gs_shader_param *param)
{
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_default(param);
}

void gs_shader_set_next_sampler(gs_shader_param *param, gs_samplerstate *sampler)
{
	// As with textures, a null sampler is passed on.
	if (gs_valid_p(__func__, param, "param"))
		backend().gs_shader_set_next_sampler(param, sampler);
}
