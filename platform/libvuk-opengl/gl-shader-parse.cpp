// Reads shader text with the core's exported shader parser and copies what it found into the
// translation's own lists, so the parser's record is released before any GLSL is written.
#include "gl-shader-parse.hpp"

#include "graphics/shader-parser.h"
#include "util/bmem.h"

namespace vuk_gl {

namespace {

// Building a std::string from a null pointer is undefined, so a name or type the parser left unset
// becomes an empty string here.
std::string text_of(const char *text)
{
	return text ? text : "";
}

// A strref carries a length and need not end in a zero byte, so exactly len characters are taken.
std::string text_of(const strref &text)
{
	return text.array ? std::string(text.array, text.len) : std::string();
}

ShaderVar copy_var(const shader_var_decl &decl)
{
	ShaderVar var;
	var.type = text_of(decl.type);
	var.name = text_of(decl.name);
	var.mapping = text_of(decl.mapping);
	var.kind = (int)decl.kind;
	// The parser's count is signed. Cast directly, -1 would become 4294967295 elements; anything
	// below one is stored as 0.
	var.array_count = decl.array_count > 0 ? (uint32_t)decl.array_count : 0;
	var.default_value.assign(decl.default_val.array, decl.default_val.array + decl.default_val.num);
	return var;
}

void copy_lists(const shader_parser &parser, ParsedShader &out)
{
	for (size_t i = 0; i < parser.params.num; i++)
		out.params.push_back(copy_var(parser.params.array[i]));

	for (size_t i = 0; i < parser.structs.num; i++) {
		const shader_struct_decl &decl = parser.structs.array[i];
		ShaderStruct copy;
		copy.name = text_of(decl.name);
		for (size_t m = 0; m < decl.members.num; m++)
			copy.members.push_back(copy_var(decl.members.array[m]));
		out.structs.push_back(std::move(copy));
	}

	for (size_t i = 0; i < parser.samplers.num; i++) {
		const shader_sampler_decl &decl = parser.samplers.array[i];
		ShaderSampler copy;
		copy.name = text_of(decl.name);
		shader_sampler_convert(&decl, &copy.info);
		out.samplers.push_back(std::move(copy));
	}

	for (size_t i = 0; i < parser.funcs.num; i++) {
		const shader_func_decl &decl = parser.funcs.array[i];
		ShaderFunc copy;
		copy.name = text_of(decl.name);
		copy.return_type = text_of(decl.return_type);
		copy.mapping = text_of(decl.mapping);
		for (size_t p = 0; p < decl.params.num; p++)
			copy.params.push_back(copy_var(decl.params.array[p]));
		// The body runs from its "{" to the matching "}"; end may lie past blanks after it.
		int depth = 0;
		// Each token is stored before its text is tested, so the closing brace is part of the
		// body. For "{ if (a) { b; } }" the depth runs 1, 2, 1, 0 and the loop ends on the last
		// brace. CFTOKEN_NONE stops it when the braces never balance.
		for (const cf_token *token = decl.start; token && token->type != CFTOKEN_NONE; token++) {
			const std::string text = text_of(token->str);
			copy.body.push_back({text, token->type});
			if (text == "{")
				depth++;
			else if (text == "}" && --depth == 0)
				break;
		}
		out.funcs.push_back(std::move(copy));
	}
}

} // namespace

// Fills out only when the text parses and error only when it does not; the return value says which
// one to read. The lists are appended to, so out should come in empty.
bool parse_shader(const char *text, const char *file, ParsedShader &out, std::string &error)
{
	shader_parser parser;
	shader_parser_init(&parser);
	const bool parsed = shader_parse(&parser, text, file);
	if (parsed) {
		copy_lists(parser, out);
	} else {
		char *messages = error_data_buildstring(&parser.parser.error_list);
		// A failure without any message still gets a text, so callers have something to log and
		// hand on.
		error = messages && *messages ? messages : "the shader text is empty";
		bfree(messages);
	}
	// Runs on both paths, and only after the lists or the messages have been copied, since both
	// are read from the parser.
	shader_parser_free(&parser);
	return parsed;
}

gs_shader_param_type param_type(const std::string &type)
{
	return get_shader_param_type(type.c_str());
}

} // namespace vuk_gl
