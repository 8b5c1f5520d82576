// Drawing: the program linked for the loaded vertex and pixel shaders, their values uploaded when
// they changed, textures and vertex arrays bound, and "ViewProj" as the core's current matrix
// times the projection.
#include "gl-internal.hpp"

#include <cstring>

using namespace vuk_gl;

namespace {

// Turns the device's loaded state into one GL draw. device_draw finds or links the program for the
// current pair of shaders, refreshes its uniforms, binds textures, samplers and vertex arrays, and
// then issues the call; the program must be in use before any uniform is written, since glUniform
// calls act on the current one. Programs are cached on the device by shader pair, and each
// remembers which parameter versions and flip value it was last given, so unchanged values are not
// sent again. A program holds plain pointers to its shaders and their parameters, so
// forget_shader_programs must drop it before a shader goes away.
void find_locations(Program &program, gs_shader *shader, std::map<std::string, GLint> &units)
{
	for (auto &param : shader->params) {
		const GLint location = glGetUniformLocation(program.id, param->glsl_name.c_str());
		if (param->type == GS_SHADER_PARAM_TEXTURE) {
			auto found = units.find(param->glsl_name);
			GLint unit = found != units.end() ? found->second : (GLint)units.size();
			if (found == units.end()) {
				units.emplace(param->glsl_name, unit);
				if (location >= 0)
					glUniform1i(location, unit);
			}
			if (location >= 0 && unit < GS_MAX_TEXTURE_UNITS)
				program.samplers.push_back({param.get(), unit});
			continue;
		}
		if (location >= 0)
			program.uniforms.push_back({param.get(), location, 0});
	}
}

// Links the loaded pair and caches the result whether or not it worked. Callers tell a failure by
// an id of 0.
Program *link_program(gs_device *device)
{
	auto program = std::make_unique<Program>();
	program->vertex = device->vertex_shader;
	program->pixel = device->pixel_shader;
	const GLuint id = glCreateProgram();
	glAttachShader(id, program->vertex->id);
	glAttachShader(id, program->pixel->id);
	glLinkProgram(id);
	GLint linked = GL_FALSE;
	glGetProgramiv(id, GL_LINK_STATUS, &linked);
	if (!linked) {
		// Kept with no id, so the pair is not linked again at every draw.
		blog(LOG_ERROR, "device_draw: the shaders do not link:\n%s", info_log(id, true).c_str());
		glDeleteProgram(id);
	} else {
		program->id = id;
		// The sampler units are set with glUniform1i inside find_locations, which needs this
		// program in use.
		glUseProgram(id);
		// Pixel shader textures take the first units, as their declaration order gives them.
		std::map<std::string, GLint> units;
		// Both calls share one map, so a texture name used by both shaders gets one unit. With "a"
		// and "b" in the pixel shader and "b" and "c" in the vertex shader, the units are a 0, b
		// 1, c 2.
		find_locations(*program, program->pixel, units);
		find_locations(*program, program->vertex, units);
		program->flip_location = glGetUniformLocation(id, flip_uniform);
		device->program = program.get();
	}
	// Taken before the move below empties the unique_ptr; the object itself stays where it is
	// while the map owns it.
	Program *result = program.get();
	device->programs[{program->vertex, program->pixel}] = std::move(program);
	return result;
}

Program *current_program(gs_device *device)
{
	auto found = device->programs.find({device->vertex_shader, device->pixel_shader});
	Program *program = found != device->programs.end() ? found->second.get() : link_program(device);
	// A program just linked is already in use and recorded in device->program, so only a switch
	// between cached programs gets here. A failed one leaves the previous program in use.
	if (program->id && device->program != program) {
		glUseProgram(program->id);
		device->program = program;
	}
	return program;
}

// How many whole elements to send: no more than the value holds, and no more than the shader
// declares. For a vec4, 64 bytes against an array of 3 give min(4, 3) = 3, and 12 bytes give 0,
// which uploads nothing.
size_t element_count(const gs_shader_param *param, size_t element_bytes)
{
	const size_t count = param->value.size() / element_bytes;
	const size_t limit = param->array_count ? param->array_count : 1;
	return count < limit ? count : limit;
}

// The GL call has to match the type declared in the shader, or GL rejects it, so the GLSL type
// name picks it. A type not listed here is passed over in silence.
void upload_uniform(const Program::Uniform &uniform)
{
	const gs_shader_param *param = uniform.param;
	const std::string &type = param->glsl_type;
	const void *data = param->value.data();
	const GLint location = uniform.location;
	const auto *floats = static_cast<const GLfloat *>(data);
	const auto *ints = static_cast<const GLint *>(data);
	const auto *uints = static_cast<const GLuint *>(data);

	if (type == "float") {
		glUniform1fv(location, (GLsizei)element_count(param, 4), floats);
	} else if (type == "vec2") {
		glUniform2fv(location, (GLsizei)element_count(param, 8), floats);
	} else if (type == "vec3") {
		glUniform3fv(location, (GLsizei)element_count(param, 12), floats);
	} else if (type == "vec4") {
		glUniform4fv(location, (GLsizei)element_count(param, 16), floats);
	} else if (type == "int" || type == "bool") {
		// Booleans are held as 4-byte integers, like ints, and GL turns any nonzero one into true.
		glUniform1iv(location, (GLsizei)element_count(param, 4), ints);
	} else if (type == "ivec2" || type == "bvec2") {
		glUniform2iv(location, (GLsizei)element_count(param, 8), ints);
	} else if (type == "ivec3" || type == "bvec3") {
		glUniform3iv(location, (GLsizei)element_count(param, 12), ints);
	} else if (type == "ivec4" || type == "bvec4") {
		glUniform4iv(location, (GLsizei)element_count(param, 16), ints);
	} else if (type == "uint") {
		glUniform1uiv(location, (GLsizei)element_count(param, 4), uints);
	} else if (type == "uvec2") {
		glUniform2uiv(location, (GLsizei)element_count(param, 8), uints);
	} else if (type == "uvec3") {
		glUniform3uiv(location, (GLsizei)element_count(param, 12), uints);
	} else if (type == "uvec4") {
		glUniform4uiv(location, (GLsizei)element_count(param, 16), uints);
	} else if (type == "mat4") {
		// GL_FALSE means no transposing: each run of four floats in memory becomes one column of
		// the shader's matrix.
		glUniformMatrix4fv(location, (GLsizei)element_count(param, 64), GL_FALSE, floats);
	} else if (type == "mat3") {
		// The larger size is tested first, because a 4x4 value would also pass the test for 36
		// bytes and then be read without skipping every fourth float.
		if (param->value.size() >= 64) {
			// Set from a 4x4 matrix: its upper left corner, row by row.
			const GLfloat m[9] = {floats[0], floats[1], floats[2], floats[4], floats[5],
					      floats[6], floats[8], floats[9], floats[10]};
			glUniformMatrix3fv(location, 1, GL_FALSE, m);
		} else if (param->value.size() >= 36) {
			glUniformMatrix3fv(location, 1, GL_FALSE, floats);
		}
	} else if (type == "mat2" && param->value.size() >= 16) {
		glUniformMatrix2fv(location, 1, GL_FALSE, floats);
	}
}

void upload_uniforms(Program *program)
{
	for (Program::Uniform &uniform : program->uniforms) {
		// Versions are kept per program, since one shader can be part of several and each program
		// has its own copy of the uniforms. A parameter without a value is not marked as uploaded,
		// so its first value is still sent.
		if (uniform.uploaded == uniform.param->version || uniform.param->value.empty())
			continue;
		upload_uniform(uniform);
		uniform.uploaded = uniform.param->version;
	}
}

void bind_textures(gs_device *device, Program *program)
{
	for (const Program::Sampler &entry : program->samplers) {
		const gs_shader_param *param = entry.param;
		// Within the bounds of the device's arrays, because find_locations records only units
		// below GS_MAX_TEXTURE_UNITS.
		const int unit = entry.unit;
		gs_texture *texture = param->texture.texture;
		bool srgb = param->texture.srgb;
		// The parameter's own texture wins; otherwise the one loaded on the unit is used, and its
		// sRGB choice has to come along with it.
		if (!texture) {
			texture = device->textures[unit];
			srgb = device->srgb_units[unit];
		}
		if (texture)
			settle_upload(texture);
		glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
		if (texture)
			glBindTexture(texture->target, texture->id);
		// Tried in order: the sampler handed over for this draw, the one declared in the shader,
		// the one loaded on the unit, then the device's default.
		gs_samplerstate *sampler = param->next_sampler       ? param->next_sampler
					   : param->declared_sampler ? param->declared_sampler
					   : device->samplers[unit]  ? device->samplers[unit]
								     : device->default_sampler;
		glBindSampler((GLuint)unit, sampler_object(sampler, srgb));
		// A next sampler serves one draw: the effect hands it again to each draw of its pass.
		gs_shader_set_next_sampler(entry.param, nullptr);
	}
	glActiveTexture(GL_TEXTURE0);
}

// Where one vertex input reads its data, in the terms of glVertexAttribPointer. A buffer of 0
// means there is none.
struct ArraySource {
	GLuint buffer;
	GLint size;
	GLenum type;
	GLboolean normalized;
	GLsizei stride;
};

ArraySource array_source(const gs_vertexbuffer *vb, const TranslatedInput &input)
{
	if (!vb)
		return {0, 0, 0, GL_FALSE, 0};
	// Three floats are read per vertex, but the step is the size of the whole struct, so any
	// padding in it is skipped.
	const GLsizei vector = sizeof(vec3);
	switch (input.source) {
	case InputSource::position:
		return {vb->points, 3, GL_FLOAT, GL_FALSE, vector};
	case InputSource::normal:
		return {vb->normals, 3, GL_FLOAT, GL_FALSE, vector};
	case InputSource::tangent:
		return {vb->tangents, 3, GL_FLOAT, GL_FALSE, vector};
	case InputSource::color:
		// Four bytes a vertex, normalized, so a byte of 255 reaches the shader as 1.0.
		return {vb->colors, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
	case InputSource::texcoord:
		// A shader may ask for more texture coordinates than the buffer has; such an input falls
		// through to the empty source. A width of 2 floats gives a stride of 8 bytes.
		if (input.index < vb->uv_buffers.size()) {
			const GLint width = (GLint)vb->uv_widths[input.index];
			return {vb->uv_buffers[input.index], width, GL_FLOAT, GL_FALSE,
				(GLsizei)(width * sizeof(float))};
		}
		break;
	case InputSource::vertex_id:
		break;
	}
	return {0, 0, 0, GL_FALSE, 0};
}

void bind_vertex_arrays(gs_device *device)
{
	uint32_t &enabled = device->enabled_attributes;
	uint32_t wanted = 0;
	for (const TranslatedInput &input : device->vertex_shader->inputs) {
		// The enabled set is a 32-bit mask, so only locations 0 to 31 can be tracked; a negative
		// one has no attribute to feed.
		if (input.location < 0 || input.location >= 32)
			continue;
		const GLuint location = (GLuint)input.location;
		const ArraySource source = array_source(device->vertex_buffer, input);
		if (!source.buffer) {
			glDisableVertexAttribArray(location);
			// With its array off, the attribute reads this constant for every vertex.
			glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
			continue;
		}
		// glVertexAttribPointer captures the buffer bound at that moment, so the bind comes first,
		// and unbinding at the end does not undo it.
		glBindBuffer(GL_ARRAY_BUFFER, source.buffer);
		glVertexAttribPointer(location, source.size, source.type, source.normalized, source.stride, nullptr);
		glEnableVertexAttribArray(location);
		wanted |= 1u << location;
	}
	// Turns off what an earlier draw enabled and this one does not use. With enabled 0b111 and
	// wanted 0b011, only location 2 is disabled.
	for (GLuint location = 0; location < 32; location++)
		if ((enabled & (1u << location)) && !(wanted & (1u << location)))
			glDisableVertexAttribArray(location);
	enabled = wanted;
	glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GLenum primitive(gs_draw_mode mode)
{
	switch (mode) {
	case GS_POINTS:
		return GL_POINTS;
	case GS_LINES:
		return GL_LINES;
	case GS_LINESTRIP:
		return GL_LINE_STRIP;
	case GS_TRIS:
		return GL_TRIANGLES;
	case GS_TRISTRIP:
		return GL_TRIANGLE_STRIP;
	}
	return GL_TRIANGLES;
}

// Writes into the shaders' parameters, not to GL, so it has to run before upload_uniforms.
void set_viewproj(gs_device *device)
{
	matrix4 world, viewproj;
	gs_matrix_get(&world);
	matrix4_mul(&viewproj, &world, &device->projection);
	if (device->vertex_shader->viewproj)
		set_param_matrix(device->vertex_shader->viewproj, viewproj);
	if (device->pixel_shader->viewproj)
		set_param_matrix(device->pixel_shader->viewproj, viewproj);
}

} // namespace

namespace vuk_gl {

void forget_shader_programs(gs_device *device, gs_shader *shader)
{
	for (auto it = device->programs.begin(); it != device->programs.end();) {
		Program *program = it->second.get();
		if (program->vertex != shader && program->pixel != shader) {
			++it;
			continue;
		}
		// Taken out of use first, since GL puts off deleting a program that is current, and
		// cleared so that device->program does not point at the object erased below.
		if (device->program == program) {
			glUseProgram(0);
			device->program = nullptr;
		}
		if (program->id)
			glDeleteProgram(program->id);
		// erase returns the entry after the removed one, which is why only the other branch
		// advances the iterator.
		it = device->programs.erase(it);
	}
}

} // namespace vuk_gl

void device_draw(gs_device *device, enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	// Values set on the current effect since its pass began reach the shaders here.
	if (gs_effect *effect = gs_get_effect())
		gs_effect_update_params(effect);
	if (!device->vertex_shader || !device->pixel_shader) {
		blog(LOG_ERROR, "%s: no %s shader is loaded", __func__, device->vertex_shader ? "pixel" : "vertex");
		return;
	}
	if (!device->render_target && !device->swapchain) {
		blog(LOG_DEBUG, "%s: nothing to draw into", __func__);
		return;
	}

	Program *program = current_program(device);
	if (!program->id)
		return;

	set_viewproj(device);
	upload_uniforms(program);
	bind_textures(device, program);
	const float flip = device->flipped ? -1.0f : 1.0f;
	// The uniform belongs to the program, so the last value sent is remembered there. It is -1
	// where the location was not found, and then nothing is sent.
	if (program->flip_location >= 0 && program->flip != flip) {
		glUniform1f(program->flip_location, flip);
		program->flip = flip;
	}
	bind_vertex_arrays(device);

	const gs_indexbuffer *indices = device->index_buffer;
	if (indices) {
		// A num_verts of 0 stands for the whole buffer, here and in the branch without indices.
		const size_t count = num_verts ? num_verts : indices->num;
		// With an index buffer bound, the last argument of glDrawElements is a byte offset into
		// it: starting at index 6 with 2-byte indices gives 12.
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer);
		glDrawElements(primitive(draw_mode), (GLsizei)count,
			       indices->type == GS_UNSIGNED_LONG ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
			       reinterpret_cast<const void *>((uintptr_t)start_vert * indices->width));
	} else {
		const size_t count = num_verts ? num_verts : (device->vertex_buffer ? device->vertex_buffer->num : 0);
		if (count)
			glDrawArrays(primitive(draw_mode), (GLint)start_vert, (GLsizei)count);
	}
	check_gl(__func__);
}
