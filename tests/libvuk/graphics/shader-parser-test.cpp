// The shader file parser the back-ends use: declarations with their kinds and defaults, sampler
// states of one token per value, function body bounds, errors, and the enumeration mappings.
#include <gtest/gtest.h>

#include "graphics/shader-parser.h"
#include "util/bmem.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The parser's record of one text, released with it.
class ParsedShader {
      public:
	ParsedShader(const std::string &text, const char *file = "test.shader")
	{
		// The record has no initialiser of its own, so it must be set up before the parse fills it
		// and before the destructor releases it. A failed parse does not throw; it only leaves its
		// result in ok, so tests can still read the errors and whatever was parsed.
		shader_parser_init(&sp);
		ok = shader_parse(&sp, text.c_str(), file);
	}
	// Runs after failed parses as well, because declarations read before or after an error stay in
	// the record.
	~ParsedShader() { shader_parser_free(&sp); }
	// A copy would share the record's pointers and release them a second time.
	ParsedShader(const ParsedShader &) = delete;
	ParsedShader &operator=(const ParsedShader &) = delete;

	// Joins the collected messages into one text, one line per message. The built string belongs
	// to the caller and goes back through bfree; a null result counts as no errors, which gives
	// "".
	std::string errors()
	{
		char *text = error_data_buildstring(&sp.parser.error_list);
		std::string out = text ? text : "";
		bfree(text);
		return out;
	}

	// Declarations read from here point into this record, so the ParsedShader must outlive every
	// reference a test takes from it.
	shader_parser sp;
	bool ok = false;
};

// Keeps failure messages printable for the table rows whose name is null, since a std::string must
// not be built from a null pointer.
std::string text_of(const char *text)
{
	return text ? text : "<null>";
}

// Defaults are stored as raw bytes and num counts bytes, not values: 12 bytes give 3 floats. The
// count must be a multiple of four, as the vector is sized by the quotient while the copy takes
// every byte.
std::vector<float> floats_of(const shader_var_decl &var)
{
	std::vector<float> out(var.default_val.num / 4);
	memcpy(out.data(), var.default_val.array, var.default_val.num);
	return out;
}

// Uniform outranks const in either order, so both b and c are uniforms and only a is a constant. A
// declaration with no modifier counts as an input.
TEST(ShaderParser, ReadsParametersWithTheirKindsAndDefaults)
{
	ParsedShader shader("const float a;\nconst uniform float b;\nuniform const float c;\n"
			    "float d;\nuniform float4 arr[3];\nfloat3 v = {1, -2.5, 3};\n"
			    "float f = 0.5;\nint i = -5;\nfloat4x4 m = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n");
	ASSERT_TRUE(shader.ok) << shader.errors();
	struct Expected {
		const char *type, *name;
		shader_var_kind kind;
		// Zero marks a declaration that is not an array; arr[3] gives 3.
		int array_count;
		// Four bytes per component: float3 takes 12 and float4x4 takes 16 * 4 = 64. Zero means no
		// default was written.
		size_t default_bytes;
	};
	const Expected expected[] = {
		{"float", "a", SHADER_VAR_CONST, 0, 0},      {"float", "b", SHADER_VAR_UNIFORM, 0, 0},
		{"float", "c", SHADER_VAR_UNIFORM, 0, 0},    {"float", "d", SHADER_VAR_IN, 0, 0},
		{"float4", "arr", SHADER_VAR_UNIFORM, 3, 0}, {"float3", "v", SHADER_VAR_IN, 0, 12},
		{"float", "f", SHADER_VAR_IN, 0, 4},         {"int", "i", SHADER_VAR_IN, 0, 4},
		{"float4x4", "m", SHADER_VAR_IN, 0, 64},
	};
	// The loop indexes the parsed array by the table's size, so a different count has to stop the
	// test here.
	ASSERT_EQ(shader.sp.params.num, std::size(expected));
	for (size_t i = 0; i < std::size(expected); i++) {
		const shader_var_decl &param = shader.sp.params.array[i];
		EXPECT_STREQ(param.type, expected[i].type);
		EXPECT_STREQ(param.name, expected[i].name);
		EXPECT_EQ(param.kind, expected[i].kind) << param.name;
		EXPECT_EQ(param.array_count, expected[i].array_count) << param.name;
		// File-level parameters start at slot -1, unlike structure members and function
		// parameters, which the tests below find at 0.
		EXPECT_EQ(param.backend_slot, -1) << param.name;
		EXPECT_EQ(param.mapping, nullptr);
		EXPECT_EQ(param.default_val.num, expected[i].default_bytes) << param.name;
	}
	EXPECT_EQ(floats_of(shader.sp.params.array[5]), (std::vector<float>{1, -2.5f, 3}));
	// An int default is stored as an integer and not as a float, so its four bytes are copied into
	// an int32_t.
	int32_t integer;
	memcpy(&integer, shader.sp.params.array[7].default_val.array, 4);
	EXPECT_EQ(integer, -5);
}

TEST(ShaderParser, RefusesDefaultsOfOtherTypes)
{
	// Both errors point at column 10, the "=" of the first line. The bool line yields no message
	// of its own because it is skipped during recovery, and neither bad nor flag is kept as a
	// parameter.
	ParsedShader shader("int2 bad = {1, 2};\nbool flag = true;\nfloat ok;\n");
	EXPECT_FALSE(shader.ok);
	// Seeking the ";" passes the brace pair and then the ";" right behind it, so the resumed
	// parse swallows the next line as well.
	EXPECT_EQ(shader.errors(), "test.shader (1, 10): Invalid type 'int2' used for assignment\n"
				   "test.shader (1, 10): Expected 'type'\n");
	ASSERT_EQ(shader.sp.params.num, 1u);
	EXPECT_STREQ(shader.sp.params.array[0].name, "ok");
}

TEST(ShaderParser, ReadsStructuresAndSamplerStates)
{
	// The border colour has to form a single token, here a 0 followed by eight hexadecimal digits.
	// The parser keeps it as text, and only shader_sampler_convert turns it into a number.
	ParsedShader shader("struct V { float4 pos : POSITION; float2 uv; };\n"
			    "sampler_state s { Filter = Linear; AddressU = Wrap; BorderColor = 0FF00FF00; };\n");
	ASSERT_TRUE(shader.ok) << shader.errors();
	ASSERT_EQ(shader.sp.structs.num, 1u);
	const shader_struct_decl &decl = shader.sp.structs.array[0];
	EXPECT_STREQ(decl.name, "V");
	ASSERT_EQ(decl.members.num, 2u);
	EXPECT_STREQ(decl.members.array[0].mapping, "POSITION");
	EXPECT_EQ(decl.members.array[1].mapping, nullptr);
	EXPECT_EQ(decl.members.array[0].kind, SHADER_VAR_IN);
	EXPECT_EQ(decl.members.array[0].backend_slot, 0);

	ASSERT_EQ(shader.sp.samplers.num, 1u);
	const shader_sampler_decl &sampler = shader.sp.samplers.array[0];
	// States and values are parallel arrays: the name at index 2 belongs to the value at index 2.
	ASSERT_EQ(sampler.states.num, 3u);
	ASSERT_EQ(sampler.values.num, 3u);
	EXPECT_STREQ(sampler.states.array[2], "BorderColor");
	EXPECT_STREQ(sampler.values.array[2], "0FF00FF00");

	gs_sampler_info info;
	shader_sampler_convert(&sampler, &info);
	EXPECT_EQ(info.filter, GS_FILTER_LINEAR);
	EXPECT_EQ(info.address_u, GS_ADDRESS_WRAP);
	// AddressV was not given, so it takes the clamp default, just as the anisotropy falls back to
	// 1.
	EXPECT_EQ(info.address_v, GS_ADDRESS_CLAMP);
	EXPECT_EQ(info.max_anisotropy, 1);
	EXPECT_EQ(info.border_color, 0xFF00FF00u) << "the first character is skipped";
}

// The minus sign is taken as the whole value, so the 4 stands where the ";" should be. The item is
// dropped with its name and value, and reading resumes at the next one, which leaves Filter as the
// only state.
TEST(ShaderParser, DropsASamplerItemOfTwoTokens)
{
	ParsedShader shader("sampler_state s { MaxAnisotropy = - 4; Filter = Point; };\n");
	EXPECT_FALSE(shader.ok);
	EXPECT_EQ(shader.errors(), "test.shader (1, 38): Expected ';'\n");
	ASSERT_EQ(shader.sp.samplers.num, 1u);
	ASSERT_EQ(shader.sp.samplers.array[0].states.num, 1u);
	EXPECT_STREQ(shader.sp.samplers.array[0].states.array[0], "Filter");
}

// A body is kept as a token range: start is the opening brace, and end is a token past the closing
// brace rather than the brace itself. Code that copies the body has to stop before end.
TEST(ShaderParser, MarksFunctionBodies)
{
	ParsedShader shader("float4 f(in float4 v : POSITION, out float x, uniform float y) : TARGET\n"
			    "{ return v; }\n  \n\tfloat after;\nfloat4 g() { return 1; };\nfloat4 h;\n");
	ASSERT_TRUE(shader.ok) << shader.errors();
	ASSERT_EQ(shader.sp.funcs.num, 2u);
	const shader_func_decl &f = shader.sp.funcs.array[0];
	EXPECT_STREQ(f.return_type, "float4");
	EXPECT_STREQ(f.mapping, "TARGET");
	ASSERT_EQ(f.params.num, 3u);
	EXPECT_EQ(f.params.array[0].kind, SHADER_VAR_IN);
	EXPECT_STREQ(f.params.array[0].mapping, "POSITION");
	EXPECT_EQ(f.params.array[1].kind, SHADER_VAR_OUT);
	EXPECT_EQ(f.params.array[2].kind, SHADER_VAR_UNIFORM);
	EXPECT_EQ(f.params.array[2].backend_slot, 0);
	EXPECT_EQ(strref_cmp(&f.start->str, "{"), 0);
	EXPECT_EQ(strref_cmp(&f.end->str, "float"), 0) << "the first token after the line feed";

	// A token directly behind the closing brace is stepped over.
	const shader_func_decl &g = shader.sp.funcs.array[1];
	EXPECT_EQ(g.params.num, 0u);
	EXPECT_EQ(strref_cmp(&g.end->str, "float4"), 0);
	// Only file-level declarations land here; the parameters of f are kept with the function.
	ASSERT_EQ(shader.sp.params.num, 2u);
	EXPECT_STREQ(shader.sp.params.array[0].name, "after");
	EXPECT_STREQ(shader.sp.params.array[1].name, "h");
}

// Each position is the token at which the parser gave up. "technique T" still reads as a type and
// a name, so the error falls on the brace in column 13. Modifiers before a function are refused
// only at its "(" in column 23, with one message for each modifier.
TEST(ShaderParser, ReportsWhatItCannotRead)
{
	struct Case {
		const char *what;
		std::string text;
		std::string errors;
	};
	const Case cases[] = {
		{"technique blocks", "technique T { pass { } }", "test.shader (1, 13): Unexpected code segment\n"},
		{"function mapping that is no name", "float4 f(float4 v) : 5 { return v; }",
		 "test.shader (1, 22): Expected 'mapping'\n"
		 "test.shader (1, 24): Unexpected code segment\n"},
		{"modifiers before a function", "const uniform float4 f() { return 1; }",
		 "test.shader (1, 23): 'const' keyword cannot be used with a function\n"
		 "test.shader (1, 23): 'uniform' keyword cannot be used with a function\n"},
		{"repeated modifier", "const const float x;\n{}",
		 "test.shader (1, 13): 'const' keyword already specified\n"
		 "test.shader (2, 1): Unexpected code segment\n"},
		{"structure without its ;", "struct S { float a; }\nfloat b;", "test.shader (2, 1): Expected ';'\n"},
	};
	for (const Case &c : cases) {
		ParsedShader shader(c.text);
		EXPECT_FALSE(shader.ok) << c.what;
		EXPECT_EQ(shader.errors(), c.errors) << c.what;
	}

	// Empty text fails without any message, so a caller must test the result and not the error
	// list.
	ParsedShader empty("");
	EXPECT_FALSE(empty.ok);
	EXPECT_EQ(empty.errors(), "");
}

// Names match whole and with their case: "Float" and "textur" are unknown, and so is a null name.
// The three texture spellings share one type.
TEST(ShaderParser, MapsTypeNames)
{
	const std::pair<const char *, gs_shader_param_type> cases[] = {
		{"float", GS_SHADER_PARAM_FLOAT},
		{"float2", GS_SHADER_PARAM_VEC2},
		{"float3", GS_SHADER_PARAM_VEC3},
		{"float4", GS_SHADER_PARAM_VEC4},
		{"int2", GS_SHADER_PARAM_INT2},
		{"int3", GS_SHADER_PARAM_INT3},
		{"int4", GS_SHADER_PARAM_INT4},
		{"texture2d", GS_SHADER_PARAM_TEXTURE},
		{"texture_rect", GS_SHADER_PARAM_TEXTURE},
		{"texture", GS_SHADER_PARAM_TEXTURE},
		{"float4x4", GS_SHADER_PARAM_MATRIX4X4},
		{"bool", GS_SHADER_PARAM_BOOL},
		{"int", GS_SHADER_PARAM_INT},
		{"string", GS_SHADER_PARAM_STRING},
		{"Float", GS_SHADER_PARAM_UNKNOWN},
		{"float3x3", GS_SHADER_PARAM_UNKNOWN},
		{"textur", GS_SHADER_PARAM_UNKNOWN},
		{"", GS_SHADER_PARAM_UNKNOWN},
		{nullptr, GS_SHADER_PARAM_UNKNOWN},
	};
	for (const auto &[name, type] : cases)
		EXPECT_EQ(get_shader_param_type(name), type) << text_of(name);
}

// Short filter names ignore case, long ones do not: "pOINT" is point, but "min_mag_mip_point" is
// not recognised and falls back to linear.
TEST(ShaderParser, MapsFiltersAndAddressModes)
{
	const std::pair<const char *, gs_sample_filter> filters[] = {
		{"Point", GS_FILTER_POINT},
		{"pOINT", GS_FILTER_POINT},
		{"MIN_MAG_MIP_POINT", GS_FILTER_POINT},
		{"min_mag_mip_point", GS_FILTER_LINEAR},
		{"linear", GS_FILTER_LINEAR},
		{"MIN_MAG_MIP_LINEAR", GS_FILTER_LINEAR},
		{"anisotropy", GS_FILTER_ANISOTROPIC},
		{"MIN_MAG_POINT_MIP_LINEAR", GS_FILTER_MIN_MAG_POINT_MIP_LINEAR},
		{"MIN_POINT_MAG_LINEAR_MIP_POINT", GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
		{"MIN_POINT_MAG_MIP_LINEAR", GS_FILTER_MIN_POINT_MAG_MIP_LINEAR},
		{"MIN_LINEAR_MAG_MIP_POINT", GS_FILTER_MIN_LINEAR_MAG_MIP_POINT},
		{"MIN_LINEAR_MAG_POINT_MIP_LINEAR", GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
		{"MIN_MAG_LINEAR_MIP_POINT", GS_FILTER_MIN_MAG_LINEAR_MIP_POINT},
		{"Nearest", GS_FILTER_LINEAR},
		{nullptr, GS_FILTER_LINEAR},
	};
	for (const auto &[text, filter] : filters)
		EXPECT_EQ(get_sample_filter(text), filter) << text_of(text);

	// Unrecognised or null modes fall back to clamp. "Mirror Once" does so because of its space.
	const std::pair<const char *, gs_address_mode> modes[] = {
		{"Clamp", GS_ADDRESS_CLAMP},           {"none", GS_ADDRESS_CLAMP},        {"wrap", GS_ADDRESS_WRAP},
		{"repeat", GS_ADDRESS_WRAP},           {"MIRROR", GS_ADDRESS_MIRROR},     {"border", GS_ADDRESS_BORDER},
		{"mirroronce", GS_ADDRESS_MIRRORONCE}, {"Mirror Once", GS_ADDRESS_CLAMP}, {nullptr, GS_ADDRESS_CLAMP},
	};
	for (const auto &[text, mode] : modes)
		EXPECT_EQ(get_address_mode(text), mode) << text_of(text);
}

// State names ignore case, and unknown ones are passed over without an error. Items apply in
// order, so the second Filter replaces Anisotropy with Point.
TEST(ShaderParser, ConvertsSamplerStatesWithLaterItemsWinning)
{
	ParsedShader shader("sampler_state none { };\n"
			    "sampler_state all { filter = Anisotropy; ADDRESSU = Mirror; AddressV = Border;"
			    " AddressW = Wrap; MaxAnisotropy = 16; BorderColor = 080FFFFFF;"
			    " Filter = Point; Unknown = 3; };\n");
	ASSERT_TRUE(shader.ok) << shader.errors();
	ASSERT_EQ(shader.sp.samplers.num, 2u);

	gs_sampler_info info;
	// Filling the structure with junk shows that the conversion sets the checked fields itself,
	// even for a sampler without states.
	memset(&info, 0xAB, sizeof(info));
	shader_sampler_convert(&shader.sp.samplers.array[0], &info);
	// With no Filter item the result is point, whereas an unrecognised filter name gives linear.
	EXPECT_EQ(info.filter, GS_FILTER_POINT);
	EXPECT_EQ(info.address_u, GS_ADDRESS_CLAMP);
	EXPECT_EQ(info.address_v, GS_ADDRESS_CLAMP);
	EXPECT_EQ(info.address_w, GS_ADDRESS_CLAMP);
	EXPECT_EQ(info.max_anisotropy, 1);
	EXPECT_EQ(info.border_color, 0u);

	shader_sampler_convert(&shader.sp.samplers.array[1], &info);
	EXPECT_EQ(info.filter, GS_FILTER_POINT);
	EXPECT_EQ(info.address_u, GS_ADDRESS_MIRROR);
	EXPECT_EQ(info.address_v, GS_ADDRESS_BORDER);
	EXPECT_EQ(info.address_w, GS_ADDRESS_WRAP);
	EXPECT_EQ(info.max_anisotropy, 16);
	// Skipping the leading 0 of 080FFFFFF leaves 80FFFFFF, which is read as hexadecimal.
	EXPECT_EQ(info.border_color, 0x80FFFFFFu);
}

} // namespace
