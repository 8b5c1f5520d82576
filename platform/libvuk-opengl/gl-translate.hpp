// Turns a parsed effect-language shader into GLSL 3.30: types, intrinsics and texture methods
// rewritten, inputs and outputs bound by their semantics.
#pragma once

#include "graphics/graphics.h"
#include "util/cf-lexer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vuk_gl {

struct ShaderToken {
	std::string text;
	cf_token_type type;
};

struct ShaderVar {
	std::string type;
	std::string name;
	std::string mapping;
	int kind = 0; // 0 in, 1 inout, 2 out, 3 uniform, 4 const
	uint32_t array_count = 0;
	std::vector<uint8_t> default_value;
};

struct ShaderStruct {
	std::string name;
	std::vector<ShaderVar> members;
};

struct ShaderSampler {
	std::string name;
	gs_sampler_info info;
};

struct ShaderFunc {
	std::string name;
	std::string return_type;
	std::string mapping;
	std::vector<ShaderVar> params;
	std::vector<ShaderToken> body; // from "{" to "}"
};

struct ParsedShader {
	std::vector<ShaderVar> params;
	std::vector<ShaderStruct> structs;
	std::vector<ShaderSampler> samplers;
	std::vector<ShaderFunc> funcs;
};

enum class InputSource { position, normal, tangent, color, texcoord, vertex_id };

struct TranslatedInput {
	InputSource source;
	uint32_t index; // texture-coordinate set
	int location;
};

struct TranslatedParam {
	std::string name;      // as the text names it
	std::string glsl_name; // as the GLSL names it
	std::string glsl_type;
	gs_shader_param_type type;
	uint32_t array_count;
	std::vector<uint8_t> default_value;
	std::string sampler; // the sampler state a texture is sampled with, if the text says
	bool rect;
};

struct TranslatedShader {
	std::string glsl;
	std::vector<TranslatedParam> params;
	std::vector<TranslatedInput> inputs;
	std::string error;
};

// The uniform every vertex shader gets: -1 when drawing into a texture, whose rows run top down.
constexpr const char *flip_uniform = "_vuk_flip";

gs_shader_param_type param_type(const std::string &type);
bool translate_shader(const ParsedShader &parsed, gs_shader_type type, TranslatedShader &out);

} // namespace vuk_gl
