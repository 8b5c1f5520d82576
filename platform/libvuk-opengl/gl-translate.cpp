// The effect language to GLSL: declarations are written from the parsed lists, function bodies
// token by token with types, intrinsics and texture methods rewritten, and a GLSL main that moves
// inputs and outputs by their semantics around the text's own entry function.
#include "gl-translate.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace vuk_gl {

namespace {

// The shared prefix keeps generated names apart from those of the text. The text's main is written
// under entry_name, because GLSL's main is the wrapper from write_main.
constexpr const char *entry_name = "_vuk_entry";
constexpr const char *varying_prefix = "_vuk_v_";
constexpr const char *target_name = "_vuk_target";

// Names the text may use that GLSL keeps for itself, or that the translation writes.
const std::set<std::string> &reserved_names()
{
	static const std::set<std::string> names = {
		"active",      "asm",         "attribute", "buffer",        "cast",        "centroid",
		"class",       "coherent",    "common",    "dFdx",          "dFdy",        "double",
		"enum",        "extern",      "external",  "filter",        "fixed",       "flat",
		"fract",       "goto",        "highp",     "input",         "interface",   "invariant",
		"inversesqrt", "layout",      "long",      "lowp",          "mediump",     "mix",
		"mod",         "namespace",   "noinline",  "noperspective", "output",      "packed",
		"partition",   "patch",       "precision", "public",        "readonly",    "resource",
		"restrict",    "sample",      "shared",    "short",         "sizeof",      "smooth",
		"subroutine",  "superp",      "template",  "texelFetch",    "texture",     "textureGrad",
		"textureLod",  "textureSize", "this",      "typedef",       "union",       "unsigned",
		"using",       "varying",     "volatile",  "writeonly",     "gl_Position", "gl_FragCoord",
		"gl_VertexID",
	};
	return names;
}

// Intrinsics whose GLSL counterpart takes the same arguments.
const std::map<std::string, std::string> &renamed_calls()
{
	// write_body looks here before it renames, so lerp turns into mix while a mix of the text's
	// own turns into _vuk_mix. The entry for main lets calls to it reach the renamed function.
	static const std::map<std::string, std::string> names = {
		{"lerp", "mix"}, {"frac", "fract"}, {"rsqrt", "inversesqrt"}, {"ddx", "dFdx"},
		{"ddy", "dFdy"}, {"atan2", "atan"}, {"main", entry_name},
	};
	return names;
}

// Words of the language that GLSL has no use for.
bool dropped_word(const std::string &name)
{
	return name == "static" || name == "inline" || name == "precise" || name == "noinline";
}

// skip_attribute drops a bracket only if one of these words follows it; other brackets are array
// indices and stay.
bool attribute_word(const std::string &name)
{
	return name == "unroll" || name == "loop" || name == "branch" || name == "flatten" || name == "fastopt" ||
	       name == "forcecase" || name == "call" || name == "allow_uav_condition";
}

bool starts_with(const std::string &text, const char *prefix)
{
	return text.compare(0, strlen(prefix), prefix) == 0;
}

std::string upper(std::string text)
{
	for (char &c : text)
		c = (char)toupper((unsigned char)c);
	return text;
}

bool is_texture_type(const std::string &type)
{
	return starts_with(type, "texture");
}

std::string lower(std::string text)
{
	for (char &c : text)
		c = (char)tolower((unsigned char)c);
	return text;
}

// The texture type names a function body may use, in constructors or casts.
bool texture_type_name(const std::string &name)
{
	// Narrower than the prefix test used for declarations: in a body, a variable called
	// texture_size must not turn into a sampler type.
	const std::string l = lower(name);
	return l == "texture2d" || l == "texture3d" || l == "texture_cube" || l == "texturecube" ||
	       l == "texture_rect" || l == "texturerect";
}

std::string sampler_type(const std::string &type)
{
	const std::string lower = vuk_gl::lower(type);
	if (lower == "texture3d")
		return "sampler3D";
	if (lower == "texture_cube" || lower == "texturecube")
		return "samplerCube";
	if (lower == "texture_rect" || lower == "texturerect")
		return "sampler2DRect";
	// The remaining texture names, texture2d among them, are taken as plain 2D.
	return "sampler2D";
}

// Declarations and uses must both pass through here, or their spellings part: filter becomes
// _vuk_filter in each place, while names that GLSL does not claim stay as they are.
std::string rename(const std::string &name)
{
	return reserved_names().count(name) ? "_vuk_" + name : name;
}

// Vectors and matrices of the language, by their element prefix; empty when the name is none.
std::string numeric_type(const std::string &type, const char *prefix, const char *vector_prefix, const char *scalar,
			 const char *matrix_prefix)
{
	// The caller has checked that type begins with prefix. With "float", the rest of float3 is "3"
	// and gives vec3, float1 gives float, float4x4 gives mat4 and float3x4 gives mat3x4.
	const std::string rest = type.substr(strlen(prefix));
	auto dimension = [](char c) { return c >= '1' && c <= '4'; };
	if (rest.empty())
		return scalar;
	if (rest.size() == 1 && dimension(rest[0]))
		return rest[0] == '1' ? std::string(scalar) : std::string(vector_prefix) + rest;
	// A null matrix_prefix marks families without matrices in GLSL. Matrices with a single row or
	// column have no GLSL type either and end in the empty result.
	if (rest.size() == 3 && rest[1] == 'x' && dimension(rest[0]) && dimension(rest[2]) && matrix_prefix &&
	    rest[0] != '1' && rest[2] != '1') {
		// Rows and columns swap places: matrices are uploaded as written, row by row.
		if (rest[0] == rest[2])
			return std::string(matrix_prefix) + rest[0];
		return std::string(matrix_prefix) + rest[0] + "x" + rest[2];
	}
	return "";
}

// A type name in a declaration: any name that begins with "texture" is a texture.
std::string glsl_type(const std::string &type, bool declaration = true)
{
	// The flag separates declarations, where the word is known to be a type, from body tokens,
	// which may be variables or functions.
	if (declaration ? is_texture_type(type) : texture_type_name(type))
		return sampler_type(type);
	struct Family {
		const char *prefix;
		const char *vector_prefix;
		const char *scalar;
		const char *matrix_prefix;
	};
	static const Family families[] = {
		{"float", "vec", "float", "mat"},      {"half", "vec", "float", "mat"},
		{"min16float", "vec", "float", "mat"}, {"double", "dvec", "double", "dmat"},
		{"int", "ivec", "int", nullptr},       {"min16int", "ivec", "int", nullptr},
		{"uint", "uvec", "uint", nullptr},     {"dword", "uvec", "uint", nullptr},
		{"bool", "bvec", "bool", nullptr},
	};
	// A matching prefix alone proves nothing: interface begins with int, but "erface" is no
	// dimension, so numeric_type returns empty and the name falls through to rename as
	// _vuk_interface.
	for (const Family &family : families) {
		if (!starts_with(type, family.prefix))
			continue;
		const std::string mapped =
			numeric_type(type, family.prefix, family.vector_prefix, family.scalar, family.matrix_prefix);
		if (!mapped.empty())
			return mapped;
	}
	return rename(type);
}

// Where a vertex input with this semantic comes from; false for semantics nothing feeds.
bool input_source(const std::string &mapping, InputSource &source, uint32_t &index)
{
	// Semantics are compared without regard to case. A bare name and the same name with 0 mean the
	// same source.
	const std::string name = upper(mapping);
	index = 0;
	if (name == "POSITION" || name == "POSITION0" || name == "SV_POSITION") {
		source = InputSource::position;
	} else if (name == "NORMAL" || name == "NORMAL0") {
		source = InputSource::normal;
	} else if (name == "TANGENT" || name == "TANGENT0") {
		source = InputSource::tangent;
	} else if (name == "COLOR" || name == "COLOR0") {
		source = InputSource::color;
	} else if (name == "VERTEXID" || name == "SV_VERTEXID") {
		source = InputSource::vertex_id;
	} else if (starts_with(name, "TEXCOORD")) {
		source = InputSource::texcoord;
		// What follows the 8 letters of TEXCOORD is the index: none gives 0 and "12" gives 12.
		// Other characters or more than two digits are refused, which also keeps stoul from
		// throwing.
		const std::string digits = name.substr(8);
		if (!std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 2)
			return false;
		index = digits.empty() ? 0 : (uint32_t)std::stoul(digits);
	} else {
		return false;
	}
	return true;
}

bool is_position(const std::string &mapping)
{
	const std::string name = upper(mapping);
	return name == "POSITION" || name == "POSITION0" || name == "SV_POSITION";
}

bool is_integer_type(const std::string &glsl)
{
	return glsl == "int" || glsl == "uint" || starts_with(glsl, "ivec") || starts_with(glsl, "uvec");
}

std::string format_float(float value)
{
	char text[64];
	// Nine significant digits are enough to bring a 32-bit float back exactly; 0.1 is written as
	// 0.100000001.
	snprintf(text, sizeof(text), "%.9g", value);
	std::string out = text;
	// A whole number prints without a point, and GLSL would read it as an integer, so 1 becomes
	// 1.0. Text with an exponent is a float already, and the n catches inf and nan.
	if (out.find_first_of(".eEn") == std::string::npos)
		out += ".0";
	return out;
}

// A const's value as a GLSL constructor, from the parsed default (floats or 32-bit integers).
std::string constant_value(const std::string &type, const std::string &glsl, const std::vector<uint8_t> &bytes)
{
	// Each element takes 4 bytes. An empty default gives an empty string, which makes write_params
	// declare a uniform instead of a constant.
	const size_t count = bytes.size() / 4;
	if (!count)
		return "";
	const bool integer = is_integer_type(glsl) || glsl == "bool";
	std::ostringstream out;
	// Several elements need a constructor, a single one stands bare: a float2 of 1 and 0.5 becomes
	// vec2(1.0, 0.5).
	if (count > 1)
		out << glsl << "(";
	for (size_t i = 0; i < count; i++) {
		if (i)
			out << ", ";
		if (integer) {
			int32_t value;
			// Copied rather than cast, as a byte vector's contents may not be read through an int
			// or float pointer.
			memcpy(&value, bytes.data() + i * 4, 4);
			out << value;
		} else {
			float value;
			memcpy(&value, bytes.data() + i * 4, 4);
			out << format_float(value);
		}
	}
	if (count > 1)
		out << ")";
	(void)type;
	return out.str();
}

// A helper is written when its trigger occurs as a name in some body. pixel_only marks text that
// uses discard, which GLSL allows in fragment shaders alone. The mul helpers swap their operands
// because the matrices arrive transposed: the text's v * M equals the GLSL product m * v, and A *
// B becomes b * a.
struct Helper {
	const char *trigger;
	bool pixel_only;
	const char *text;
};

// GLSL versions of intrinsics that differ in more than their name; written when used.
const Helper helpers[] = {
	{"saturate", false,
	 "float saturate(float x) { return clamp(x, 0.0, 1.0); }\n"
	 "vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }\n"
	 "vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }\n"
	 "vec4 saturate(vec4 x) { return clamp(x, 0.0, 1.0); }\n"},
	{"mul", false,
	 "vec2 mul(vec2 v, mat2 m) { return m * v; }\n"
	 "vec3 mul(vec3 v, mat3 m) { return m * v; }\n"
	 "vec4 mul(vec4 v, mat4 m) { return m * v; }\n"
	 "vec2 mul(mat2 m, vec2 v) { return v * m; }\n"
	 "vec3 mul(mat3 m, vec3 v) { return v * m; }\n"
	 "vec4 mul(mat4 m, vec4 v) { return v * m; }\n"
	 "mat2 mul(mat2 a, mat2 b) { return b * a; }\n"
	 "mat3 mul(mat3 a, mat3 b) { return b * a; }\n"
	 "mat4 mul(mat4 a, mat4 b) { return b * a; }\n"
	 "float mul(float a, float b) { return a * b; }\n"},
	{"mad", false,
	 "float mad(float a, float b, float c) { return a * b + c; }\n"
	 "vec2 mad(vec2 a, vec2 b, vec2 c) { return a * b + c; }\n"
	 "vec3 mad(vec3 a, vec3 b, vec3 c) { return a * b + c; }\n"
	 "vec4 mad(vec4 a, vec4 b, vec4 c) { return a * b + c; }\n"},
	{"rcp", false,
	 "float rcp(float x) { return 1.0 / x; }\n"
	 "vec2 rcp(vec2 x) { return 1.0 / x; }\n"
	 "vec3 rcp(vec3 x) { return 1.0 / x; }\n"
	 "vec4 rcp(vec4 x) { return 1.0 / x; }\n"},
	{"log10", false,
	 "float log10(float x) { return log2(x) * 0.30102999566; }\n"
	 "vec2 log10(vec2 x) { return log2(x) * 0.30102999566; }\n"
	 "vec3 log10(vec3 x) { return log2(x) * 0.30102999566; }\n"
	 "vec4 log10(vec4 x) { return log2(x) * 0.30102999566; }\n"},
	{"fmod", false,
	 "float fmod(float x, float y) { return x - y * trunc(x / y); }\n"
	 "vec2 fmod(vec2 x, vec2 y) { return x - y * trunc(x / y); }\n"
	 "vec3 fmod(vec3 x, vec3 y) { return x - y * trunc(x / y); }\n"
	 "vec4 fmod(vec4 x, vec4 y) { return x - y * trunc(x / y); }\n"},
	{"asuint", false,
	 "uint asuint(float x) { return floatBitsToUint(x); }\n"
	 "uint asuint(int x) { return uint(x); }\n"
	 "uint asuint(uint x) { return x; }\n"},
	{"asint", false,
	 "int asint(float x) { return floatBitsToInt(x); }\n"
	 "int asint(uint x) { return int(x); }\n"
	 "int asint(int x) { return x; }\n"},
	{"asfloat", false,
	 "float asfloat(uint x) { return uintBitsToFloat(x); }\n"
	 "float asfloat(int x) { return intBitsToFloat(x); }\n"
	 "float asfloat(float x) { return x; }\n"},
	{"clip", true,
	 "void clip(float x) { if (x < 0.0) discard; }\n"
	 "void clip(vec2 x) { if (any(lessThan(x, vec2(0.0)))) discard; }\n"
	 "void clip(vec3 x) { if (any(lessThan(x, vec3(0.0)))) discard; }\n"
	 "void clip(vec4 x) { if (any(lessThan(x, vec4(0.0)))) discard; }\n"},
	{"_vuk_load", false,
	 "vec4 _vuk_load(sampler2D t, ivec3 c) { return texelFetch(t, c.xy, c.z); }\n"
	 "vec4 _vuk_load(sampler2D t, uvec3 c) { return texelFetch(t, ivec2(c.xy), int(c.z)); }\n"
	 "vec4 _vuk_load(sampler2D t, vec3 c) { return texelFetch(t, ivec2(c.xy), int(c.z)); }\n"
	 "vec4 _vuk_load(sampler3D t, ivec4 c) { return texelFetch(t, c.xyz, c.w); }\n"
	 "vec4 _vuk_load(sampler2DRect t, ivec2 c) { return texelFetch(t, c); }\n"
	 "vec4 _vuk_load(sampler2DRect t, ivec3 c) { return texelFetch(t, c.xy); }\n"},
	{"_vuk_dimensions", false,
	 "void _vuk_dimensions(sampler2D t, out float w, out float h) { ivec2 s = textureSize(t, "
	 "0); w = float(s.x); h = float(s.y); }\n"
	 "void _vuk_dimensions(sampler2D t, out uint w, out uint h) { ivec2 s = textureSize(t, 0); "
	 "w = uint(s.x); h = uint(s.y); }\n"
	 "void _vuk_dimensions(sampler2D t, out int w, out int h) { ivec2 s = textureSize(t, 0); "
	 "w = s.x; h = s.y; }\n"},
};

// One texture method and the function that replaces it. The replacement is also noted as a used
// name, so that _vuk_load and _vuk_dimensions bring in their helpers. takes_sampler tells whether
// the first argument is a sampler, which GLSL has no place for because its samplers already join
// texture and state.
struct TextureMethod {
	const char *name;
	const char *glsl; // the call written in its place
	bool takes_sampler;
};

const TextureMethod texture_methods[] = {
	{"Sample", "texture", true},     {"SampleLevel", "textureLod", true},
	{"SampleBias", "texture", true}, {"SampleGrad", "textureGrad", true},
	{"Load", "_vuk_load", false},    {"GetDimensions", "_vuk_dimensions", false},
};

// Writes one shader. The function bodies are translated first, since that pass learns which
// intrinsics occur and which sampler goes with which texture; the declarations written later
// depend on both. It keeps references to the parsed shader and the result, so both must outlive
// it, and it is used for a single write.
class Writer {
      public:
	Writer(const ParsedShader &parsed, gs_shader_type type, TranslatedShader &out)
	    : parsed(parsed), type(type), out(out)
	{
	}

	bool write()
	{
		const ShaderFunc *entry = find_func("main");
		if (!entry)
			return fail("the shader has no function named main");

		// Needed before the bodies are translated, because a method call is recognised by the
		// texture's name in front of the dot.
		for (const ShaderVar &param : parsed.params)
			if (is_texture_type(param.type))
				global_textures.insert(param.name);

		// Translated now but placed near the end of the text: write_params needs texture_samplers
		// and write_helpers needs used_names, and both fill up here.
		std::string functions;
		for (const ShaderFunc &func : parsed.funcs)
			functions += write_func(func);

		std::ostringstream text;
		text << "#version 330 core\n\n";
		// GLSL wants names declared before use, so structures come first, then uniforms and
		// constants, helpers, inputs and outputs, the functions and finally main.
		for (const ShaderStruct &decl : parsed.structs)
			text << write_struct(decl);
		text << write_params();
		if (type == GS_SHADER_VERTEX)
			text << "uniform float " << flip_uniform << ";\n";
		text << "\n" << write_helpers();
		std::string interface_text, main_text;
		// On this failure out.glsl is still empty while out.params is already filled, so the
		// return value decides whether the result may be used.
		if (!write_main(*entry, interface_text, main_text))
			return false;
		text << interface_text << "\n" << functions << main_text;
		out.glsl = text.str();
		return true;
	}

      private:
	const ParsedShader &parsed;
	gs_shader_type type;
	TranslatedShader &out;
	// Texture parameters of the whole shader, by their names in the source. Textures passed as
	// function arguments are added per function in write_func.
	std::set<std::string> global_textures;
	// Source names seen in the bodies, before renaming, together with the replacements chosen by
	// texture_call.
	std::set<std::string> used_names;
	// Maps a texture to the sampler named in the first call that samples it.
	std::map<std::string, std::string> texture_samplers;

	bool fail(const std::string &message)
	{
		out.error = message;
		return false;
	}

	const ShaderFunc *find_func(const std::string &name) const
	{
		for (const ShaderFunc &func : parsed.funcs)
			if (func.name == name)
				return &func;
		return nullptr;
	}

	const ShaderStruct *find_struct(const std::string &name) const
	{
		for (const ShaderStruct &decl : parsed.structs)
			if (decl.name == name)
				return &decl;
		return nullptr;
	}

	std::string write_struct(const ShaderStruct &decl) const
	{
		std::ostringstream text;
		text << "struct " << rename(decl.name) << " {\n";
		// Semantics do not appear in the GLSL structure; collect reads them from the parsed one
		// when main is built.
		for (const ShaderVar &member : decl.members) {
			text << "\t" << glsl_type(member.type) << " " << rename(member.name);
			if (member.array_count)
				text << "[" << member.array_count << "]";
			text << ";\n";
		}
		text << "};\n\n";
		return text.str();
	}

	std::string write_params()
	{
		std::ostringstream text;
		for (const ShaderVar &param : parsed.params) {
			const std::string glsl = glsl_type(param.type);
			const std::string name = rename(param.name);
			std::string array;
			if (param.array_count)
				array = "[" + std::to_string(param.array_count) + "]";
			// Kind 4 is a constant. Arrays of that kind are declared as uniforms and keep their
			// default in the parameter record.
			const std::string value = param.kind == 4 && !param.array_count
							  ? constant_value(param.type, glsl, param.default_value)
							  : "";
			if (!value.empty()) {
				text << "const " << glsl << " " << name << " = " << value << ";\n";
				// Constants are settled in the text, so they get no entry in out.params and cannot
				// be set from outside.
				continue;
			}
			text << "uniform " << glsl << " " << name << array << ";\n";
			TranslatedParam translated;
			// Both spellings are kept: name is the one in the effect text, glsl_name the one
			// declared in the shader, and they differ for reserved words such as filter.
			translated.name = param.name;
			translated.glsl_name = name;
			translated.glsl_type = glsl;
			translated.type = param_type(param.type);
			translated.array_count = param.array_count;
			translated.default_value = param.default_value;
			translated.rect = glsl == "sampler2DRect";
			// Textures without an entry were not sampled through a method that takes a sampler,
			// and the record's sampler keeps its initial value.
			auto sampler = texture_samplers.find(param.name);
			if (sampler != texture_samplers.end())
				translated.sampler = sampler->second;
			out.params.push_back(std::move(translated));
		}
		return text.str();
	}

	std::string write_helpers() const
	{
		std::string text;
		// A function of the text's own with the trigger's name takes precedence; writing the
		// helper as well could define the same function twice.
		for (const Helper &helper : helpers)
			if (used_names.count(helper.trigger) && !find_func(helper.trigger) &&
			    (!helper.pixel_only || type == GS_SHADER_PIXEL))
				text += helper.text;
		return text.empty() ? text : text + "\n";
	}

	std::string write_var(const ShaderVar &var, bool function_param) const
	{
		std::string text;
		if (function_param) {
			// Kinds 1 and 2 are inout and out. Other kinds get no qualifier, which GLSL takes as
			// in.
			if (var.kind == 1)
				text = "inout ";
			else if (var.kind == 2)
				text = "out ";
		}
		text += glsl_type(var.type) + " " + rename(var.name);
		if (var.array_count)
			text += "[" + std::to_string(var.array_count) + "]";
		return text;
	}

	std::string write_func(const ShaderFunc &func)
	{
		// A copy, so that a texture argument of one function is not mistaken for a texture in the
		// next.
		std::set<std::string> textures = global_textures;
		for (const ShaderVar &param : func.params)
			if (is_texture_type(param.type))
				textures.insert(param.name);

		std::string text = glsl_type(func.return_type) + " ";
		text += func.name == "main" ? entry_name : rename(func.name);
		text += "(";
		for (size_t i = 0; i < func.params.size(); i++) {
			if (i)
				text += ", ";
			text += write_var(func.params[i], true);
		}
		text += ")\n" + write_body(func.body, textures) + "\n\n";
		return text;
	}

	// Returns i itself if that token is solid, and tokens.size() if nothing solid follows, so
	// callers must compare with the size before they index.
	static size_t next_solid(const std::vector<ShaderToken> &tokens, size_t i)
	{
		while (i < tokens.size() && (tokens[i].type == CFTOKEN_SPACETAB || tokens[i].type == CFTOKEN_NEWLINE))
			i++;
		return i;
	}

	// Looks strictly before i. The largest size_t stands for "nothing there", as 0 is a valid
	// position.
	static size_t previous_solid(const std::vector<ShaderToken> &tokens, size_t i)
	{
		while (i > 0) {
			i--;
			if (tokens[i].type != CFTOKEN_SPACETAB && tokens[i].type != CFTOKEN_NEWLINE)
				return i;
		}
		return (size_t)-1;
	}

	// "[unroll]" and its kin in front of a statement.
	static size_t skip_attribute(const std::vector<ShaderToken> &tokens, size_t i)
	{
		// An attribute can only stand where a statement begins, that is at the start or after one
		// of these four tokens. In weights[loop] the token before is a name, so the index stays.
		const size_t before = previous_solid(tokens, i);
		if (before != (size_t)-1) {
			const std::string &p = tokens[before].text;
			if (p != ";" && p != "{" && p != "}" && p != ")")
				return i;
		}
		size_t name = next_solid(tokens, i + 1);
		if (name >= tokens.size() || !attribute_word(tokens[name].text))
			return i;
		// Runs on to the closing bracket, so arguments go too: for [unroll(4)] the result is the
		// token after "]". Returning i unchanged means that there is no attribute here.
		for (size_t j = name + 1; j < tokens.size(); j++)
			if (tokens[j].text == "]")
				return j + 1;
		return i;
	}

	// A texture method call: "name.Method(" becomes "call(name, " without the sampler argument.
	bool texture_call(const std::vector<ShaderToken> &tokens, size_t &i, std::string &text,
			  const std::set<std::string> &textures)
	{
		// Up to the check for "(", each return leaves i and text untouched, and write_body then
		// treats the token as an ordinary name.
		if (!textures.count(tokens[i].text))
			return false;
		const size_t dot = next_solid(tokens, i + 1);
		if (dot >= tokens.size() || tokens[dot].text != ".")
			return false;
		const size_t method_at = next_solid(tokens, dot + 1);
		if (method_at >= tokens.size())
			return false;
		const TextureMethod *method = nullptr;
		for (const TextureMethod &m : texture_methods)
			if (tokens[method_at].text == m.name)
				method = &m;
		const size_t open = next_solid(tokens, method_at + 1);
		if (!method || open >= tokens.size() || tokens[open].text != "(")
			return false;

		used_names.insert(method->glsl);
		text += std::string(method->glsl) + "(" + rename(tokens[i].text);
		size_t at = open + 1;
		if (method->takes_sampler) {
			// Everything up to the first comma at this depth names the sampler.
			std::string sampler;
			// Commas within brackets belong to the sampler expression, so only one at depth 0 ends
			// the argument.
			int depth = 0;
			for (; at < tokens.size(); at++) {
				const std::string &t = tokens[at].text;
				if (t == "(" || t == "[")
					depth++;
				else if (t == ")" || t == "]")
					depth--;
				else if (t == "," && depth == 0)
					break;
				// The first name is kept, which for an indexed sampler is the array and not its
				// index.
				if (tokens[at].type == CFTOKEN_NAME)
					sampler = sampler.empty() ? t : sampler;
			}
			// Only shader-wide textures have a uniform to attach a sampler to. emplace keeps the
			// first sampler if later calls name another.
			if (global_textures.count(tokens[i].text) && !sampler.empty())
				texture_samplers.emplace(tokens[i].text, sampler);
			text += ",";
			// Copying goes on after the comma. For image.Sample(smp, uv) the text so far is
			// "texture(image," and write_body adds " uv)" itself, which also translates calls
			// nested in the arguments.
			i = at + 1;
			return true;
		}
		const size_t first = next_solid(tokens, at);
		// The comma is left out when no argument follows, so that an empty list stays valid. In
		// image.Load(int3(p, 0)) there is one, which gives _vuk_load(image, ivec3(p, 0)).
		text += first < tokens.size() && tokens[first].text == ")" ? "" : ", ";
		i = at;
		return true;
	}

	// Copies the tokens, blanks and line breaks included, and rewrites names, attributes and some
	// numbers. Each branch must move i forward, as the loop header does not.
	std::string write_body(const std::vector<ShaderToken> &tokens, const std::set<std::string> &textures)
	{
		std::string text;
		for (size_t i = 0; i < tokens.size();) {
			const ShaderToken &token = tokens[i];
			if (token.type == CFTOKEN_NAME) {
				// Recorded in the source spelling, which is what the helper triggers are compared
				// with.
				used_names.insert(token.text);
				if (texture_call(tokens, i, text, textures))
					continue;
				auto renamed = renamed_calls().find(token.text);
				if (dropped_word(token.text))
					text += "";
				else if (renamed != renamed_calls().end())
					text += renamed->second;
				else
					text += glsl_type(token.text, false);
				i++;
				continue;
			}
			if (token.text == "[") {
				const size_t after = skip_attribute(tokens, i);
				if (after != i) {
					i = after;
					continue;
				}
			}
			// GLSL has no half literals, so 0.5h becomes 0.5. Numbers with an x are hexadecimal
			// and are left alone.
			if (token.type == CFTOKEN_NUM && !token.text.empty() &&
			    (token.text.back() == 'h' || token.text.back() == 'H') &&
			    token.text.find_first_of("xX") == std::string::npos) {
				text += token.text.substr(0, token.text.size() - 1);
				i++;
				continue;
			}
			text += token.text;
			i++;
		}
		return text;
	}

	// One value that crosses the border of the entry function, such as _vuk_arg0.uv with type vec2
	// and semantic TEXCOORD0.
	struct Slot {
		std::string access; // how the entry argument or result names the value
		std::string type;   // GLSL type
		std::string mapping;
	};

	// The values behind one entry parameter or result: the value itself when it has a
	// semantic, else the members of its structure that have one.
	void collect(const std::string &base, const std::string &type, const std::string &mapping,
		     std::vector<Slot> &slots) const
	{
		// A semantic on the parameter itself wins over those inside its structure, and the value
		// then travels as one piece.
		if (!mapping.empty()) {
			slots.push_back({base, glsl_type(type), mapping});
			return;
		}
		const ShaderStruct *decl = find_struct(type);
		if (!decl)
			return;
		// Members are searched one level deep, and those without a semantic are passed over.
		for (const ShaderVar &member : decl->members)
			if (!member.mapping.empty())
				slots.push_back(
					{base + "." + rename(member.name), glsl_type(member.type), member.mapping});
	}

	// Adapts a value to the type its receiver declares: gl_FragCoord going into a vec2 is written
	// gl_FragCoord.xy. Pairs not listed become a constructor call.
	static std::string fit(const std::string &value, const std::string &from, const std::string &to)
	{
		if (from == to)
			return value;
		if (from == "vec4" && to == "vec2")
			return value + ".xy";
		if (from == "vec4" && to == "vec3")
			return value + ".xyz";
		if (from == "vec4" && to == "float")
			return value + ".x";
		return to + "(" + value + ")";
	}

	// Declares the inputs and writes the assignments that fill the entry's arguments. Vertex
	// inputs are also listed in out.inputs, in the order of the slots, so that buffers can be
	// matched to locations.
	bool write_inputs(const std::vector<Slot> &slots, std::ostringstream &decls, std::ostringstream &body)
	{
		int location = 0;
		for (const Slot &slot : slots) {
			if (type == GS_SHADER_PIXEL) {
				// A pixel shader's position is not handed over by the vertex shader; GLSL supplies
				// it as gl_FragCoord.
				if (is_position(slot.mapping)) {
					body << "\t" << slot.access << " = " << fit("gl_FragCoord", "vec4", slot.type)
					     << ";\n";
					continue;
				}
				// The two stages are joined by name alone. The upper-cased semantic gives
				// _vuk_v_TEXCOORD0 for TexCoord0 as well, exactly as write_outputs spells it.
				const std::string name = varying_prefix + upper(slot.mapping);
				// GLSL does not interpolate integers, so a fragment input of such a type must be
				// flat.
				decls << (is_integer_type(slot.type) ? "flat in " : "in ") << slot.type << " " << name
				      << ";\n";
				body << "\t" << slot.access << " = " << name << ";\n";
				continue;
			}

			TranslatedInput input;
			if (!input_source(slot.mapping, input.source, input.index))
				return fail("no vertex data has the semantic " + slot.mapping);
			if (input.source == InputSource::vertex_id) {
				// The vertex number is built into GLSL and needs no buffer, so it uses up no
				// location: POSITION, VERTEXID, TEXCOORD0 get 0, -1 and 1.
				input.location = -1;
				body << "\t" << slot.access << " = " << slot.type << "(gl_VertexID);\n";
			} else {
				input.location = location++;
				const std::string name = "_vuk_in" + std::to_string(input.location);
				decls << "layout(location = " << input.location << ") in " << slot.type << " " << name
				      << ";\n";
				body << "\t" << slot.access << " = " << name << ";\n";
			}
			out.inputs.push_back(input);
		}
		return true;
	}

	void write_outputs(const std::vector<Slot> &slots, std::ostringstream &decls, std::ostringstream &body) const
	{
		for (const Slot &slot : slots) {
			// There is one colour target, so the first slot is written and the rest are dropped.
			// write_main puts the returned value in front of the out parameters for this reason.
			if (type == GS_SHADER_PIXEL) {
				decls << "layout(location = 0) out " << slot.type << " " << target_name << ";\n";
				body << "\t" << target_name << " = " << slot.access << ";\n";
				return;
			}
			// The position goes to gl_Position, not to a varying, in step with write_inputs, which
			// does not ask for one.
			if (is_position(slot.mapping)) {
				body << "\tgl_Position = " << fit(slot.access, slot.type, "vec4") << ";\n";
				continue;
			}
			const std::string name = varying_prefix + upper(slot.mapping);
			decls << (is_integer_type(slot.type) ? "flat out " : "out ") << slot.type << " " << name
			      << ";\n";
			body << "\t" << name << " = " << slot.access << ";\n";
		}
	}

	// Builds the body in the order it must run: declare the arguments, fill them from the inputs,
	// call the entry, then copy its results out. Interface declarations are gathered separately,
	// because GLSL wants them outside main.
	bool write_main(const ShaderFunc &entry, std::string &interface_text, std::string &main_text)
	{
		std::ostringstream decls, body;
		std::vector<Slot> inputs, outputs;
		std::string call = std::string(entry_name) + "(";
		for (size_t i = 0; i < entry.params.size(); i++) {
			const ShaderVar &param = entry.params[i];
			const std::string local = "_vuk_arg" + std::to_string(i);
			body << "\t" << glsl_type(param.type) << " " << local << ";\n";
			// An out parameter is a result of the entry and needs no value before the call; the
			// others are filled from the inputs.
			if (param.kind == 2)
				collect(local, param.type, param.mapping, outputs);
			else
				collect(local, param.type, param.mapping, inputs);
			call += (i ? ", " : "") + local;
		}
		call += ")";
		if (!write_inputs(inputs, decls, body))
			return false;

		if (entry.return_type != "void") {
			body << "\t" << glsl_type(entry.return_type) << " _vuk_result = " << call << ";\n";
			std::vector<Slot> results;
			// A pixel entry whose result carries no semantic is treated as if it were marked
			// TARGET, so collect takes the result itself instead of searching for members.
			collect("_vuk_result", entry.return_type,
				entry.mapping.empty() && type == GS_SHADER_PIXEL ? "TARGET" : entry.mapping, results);
			results.insert(results.end(), outputs.begin(), outputs.end());
			outputs = results;
		} else {
			body << "\t" << call << ";\n";
		}
		write_outputs(outputs, decls, body);
		// Comes after the outputs, since it scales the position they have just written.
		if (type == GS_SHADER_VERTEX)
			body << "\tgl_Position.y *= " << flip_uniform << ";\n";

		interface_text = decls.str();
		main_text = "void main()\n{\n" + body.str() + "}\n";
		return true;
	}
};

} // namespace

bool translate_shader(const ParsedShader &parsed, gs_shader_type type, TranslatedShader &out)
{
	// Clears what an earlier translation left, because the writer appends to the parameter and
	// input lists.
	out = TranslatedShader();
	Writer writer(parsed, type, out);
	return writer.write();
}

} // namespace vuk_gl
