// Shared by the effect tests: a context on the recording back-end, effects made from text, the
// shader texts the back-end received, and back-end answers the recording module cannot give
// (compiler messages, missing shader parameters, texture parameter types), swapped into the
// context's table of entry points.
#pragma once

#include "graphics/effect.h"
#include "graphics/graphics-internal.hpp"
#include "libvuk/graphics/graphics-test-support.hpp"
#include "util/bmem.h"

#include <set>
#include <string>
#include <vector>

namespace effect_test {

struct ShaderText {
	std::string kind; // "vertex" or "pixel"
	std::string text; // "<null>" when none was given
	std::string name;
};

// What the swapped-in entries answer; reset for every test.
struct BackendAnswers {
	std::string compiler_message;     // handed out through the error slot when not empty
	bool refuse_shaders = false;      // creation answers no shader
	std::set<std::string> missing;    // parameter names the shaders do not know
	std::set<std::string> textures;   // parameter names whose type is texture
	std::vector<std::string> asked;   // names looked up, in order
	std::vector<std::string> uploads; // "name:size" of every value handed to a shader
	gs_shader *(*vertex_create)(gs_device *, const char *, const char *, char **) = nullptr;
	gs_shader *(*pixel_create)(gs_device *, const char *, const char *, char **) = nullptr;
	gs_shader_param *(*param_by_name)(gs_shader *, const char *) = nullptr;
	void (*param_info)(const gs_shader_param *, gs_shader_param_info *) = nullptr;
	void (*set_val)(gs_shader_param *, const void *, size_t) = nullptr;
};

inline BackendAnswers answers;

// Shader parameters handed out by name lookups: one record per name, so tests can tell them apart.
struct FakeParam {
	std::string name;
};

inline std::vector<std::unique_ptr<FakeParam>> fake_params;

// The recording module's shader, refused or with a compiler message as the test asked.
inline gs_shader *answer_shader(gs_shader *shader, char **error_string)
{
	if (!answers.compiler_message.empty() && error_string)
		*error_string = bstrdup(answers.compiler_message.c_str());
	if (answers.refuse_shaders) {
		gs_shader_destroy(shader);
		return nullptr;
	}
	return shader;
}

inline gs_shader *vertex_create(gs_device *device, const char *text, const char *file, char **error_string)
{
	return answer_shader(answers.vertex_create(device, text, file, error_string), error_string);
}

inline gs_shader *pixel_create(gs_device *device, const char *text, const char *file, char **error_string)
{
	return answer_shader(answers.pixel_create(device, text, file, error_string), error_string);
}

inline gs_shader_param *param_by_name(gs_shader *shader, const char *name)
{
	answers.asked.push_back(name);
	answers.param_by_name(shader, name);
	if (answers.missing.count(name))
		return nullptr;
	fake_params.push_back(std::make_unique<FakeParam>(FakeParam{name}));
	return reinterpret_cast<gs_shader_param *>(fake_params.back().get());
}

inline void param_info(const gs_shader_param *param, gs_shader_param_info *info)
{
	answers.param_info(param, info);
	const auto *fake = reinterpret_cast<const FakeParam *>(param);
	info->name = fake->name.c_str();
	info->type = answers.textures.count(fake->name) ? GS_SHADER_PARAM_TEXTURE : GS_SHADER_PARAM_FLOAT;
}

inline std::string param_name(const gs_shader_param *param)
{
	return reinterpret_cast<const FakeParam *>(param)->name;
}

inline void set_val(gs_shader_param *param, const void *val, size_t size)
{
	answers.uploads.push_back(param_name(param) + ":" + std::to_string(size));
	answers.set_val(param, val, size);
}

class EffectTest : public graphics_test::GraphicsTest {
      protected:
	void SetUp() override
	{
		GraphicsTest::SetUp();
		answers = BackendAnswers();
		fake_params.clear();
		gs_backend_funcs &funcs = context->funcs;
		answers.vertex_create = funcs.device_vertexshader_create;
		answers.pixel_create = funcs.device_pixelshader_create;
		answers.param_by_name = funcs.gs_shader_get_param_by_name;
		answers.param_info = funcs.gs_shader_get_param_info;
		answers.set_val = funcs.gs_shader_set_val;
		funcs.device_vertexshader_create = vertex_create;
		funcs.device_pixelshader_create = pixel_create;
		funcs.gs_shader_get_param_by_name = param_by_name;
		funcs.gs_shader_get_param_info = param_info;
		funcs.gs_shader_set_val = set_val;
	}

	void TearDown() override
	{
		for (gs_effect *effect : effects)
			gs_effect_destroy(effect);
		GraphicsTest::TearDown();
	}

	// Creates the effect (destroyed with the test); errors receives the error text or "<null>".
	gs_effect *create(const std::string &text, const char *file = "test.effect")
	{
		char *error_text = nullptr;
		gs_effect *effect = gs_effect_create(text.c_str(), file, &error_text);
		errors = error_text ? error_text : "<null>";
		bfree(error_text);
		if (effect && !file)
			effects.push_back(effect);
		return effect;
	}

	// The shader texts and names the back-end received, in order.
	std::vector<ShaderText> shader_texts()
	{
		std::vector<ShaderText> texts;
		for (const auto &call : rec().calls) {
			const bool vertex = call.name == "device_vertexshader_create";
			if (!vertex && call.name != "device_pixelshader_create")
				continue;
			// device, "text", "name", slot
			const std::string &args = call.args;
			const size_t text_start = args.find(", ") + 2;
			const size_t slot = args.rfind(", ");
			const size_t name_start = args.rfind(", \"", slot - 1) + 3;
			ShaderText text;
			text.kind = vertex ? "vertex" : "pixel";
			text.name = args.substr(name_start, slot - 1 - name_start);
			text.text = args.compare(text_start, 4, "null") == 0
					    ? "<null>"
					    : args.substr(text_start + 1, name_start - 3 - text_start - 2);
			texts.push_back(text);
		}
		return texts;
	}

	std::vector<gs_effect *> effects;
	std::string errors;
};

} // namespace effect_test
