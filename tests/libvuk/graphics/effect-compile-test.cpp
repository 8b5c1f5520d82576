// Compiling effects: the exact per-pass shader texts and names handed to the back-end, parameter
// binding by name, and the failures that leave a pass without its shaders.
#include "libvuk/graphics/effect-test-support.hpp"

using namespace effect_test;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own while
// they use its create(), errors and answers.
class EffectCompile : public EffectTest {};

// Built so that the two entry functions need different things: ViewProj is used only by the vertex
// side, image, scale and the sampler only by the pixel side, color only through tint(), and
// unused_plain by nobody, so it must appear in neither text.
const char *const draw_effect = R"(uniform float4x4 ViewProj;
uniform texture2d image;
uniform float4 color = {1.0, 0.5, 0.25, 1.0};
const float scale = 2.0;
float unused_plain;

sampler_state def_sampler {
	Filter   = Linear;
	AddressU = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

float4 tint(float4 c)
{
	return c * color;
}

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}

float4 PSDraw(VertInOut vert_in) : TARGET
{
	return tint(image.Sample(def_sampler, vert_in.uv)) * scale;
}

technique Draw
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSDraw(vert_in);
	}
}
)";

// Compares whole texts, blank lines included, because the back-end receives exactly this string.
// Any change to the spacing the writer emits has to be made here too.
TEST_F(EffectCompile, WritesOnlyWhatEachEntryFunctionNeeds)
{
	ASSERT_NE(create(draw_effect, "draw.effect"), nullptr) << errors;
	const std::vector<ShaderText> texts = shader_texts();
	ASSERT_EQ(texts.size(), 2u);

	EXPECT_EQ(texts[0].kind, "vertex");
	EXPECT_EQ(texts[0].name, "draw.effect (Vertex shader, technique Draw, pass 0)");
	// Declarations are rebuilt from the parsed tokens, so the double blank before ": TEXCOORD0"
	// shrinks to one, while function bodies keep their spacing, as "vert_out.uv  =" shows. The
	// generated main() takes the parameters of the entry function and forwards the call written in
	// the pass.
	EXPECT_EQ(texts[0].text, "uniform float4x4 ViewProj;\n"
				 "\n\n"
				 "struct VertInOut {\n"
				 "\tfloat4 pos : POSITION;\n"
				 "\tfloat2 uv : TEXCOORD0;\n"
				 "};\n"
				 "\n"
				 "VertInOut VSDefault(VertInOut vert_in)\n"
				 "{\n"
				 "\tVertInOut vert_out;\n"
				 "\tvert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);\n"
				 "\tvert_out.uv  = vert_in.uv;\n"
				 "\treturn vert_out;\n"
				 "}\n"
				 "\n"
				 "VertInOut main(VertInOut vert_in)\n"
				 "{\n"
				 "\treturn VSDefault(vert_in);\n"
				 "}\n");

	EXPECT_EQ(texts[1].kind, "pixel");
	EXPECT_EQ(texts[1].name, "draw.effect (Pixel shader, technique Draw, pass 0)");
	// What PSDraw uses itself comes first, as parameters, then samplers, then structures; after
	// that comes tint(), preceded by the color parameter that only it needs. Initial values are
	// dropped, so scale has no "= 2.0". The TARGET mapping moves from PSDraw to main(), which is
	// now the entry point.
	EXPECT_EQ(texts[1].text, "uniform texture2d image;\n"
				 "const float scale;\n"
				 "\n\n"
				 "sampler_state def_sampler {\n"
				 "\tFilter = Linear;\n"
				 "\n"
				 "\tAddressU = Clamp;\n"
				 "\n"
				 "};\n"
				 "\n"
				 "struct VertInOut {\n"
				 "\tfloat4 pos : POSITION;\n"
				 "\tfloat2 uv : TEXCOORD0;\n"
				 "};\n"
				 "\n"
				 "uniform float4 color;\n"
				 "\n\n"
				 "float4 tint(float4 c)\n"
				 "{\n"
				 "\treturn c * color;\n"
				 "}\n"
				 "\n\n"
				 "float4 PSDraw(VertInOut vert_in)\n"
				 "{\n"
				 "\treturn tint(image.Sample(def_sampler, vert_in.uv)) * scale;\n"
				 "}\n"
				 "\n"
				 "float4 main(VertInOut vert_in) : TARGET\n"
				 "{\n"
				 "\treturn PSDraw(vert_in);\n"
				 "}\n");

	// Only uniform parameters are bound, in the order they were written.
	const std::vector<std::string> asked = {"ViewProj", "image", "color"};
	EXPECT_EQ(answers.asked, asked);
}

// One effect and the complete vertex shader text expected from it; of the pixel shader the test
// only checks that it was handed over too.
struct TextCase {
	const char *what;
	std::string effect;
	std::string vertex_text;
};

TEST_F(EffectCompile, WritesDeclarationsAsTheyWereParsed)
{
	// Both stages call VS, so a case without special needs in its pass only has to define that
	// function.
	const std::string technique = "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }\n";
	// A parameter named only in the pass call, such as weights, is still declared, and the call is
	// rejoined without blanks: "v * weights[0]" becomes "v*weights[0]". Parameters without a
	// mapping stay in VS but are left out of main(). The word "in" is dropped, while inout, out
	// and uniform are kept. A function is written once however many callers it has, here a() for
	// both c() and VS, and always before them. A second use of a sampler adds one more empty line,
	// a second use of a parameter does not.
	const TextCase cases[] = {
		{"array count and a parameter named in the call",
		 "uniform float4 weights[4];\nuniform float k;\n"
		 "float4 VS(float4 v : POSITION) : POSITION { return v * k; }\n" +
			 std::string("technique T { pass { vertex_shader = VS(v * weights[0]); "
				     "pixel_shader = VS(v); } }\n"),
		 "uniform float4 weights[4];\n"
		 "uniform float k;\n\n\n"
		 "float4 VS(float4 v : POSITION)\n{ return v * k; }\n"
		 "\nfloat4 main(float4 v : POSITION) : POSITION\n{\n\treturn VS(v*weights[0]);\n}\n"},
		{"two mapped parameters and one without a mapping",
		 "float4 VS(float4 v : POSITION, float2 uv : TEXCOORD0, float x) { return v; }\n" + technique,
		 "float4 VS(float4 v : POSITION, float2 uv : TEXCOORD0, float x)\n{ return v; }\n"
		 "\nfloat4 main(float4 v : POSITION, float2 uv : TEXCOORD0)\n{\n\treturn VS(v);\n}\n"},
		{"storage words",
		 "float4 VS(in float4 v : POSITION, inout float a, out float b, uniform float c) "
		 "{ return v; }\n" +
			 technique,
		 "float4 VS(float4 v : POSITION, inout float a, out float b, uniform float c)\n"
		 "{ return v; }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
		{"functions calling each other are written once",
		 "float a(float x) { return x; }\n"
		 "float c(float x) { return a(x) + a(x); }\n"
		 "float4 VS(float4 v : POSITION) { return v * c(a(1.0)); }\n" +
			 technique,
		 "float a(float x)\n{ return x; }\n\n\n"
		 "float c(float x)\n{ return a(x) + a(x); }\n\n\n"
		 "float4 VS(float4 v : POSITION)\n{ return v * c(a(1.0)); }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
		{"a sampler used twice is written once, with a line each time",
		 "sampler_state s { Filter = Point; };\n"
		 "float4 VS(float4 v : POSITION) { return v + s + s; }\n" +
			 technique,
		 "sampler_state s {\n\tFilter = Point;\n\n};\n\n\n"
		 "float4 VS(float4 v : POSITION)\n{ return v + s + s; }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
		{"a parameter used twice gives one blank line",
		 "uniform float k;\nfloat4 VS(float4 v : POSITION) { return v * k * k; }\n" + technique,
		 "uniform float k;\n\n\n"
		 "float4 VS(float4 v : POSITION)\n{ return v * k * k; }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
		{"a function defined later is no dependency",
		 "float4 VS(float4 v : POSITION) { return later(v); }\n"
		 "float4 later(float4 v) { return v; }\n" +
			 technique,
		 "float4 VS(float4 v : POSITION)\n{ return later(v); }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
		{"a pass program with leading blanks is the same program",
		 "float4 VS(float4 v : POSITION) { return v; }\n"
		 "technique T { pass { vertex_shader =   VS ( v ) ; pixel_shader = VS(v); } }\n",
		 "float4 VS(float4 v : POSITION)\n{ return v; }\n"
		 "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n"},
	};
	for (const TextCase &c : cases) {
		// The recorder keeps its calls from one creation to the next; without this the second case
		// would find four shader texts instead of two.
		rec().calls.clear();
		ASSERT_NE(create(c.effect, nullptr), nullptr) << c.what << ": " << errors;
		const std::vector<ShaderText> texts = shader_texts();
		ASSERT_EQ(texts.size(), 2u) << c.what;
		EXPECT_EQ(texts[0].text, c.vertex_text) << c.what;
		// With no file name the part before the parenthesis is empty, so the name starts with the
		// separating blank.
		EXPECT_EQ(texts[0].name, " (Vertex shader, technique T, pass 0)") << c.what;
	}
}

TEST_F(EffectCompile, WritesAStructureParameterWithoutAMappingOfItsOwn)
{
	// One mapped member is enough to make a structure an input of main(): In qualifies through pos
	// although its uv has no mapping. Plain has no mapped member, so p is missing from the
	// parameters of main(), while the call keeps the arguments as the pass wrote them.
	ASSERT_NE(create("struct In { float4 pos : POSITION; float2 uv; };\n"
			 "struct Plain { float4 pos; };\n"
			 "float4 VS(In i, Plain p) { return i.pos; }\n"
			 "technique T { pass { vertex_shader = VS(i, p); pixel_shader = VS(i, p); } }",
			 nullptr),
		  nullptr)
		<< errors;
	EXPECT_EQ(shader_texts()[0].text, "struct In {\n\tfloat4 pos : POSITION;\n\tfloat2 uv;\n};\n\n"
					  "struct Plain {\n\tfloat4 pos;\n};\n\n"
					  "float4 VS(In i, Plain p)\n{ return i.pos; }\n"
					  "\nfloat4 main(In i)\n{\n\treturn VS(i,p);\n}\n");
}

TEST_F(EffectCompile, WritesSharedFunctionsIntoBothShadersOfAPass)
{
	ASSERT_NE(create("uniform float k;\nfloat helper(float x) { return x * k; }\n"
			 "float4 VS(float4 v : POSITION) { return v * helper(1.0); }\n"
			 "float4 PS(float4 v : POSITION) : TARGET { return v * helper(2.0); }\n"
			 "technique T { pass { vertex_shader = VS(v); pixel_shader = PS(v); } }",
			 nullptr),
		  nullptr)
		<< errors;
	const std::vector<ShaderText> texts = shader_texts();
	// The vertex and pixel texts are separate programs, so each must carry its own copy of
	// helper() and of the parameter k that only helper() reads.
	for (const ShaderText &text : texts)
		EXPECT_NE(text.text.find("uniform float k;\n\n\nfloat helper(float x)\n"), std::string::npos)
			<< text.kind;
	// One lookup for each shader, since the parameter is bound in both.
	const std::vector<std::string> asked = {"k", "k"};
	EXPECT_EQ(answers.asked, asked);
}

TEST_F(EffectCompile, NamesShadersByTechniqueAndPass)
{
	ASSERT_NE(create("float4 VS(float4 v : POSITION) { return v; }\n"
			 "technique First { pass one { vertex_shader = VS(v); pixel_shader = VS(v); }\n"
			 "  pass { vertex_shader = VS(v); pixel_shader = VS(v); } }\n"
			 "technique Second { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }",
			 "dir/x.effect"),
		  nullptr)
		<< errors;
	std::vector<std::string> names;
	for (const ShaderText &text : shader_texts())
		names.push_back(text.name);
	// Passes are counted from 0 again in every technique, and the number is used even where the
	// pass has a name, as with "one". Within a pass the vertex shader is created before the pixel
	// shader.
	const std::vector<std::string> expected = {
		"dir/x.effect (Vertex shader, technique First, pass 0)",
		"dir/x.effect (Pixel shader, technique First, pass 0)",
		"dir/x.effect (Vertex shader, technique First, pass 1)",
		"dir/x.effect (Pixel shader, technique First, pass 1)",
		"dir/x.effect (Vertex shader, technique Second, pass 0)",
		"dir/x.effect (Pixel shader, technique Second, pass 0)",
	};
	EXPECT_EQ(names, expected);
}

// One failing pass and its traces. The received texts and the refused ones add up to two in each
// case, one for each stage.
struct FailureCase {
	const char *what;
	std::string effect;
	std::vector<std::string> errors; // logged at error level
	std::string received;            // texts that reached the back-end, "|" between
	size_t refused;                  // empty texts the core refused before the back-end
};

TEST_F(EffectCompile, FailsAPassWithoutBothShaders)
{
	const std::string body = "float4 VS(float4 v : POSITION) { return v; }\n";
	// VS serves as either stage and has no output mapping, so this one text is right both when
	// only the pixel shader gets through and when only the vertex shader does.
	const std::string vs_text = "float4 VS(float4 v : POSITION)\n{ return v; }\n"
				    "\nfloat4 main(float4 v : POSITION)\n{\n\treturn VS(v);\n}\n";
	const FailureCase cases[] = {
		{"unknown vertex function",
		 body + "technique T { pass p { vertex_shader = Nope(v); pixel_shader = VS(v); } }",
		 {"Pass (0) <p> missing vertex shader!"},
		 vs_text,
		 1},
		{"NULL pixel program",
		 body + "technique T { pass { vertex_shader = VS(v); pixel_shader = NULL; } }",
		 {"Pass (0) <> missing pixel shader!"},
		 vs_text,
		 1},
		{"no programs at all",
		 body + "technique T { pass { } }",
		 {"Pass (0) <> missing vertex shader!", "Pass (0) <> missing pixel shader!"},
		 "",
		 2},
	};
	for (const FailureCase &c : cases) {
		// The log and the recorded calls both pile up, so they are emptied to keep the counts of
		// each case its own.
		log.clear();
		rec().calls.clear();
		EXPECT_EQ(create(c.effect, nullptr), nullptr) << c.what;
		// These texts parse without complaint, so there is no error text to return; the reason for
		// the failure appears only in the log. The angle brackets there hold the pass name and
		// stay empty for an unnamed pass.
		EXPECT_EQ(errors, "<null>") << c.what;
		EXPECT_EQ(log.texts(LOG_ERROR), c.errors) << c.what;
		std::string received;
		// The separator makes two texts distinguishable from one, so an unexpected extra shader
		// cannot pass unnoticed.
		for (const ShaderText &text : shader_texts())
			received += (received.empty() ? "" : "|") + text.text;
		EXPECT_EQ(received, c.received) << c.what;
		// The two counts are added because the refused stage differs: the vertex one in the first
		// case, the pixel one in the second, both in the third.
		EXPECT_EQ(log.count("gs_vertexshader_create: Null 'shader' parameter") +
				  log.count("gs_pixelshader_create: Null 'shader' parameter"),
			  c.refused)
			<< c.what;
	}
}

TEST_F(EffectCompile, FailsWhenAShaderDoesNotKnowAUniform)
{
	// The fake back-end denies knowing b. That fails the vertex shader, but the pixel shader of
	// the same pass is still attempted, so the pair of messages appears twice and c is never asked
	// for.
	answers.missing = {"b"};
	EXPECT_EQ(create("uniform float a;\nuniform float b;\nuniform float c;\n"
			 "float4 VS(float4 v : POSITION) { return v * a * b * c; }\n"
			 "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }",
			 nullptr),
		  nullptr);
	const std::vector<std::string> expected = {
		"Effect shader parameter not found", "Pass (0) <> missing vertex shader!",
		"Effect shader parameter not found", "Pass (0) <> missing pixel shader!"};
	EXPECT_EQ(log.texts(LOG_ERROR), expected);
	// The lookups stop at the first missing name.
	const std::vector<std::string> asked = {"a", "b", "a", "b"};
	EXPECT_EQ(answers.asked, asked);
	EXPECT_EQ(rec().live("shader"), 0u) << "the failed effect frees its shaders";
}

TEST_F(EffectCompile, ReportsCompilerMessagesOnlyWhenCreationFails)
{
	const std::string effect = "float4 VS(float4 v : POSITION) { return v; }\n"
				   "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }";
	// The message arrives although the shader is created, as a warning would, so it must not turn
	// into an error.
	answers.compiler_message = "0:1: warning";
	EXPECT_NE(create(effect, nullptr), nullptr) << "messages alone do not fail a pass";
	EXPECT_EQ(errors, "<null>");

	answers.refuse_shaders = true;
	answers.compiler_message = "0:3: bad";
	EXPECT_EQ(create(effect, "bad.effect"), nullptr);
	// The second line of the effect is 69 characters long, so column 70 is the end of the text:
	// the parser has read everything before shaders are created, and both stages report that same
	// position instead of the place of their own program.
	EXPECT_EQ(errors, "bad.effect (2, 70): Error creating shader: 0:3: bad\n"
			  "bad.effect (2, 70): Error creating shader: 0:3: bad\n");
}

TEST_F(EffectCompile, MovesDefaultsAndAnnotationsIntoTheEffect)
{
	// Declarations alone make a valid effect; no technique is needed to read its parameters back.
	gs_effect *effect = create("uniform float4x4 ViewProj;\nuniform float4x4 World;\n"
				   "uniform texture2d image <string name = \"Image\"; int order = 3;> "
				   "= \"a.png\";\n"
				   "uniform int2 offset = {1, -2};\nbool flag = true;\n",
				   nullptr);
	ASSERT_NE(effect, nullptr) << errors;
	ASSERT_EQ(gs_effect_get_num_params(effect), 5u);
	// The two matrices are recognised by name, and the getters return the very parameter objects
	// found by index.
	EXPECT_EQ(gs_effect_get_viewproj_matrix(effect), gs_effect_get_param_by_idx(effect, 0));
	EXPECT_EQ(gs_effect_get_world_matrix(effect), gs_effect_get_param_by_idx(effect, 1));

	struct Expected {
		const char *name;
		gs_shader_param_type type;
		size_t default_size;
	};
	// Default sizes are in bytes: "a.png" takes 5 characters plus the terminator, an int2 takes 2
	// * 4, and a bool is stored in 4. The matrices have no default and report 0. A plain flag
	// counts as a parameter even without "uniform".
	const Expected params[] = {{"ViewProj", GS_SHADER_PARAM_MATRIX4X4, 0},
				   {"World", GS_SHADER_PARAM_MATRIX4X4, 0},
				   {"image", GS_SHADER_PARAM_TEXTURE, 6},
				   {"offset", GS_SHADER_PARAM_INT2, 8},
				   {"flag", GS_SHADER_PARAM_BOOL, 4}};
	for (size_t i = 0; i < 5; i++) {
		gs_effect_param_info info = {};
		gs_effect_get_param_info(gs_effect_get_param_by_idx(effect, i), &info);
		EXPECT_STREQ(info.name, params[i].name);
		EXPECT_EQ(info.type, params[i].type) << params[i].name;
		EXPECT_EQ(gs_effect_get_default_val_size(gs_effect_get_param_by_idx(effect, i)), params[i].default_size)
			<< params[i].name;
	}

	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
	ASSERT_EQ(gs_param_get_num_annotations(image), 2u);
	// Annotations are parameters as well, so the same calls read their type and default value.
	gs_effect_param *name = gs_param_get_annotation_by_name(image, "name");
	gs_effect_param_info info = {};
	gs_effect_get_param_info(name, &info);
	EXPECT_EQ(info.type, GS_SHADER_PARAM_STRING);
	char *text = static_cast<char *>(gs_effect_get_default_val(name));
	EXPECT_STREQ(text, "Image");
	// The default value comes back in a buffer the caller owns, and it has to be released with
	// bfree().
	bfree(text);
	gs_effect_param *order = gs_param_get_annotation_by_idx(image, 1);
	int32_t *value = static_cast<int32_t *>(gs_effect_get_default_val(order));
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, 3);
	bfree(value);
	// Indexes run from 0 to 1 here, so 2 is the first one out of range and yields null.
	EXPECT_EQ(gs_param_get_annotation_by_idx(image, 2), nullptr);
}

TEST_F(EffectCompile, TakesTheLastViewProjDeclaration)
{
	// Repeating a name is not an error; both declarations become parameters. The matrix getter
	// ends up with the later one, at index 1, whereas the search by name stops at the first match,
	// at index 0. Code that mixes the two ways would therefore set different parameters.
	gs_effect *effect = create("uniform float4x4 ViewProj;\nuniform float4x4 ViewProj;\n", nullptr);
	ASSERT_NE(effect, nullptr);
	EXPECT_EQ(gs_effect_get_viewproj_matrix(effect), gs_effect_get_param_by_idx(effect, 1));
	EXPECT_EQ(gs_effect_get_param_by_name(effect, "ViewProj"), gs_effect_get_param_by_idx(effect, 0));
	EXPECT_EQ(gs_effect_get_world_matrix(effect), nullptr);
}

} // namespace
