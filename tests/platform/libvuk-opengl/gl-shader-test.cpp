// Shaders: effect-language text translated to GLSL, every declared uniform found by name, values
// reaching the draw, and compile errors handed back.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/util/bmem.h"

#include <cstring>

using namespace opengl_test;

namespace {

// Builds shaders and effects from text or from effect files, then checks either the parameters and
// error text handed back or the pixels of small draws against values worked out beforehand. A
// drawing test begins a target, sets the effect's values, loops over a technique and reads the
// target back. Blending, the bound target and the scissor belong to the context and not to a test,
// so tests that want the shader's bare output switch blending off and then on again.
class OpenGLShader : public ContextFixture {};

// main uses ViewProj alone of the uniforms, so a GLSL compiler is free to drop the other three.
const char *vertex_text = R"(
uniform float4x4 ViewProj;
uniform float unused_scale;
uniform float4 weights[3];
uniform texture2d never_sampled;
const float half_scale = 0.5;

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

VertInOut main(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv = vert_in.uv * half_scale * 2.0;
	return vert_out;
}
)";

// Draws one texture with "Draw" of the default effect as the core's sprite calls do.
void draw_with(gs_effect *effect, const char *technique, gs_texture *texture, bool srgb)
{
	// srgb picks only how the texture is read; the caller sets the framebuffer mode that goes with
	// it.
	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
	if (srgb)
		gs_effect_set_texture_srgb(image, texture);
	else
		gs_effect_set_texture(image, texture);
	while (gs_effect_loop(effect, technique))
		gs_draw_sprite(texture, 0, 0, 0);
}

gs_effect *default_effect()
{
	return gs_effect_create_from_file(effect_path("default.effect").c_str(), nullptr);
}

// One RGBA texel to draw and a render target a row of texels wide, both freed with the test.
struct TexelScene {
	// The reference to an array of four makes an array of another length fail to compile, which
	// matters as the texture is filled from a bare pointer.
	TexelScene(const uint8_t (&texel)[4], uint32_t target_width)
	{
		const uint8_t *levels[] = {texel};
		texture = gs_texture_create(1, 1, GS_RGBA_UNORM, 1, levels, 0);
		target = gs_texture_create(target_width, 1, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	}
	~TexelScene()
	{
		// Tests may end with the target still bound, so it is unbound before it is freed.
		gs_set_render_target(nullptr, nullptr);
		gs_texture_destroy(texture);
		gs_texture_destroy(target);
	}
	// The destructor frees both textures, so a copy would free them twice.
	TexelScene(const TexelScene &) = delete;
	TexelScene &operator=(const TexelScene &) = delete;

	gs_texture *texture = nullptr;
	gs_texture *target = nullptr;
};

} // namespace

// Four parameters: the constant with its value is none.
TEST_F(OpenGLShader, FindsEveryDeclaredUniformEvenWhenGlslDropsIt)
{
	char *error = nullptr;
	gs_shader *shader = gs_vertexshader_create(vertex_text, "test.vert", &error);
	ASSERT_NE(shader, nullptr) << (error ? error : "");
	// Success must leave the pointer at the null it started with, or a caller would take it for a
	// failure.
	EXPECT_EQ(error, nullptr);
	EXPECT_EQ(gs_shader_get_num_params(shader), 4);
	const struct {
		const char *name;
		gs_shader_param_type type;
	} expected[] = {{"ViewProj", GS_SHADER_PARAM_MATRIX4X4},
			{"unused_scale", GS_SHADER_PARAM_FLOAT},
			{"weights", GS_SHADER_PARAM_VEC4},
			{"never_sampled", GS_SHADER_PARAM_TEXTURE}};
	for (const auto &e : expected) {
		// The lookup must go by the declarations in the text and not by the uniforms left after
		// linking, or the unused ones would come back null.
		gs_shader_param *param = gs_shader_get_param_by_name(shader, e.name);
		ASSERT_NE(param, nullptr) << e.name;
		gs_shader_param_info info = {};
		gs_shader_get_param_info(param, &info);
		EXPECT_STREQ(info.name, e.name);
		EXPECT_EQ(info.type, e.type) << e.name;
	}
	// The matrix is picked out by its name, and the text declares no world matrix, so that one is
	// null.
	EXPECT_EQ(gs_shader_get_viewproj_matrix(shader), gs_shader_get_param_by_name(shader, "ViewProj"));
	EXPECT_EQ(gs_shader_get_world_matrix(shader), nullptr);
	EXPECT_EQ(gs_shader_get_param_by_name(shader, "missing"), nullptr);
	gs_shader_destroy(shader);
}

TEST_F(OpenGLShader, HandsGlslCompileErrorsBackAsText)
{
	log_capture log;
	// The syntax is whole and only the name is unknown, unlike the next test's text, which already
	// fails to parse.
	const char *text = "float4 main(float4 pos : POSITION) : POSITION\n{\n\treturn undefined_name;\n}\n";
	char *error = nullptr;
	EXPECT_EQ(gs_vertexshader_create(text, "broken.vert", &error), nullptr);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(std::string(error).find("undefined_name"), std::string::npos) << error;
	// The error text belongs to the caller and comes from the library's allocator, so it goes back
	// through bfree.
	bfree(error);
}

TEST_F(OpenGLShader, HandsParseErrorsBackWithTheirPosition)
{
	// The struct's closing brace has no semicolon, which stops the parser; the message must carry
	// the file name passed in.
	const char *text =
		"struct Broken {\n\tfloat4 pos : POSITION;\n}\nfloat4 main() : TARGET { return float4(0,0,0,0); }\n";
	char *error = nullptr;
	EXPECT_EQ(gs_pixelshader_create(text, "broken.frag", &error), nullptr);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(std::string(error).find("broken.frag"), std::string::npos) << error;
	bfree(error);
}

TEST_F(OpenGLShader, RefusesAShaderWithoutAnEntryFunction)
{
	char *error = nullptr;
	// The uniform is valid by itself, so the missing entry function is the one thing to refuse,
	// and the message has to name it.
	EXPECT_EQ(gs_pixelshader_create("uniform float x;\n", "no-main.frag", &error), nullptr);
	ASSERT_NE(error, nullptr);
	EXPECT_NE(std::string(error).find("main"), std::string::npos) << error;
	bfree(error);
}

TEST_F(OpenGLShader, DrawReproducesATexturesPixelsExactly)
{
	char *error = nullptr;
	gs_effect *effect = gs_effect_create_from_file(effect_path("default.effect").c_str(), &error);
	ASSERT_NE(effect, nullptr) << (error ? error : "");

	// Unequal sides, so that swapped axes would show.
	const uint32_t width = 7, height = 5;
	std::vector<uint8_t> pixels(width * height * 4);
	// The cast wraps at 256: byte 19 is 254 and byte 20 is 11. As 13 is odd, no value repeats
	// within these 140 bytes, so a shifted or flipped picture can't match.
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = (uint8_t)(i * 13 + 7);
	for (size_t i = 3; i < pixels.size(); i += 4)
		pixels[i] = 255;
	const uint8_t *levels[] = {pixels.data()};
	gs_texture *texture = gs_texture_create(width, height, GS_BGRA, 1, levels, 0);
	gs_texture *target = gs_texture_create(width, height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);

	// Without sRGB the bytes pass through as they are; with it they are decoded on reading and
	// encoded on writing. Either way they must come back exactly, with no tolerance.
	for (bool srgb : {false, true}) {
		begin_target(target);
		gs_enable_blending(false);
		gs_enable_framebuffer_srgb(srgb);
		draw_with(effect, "Draw", texture, srgb);
		gs_enable_framebuffer_srgb(false);
		gs_enable_blending(true);
		gs_set_render_target(nullptr, nullptr);
		EXPECT_EQ(read_back(target, 4), pixels) << "sRGB " << srgb;
	}
	gs_texture_destroy(texture);
	gs_texture_destroy(target);
}

TEST_F(OpenGLShader, ValuesSetBetweenDrawsOfOnePassReachTheShader)
{
	gs_effect *effect = default_effect();
	ASSERT_NE(effect, nullptr);
	const uint8_t grey[4] = {200, 200, 200, 255};
	TexelScene scene(grey, 2);
	gs_texture *texture = scene.texture;
	begin_target(scene.target);
	gs_enable_blending(false);

	gs_effect_param *multiplier = gs_effect_get_param_by_name(effect, "multiplier");
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	gs_technique *technique = gs_effect_get_technique(effect, "DrawMultiply");
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	// The pass has already begun and gs_effect_update_params isn't called, so the draw itself has
	// to send the value on.
	gs_effect_set_float(multiplier, 0.5f);
	gs_draw_sprite(texture, 0, 1, 1);
	gs_matrix_push();
	// Moves the second sprite to the other texel of the 2 by 1 target, so one read-back holds both
	// results.
	gs_matrix_translate3f(1.0f, 0.0f, 0.0f);
	gs_effect_set_float(multiplier, 0.25f);
	gs_draw_sprite(texture, 0, 1, 1);
	gs_matrix_pop();
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
	gs_enable_blending(true);

	const std::vector<uint8_t> pixels = read_back(scene.target, 4);
	ASSERT_EQ(pixels.size(), 8u);
	EXPECT_NEAR(pixels[0], 100, 1); // the first half
	EXPECT_NEAR(pixels[4], 50, 1);  // moved by the core's matrix, a quarter
	// The multiplier scales the colour and leaves alpha alone.
	EXPECT_EQ(pixels[3], 255);
}

// A sampler given for the next draw serves every draw of that pass and none after it: a point-filtered
// scene item left the draws of the rest of the frame point-filtered.
TEST_F(OpenGLShader, ANextSamplerServesItsPassAlone)
{
	gs_effect *effect = default_effect();
	ASSERT_NE(effect, nullptr);
	const uint8_t black_and_white[8] = {0, 0, 0, 255, 255, 255, 255, 255};
	const uint8_t *levels[] = {black_and_white};
	gs_texture *texture = gs_texture_create(2, 1, GS_RGBA_UNORM, 1, levels, 0);
	gs_texture *target = gs_texture_create(8, 1, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	// The zeroed filter field means point filtering.
	gs_sampler_info point_info = {};
	point_info.max_anisotropy = 1;
	gs_samplerstate *point = gs_samplerstate_create(&point_info);
	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");

	// The picture stretched over the row: point sampling repeats each texel, linear blends them.
	const auto stretched = [&](bool point_sampled) {
		begin_target(target);
		gs_enable_blending(false);
		gs_effect_set_texture(image, texture);
		if (point_sampled)
			gs_effect_set_next_sampler(image, point);
		// Two draws in one pass, over pixels 0 to 3 and 4 to 7, show that the sampler outlasts the
		// first draw.
		while (gs_effect_loop(effect, "Draw")) {
			// Two texels over four pixels put the centres at 0.125, 0.375, 0.625 and 0.875. Point
			// sampling gives 0, 0, 255, 255, while linear gives about 64 and 191 for the middle
			// two.
			gs_draw_sprite(texture, 0, 4, 1);
			gs_matrix_push();
			gs_matrix_translate3f(4.0f, 0.0f, 0.0f);
			gs_draw_sprite(texture, 0, 4, 1);
			gs_matrix_pop();
		}
		gs_enable_blending(true);
		gs_set_render_target(nullptr, nullptr);
		const std::vector<uint8_t> pixels = read_back(target, 4);
		std::vector<int> reds;
		for (size_t i = 0; i < pixels.size(); i += 4)
			reds.push_back(pixels[i]);
		return reds;
	};
	const std::vector<int> point_sampled = {0, 0, 255, 255, 0, 0, 255, 255};
	// The point-sampled run must come first: the linear run after it sets no sampler, and so shows
	// whether the earlier one was left behind.
	EXPECT_EQ(stretched(true), point_sampled) << "both draws of the pass";
	const std::vector<int> linear = stretched(false);
	ASSERT_EQ(linear.size(), 8u);
	// Either middle pixel would be exactly 0 or 255 if the point sampler were still in use.
	EXPECT_GT(linear[1], 0);
	EXPECT_LT(linear[2], 255);
	gs_samplerstate_destroy(point);
	gs_texture_destroy(target);
	gs_texture_destroy(texture);
	gs_effect_destroy(effect);
}

TEST_F(OpenGLShader, BlendsWithTheFunctionsSet)
{
	gs_effect *effect = default_effect();
	ASSERT_NE(effect, nullptr);
	// An alpha of 128 is 0.502. The first case mixes this over opaque green: red 255 * 0.502 =
	// 128, green 255 * 0.498 = 127, alpha (0.502 * 0.502 + 0.498) * 255 = 191.
	const uint8_t half_red[4] = {255, 0, 0, 128};
	TexelScene scene(half_red, 1);

	struct BlendCase {
		gs_blend_type src, dest;
		// Reverse subtract takes the source from the target: red 0 - 255 is held at 0 and alpha is
		// 255 - 128 = 127.
		gs_blend_op_type op;
		std::vector<int> expected;
	} cases[] = {
		{GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD, {128, 127, 0, 191}},
		{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_ADD, {255, 255, 0, 255}},
		{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_REVERSE_SUBTRACT, {0, 255, 0, 127}},
		{GS_BLEND_ZERO, GS_BLEND_SRCCOLOR, GS_BLEND_OP_ADD, {0, 0, 0, 128}},
	};
	for (const BlendCase &c : cases) {
		begin_target(scene.target);
		const vec4 green = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
		gs_clear(GS_CLEAR_COLOR, &green, 1.0f, 0);
		// The pair keeps a case's factors and operation from reaching the next case or test.
		gs_blend_state_push();
		gs_enable_blending(true);
		gs_blend_function(c.src, c.dest);
		gs_blend_op(c.op);
		draw_with(effect, "Draw", scene.texture, false);
		gs_blend_state_pop();
		const std::vector<uint8_t> pixels = read_back(scene.target, 4);
		ASSERT_EQ(pixels.size(), 4u);
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR(pixels[i], c.expected[i], 1)
				<< "case " << c.src << "/" << c.dest << " channel " << i;
	}
}

TEST_F(OpenGLShader, ViewportAndScissorLimitTheDraw)
{
	gs_effect *effect = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
	ASSERT_NE(effect, nullptr);
	// One byte a pixel, so texel x,y is byte y * 4 + x of the read-back.
	gs_texture *target = gs_texture_create(4, 4, GS_R8, 1, nullptr, GS_RENDER_TARGET);
	const vec4 white = {{{1.0f, 1.0f, 1.0f, 1.0f}}};
	gs_effect_set_vec4(gs_effect_get_param_by_name(effect, "color"), &white);

	// Viewport: the right half of the top row drawn as a 2x1 target.
	begin_target(target);
	// Set after begin_target, so that this projection and viewport are the ones in force. The 2 by
	// 1 sprite then fills the viewport and lands on texels 2 and 3 of the top row.
	gs_ortho(0.0f, 2.0f, 0.0f, 1.0f, -100.0f, 100.0f);
	gs_set_viewport(2, 0, 2, 1);
	while (gs_effect_loop(effect, "Solid"))
		gs_draw_sprite(nullptr, 0, 2, 1);
	std::vector<uint8_t> expected(16, 0);
	expected[2] = expected[3] = 255;
	EXPECT_EQ(read_back(target, 1), expected);

	// Scissor: the second column of the whole target.
	begin_target(target);
	const gs_rectangle column = {1, 0, 1, 4};
	gs_set_scissor_rect(&column);
	while (gs_effect_loop(effect, "Solid"))
		gs_draw_sprite(nullptr, 0, 4, 4);
	// The rectangle stays in force until it is taken away, and would cut later draws too.
	gs_set_scissor_rect(nullptr);
	// Bytes 2 and 3 are expected to be 0 again, so the first draw must not survive the second
	// begin_target.
	expected.assign(16, 0);
	// Sets bytes 1, 5, 9 and 13.
	for (int y = 0; y < 4; y++)
		expected[y * 4 + 1] = 255;
	EXPECT_EQ(read_back(target, 1), expected);
	gs_set_render_target(nullptr, nullptr);
	gs_texture_destroy(target);
}

namespace {

// Uses what the translation rewrites: texture methods, matrices, intrinsics, constants, names
// GLSL keeps for itself, loop attributes and a vertex id in place of vertex data.
const char *language_effect = R"(
uniform texture2d image;
uniform float4x4 swap_rg = {0.0, 1.0, 0.0, 0.0,
			    1.0, 0.0, 0.0, 0.0,
			    0.0, 0.0, 1.0, 0.0,
			    0.0, 0.0, 0.0, 1.0};
uniform float4 tint = {0.5, 0.25, 1.0, 1.0};

sampler_state point_sampler {
	Filter   = Point;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct FragPos {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

FragPos VSTriangle(uint id : VERTEXID)
{
	float id_high = float(id >> 1);
	float id_low = float(id & uint(1));
	FragPos vert_out;
	vert_out.pos = float4(id_high * 4.0 - 1.0, id_low * -4.0 + 1.0, 0.0, 1.0);
	vert_out.uv = float2(id_high * 2.0, id_low * 2.0);
	return vert_out;
}

float4 fetch(texture2d source, float2 uv)
{
	return source.SampleLevel(point_sampler, uv, 0.0);
}

float4 PSLanguage(FragPos frag_in) : TARGET
{
	float4 input = image.Load(int3(1, 0, 0));
	float4 sample = fetch(image, float2(0.25, 0.5));
	float total = 0.0;
	[unroll] for (int i = 0; i < 4; i++)
		total += 0.0625;
	float3x3 identity = float3x3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
	float3 kept = mul(float3(0.1, 0.2, 0.3), identity);
	float4 swapped = mul(input, swap_rg);
	return float4(saturate(swapped.r * 2.0), lerp(sample.g, 1.0, 0.5) * tint.g,
		      frac(1.0 + total) + kept.z - 0.3, 1.0);
}

technique Language
{
	pass
	{
		vertex_shader = VSTriangle(id);
		pixel_shader  = PSLanguage(frag_in);
	}
}
)";

} // namespace

TEST_F(OpenGLShader, TranslatesTheEffectLanguagesConstructs)
{
	char *error = nullptr;
	// Made from text and not looked up by file, so the test owns the effect and destroys it at the
	// end.
	gs_effect *effect = gs_effect_create(language_effect, nullptr, &error);
	ASSERT_NE(effect, nullptr) << (error ? error : "");
	// Texel 0 red 40, green 100; texel 1 red 70, green 30.
	const uint8_t texels[8] = {40, 100, 0, 255, 70, 30, 0, 255};
	const uint8_t *levels[] = {texels};
	gs_texture *texture = gs_texture_create(2, 1, GS_RGBA_UNORM, 1, levels, 0);
	gs_texture *target = gs_texture_create(1, 1, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	begin_target(target);
	gs_enable_blending(false);
	// No vertex data is needed, as VSTriangle works from the id: 0, 1 and 2 give the corners (-1,
	// 1), (-1, -3) and (3, 1), a triangle that covers the whole target.
	gs_load_vertexbuffer(nullptr);
	while (gs_effect_loop(effect, "Language"))
		gs_draw(GS_TRIS, 0, 3);
	gs_enable_blending(true);
	gs_set_render_target(nullptr, nullptr);

	const std::vector<uint8_t> pixel = read_back(target, 4);
	// Each colour channel follows its own path, which narrows down a failure: red goes through
	// Load and the swap matrix, green through SampleLevel, lerp and tint, blue through the loop,
	// frac and the float3x3 product.
	ASSERT_EQ(pixel.size(), 4u);
	EXPECT_NEAR(pixel[0], 60, 1);                                   // texel 1's green, doubled
	// Green 100 is 0.392; halfway to 1 is 0.696, and a quarter of that is 0.174, about 44 of 255.
	EXPECT_NEAR(pixel[1], (100 / 255.0 + 1.0) / 2 * 0.25 * 255, 1); // texel 0's green
	// Four steps of 0.0625 make 0.25, frac(1.25) keeps it and kept.z - 0.3 cancels out, so 63.75
	// rounds to 64.
	EXPECT_NEAR(pixel[2], 64, 1);                                   // a quarter from the loop
	gs_effect_destroy(effect);
	gs_texture_destroy(texture);
	gs_texture_destroy(target);
}
