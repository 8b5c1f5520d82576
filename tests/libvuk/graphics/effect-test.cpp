// The effect runtime: lookups, setters and their dirty tracking, uploads per pass, the end of a
// pass and of a technique, the loop driver, and the cache of effects made from files.
#include "libvuk/graphics/effect-test-support.hpp"
#include "libvuk/graphics/image-fixtures.hpp"

#include <cstring>
#include <unistd.h>

using namespace effect_test;

namespace {

// ViewProj is read by the vertex shader alone, image and tint by the pixel shader alone, and
// amount by both, so one change to amount costs two uploads. Only amount has a default. Both
// passes use the same functions, so the uploads of the second can be compared with those of the
// first. Tests count on the declaration order, which gives tint index 3.
const char *const two_pass_effect = R"(uniform float4x4 ViewProj;
uniform texture2d image;
uniform float amount = 0.5;
uniform float4 tint;

float4 VS(float4 pos : POSITION) : POSITION
{
	return mul(pos, ViewProj) * amount;
}

float4 PS(float4 pos : POSITION) : TARGET
{
	return image.Sample(pos.xy) * amount * tint;
}

technique Draw
{
	pass first
	{
		vertex_shader = VS(pos);
		pixel_shader  = PS(pos);
	}
	pass second
	{
		vertex_shader = VS(pos);
		pixel_shader  = PS(pos);
	}
}
)";

// Gives each test an unnamed effect made from two_pass_effect. Without a file name, create() lists
// the effect for TearDown to destroy.
class EffectRuntime : public EffectTest {
      protected:
	void SetUp() override
	{
		EffectTest::SetUp();
		// This has to follow the base SetUp, which assigns a fresh BackendAnswers and would wipe
		// the name.
		answers.textures = {"image"};
		effect = create(two_pass_effect, nullptr);
		ASSERT_NE(effect, nullptr) << errors;
		technique = gs_effect_get_technique(effect, "Draw");
		ASSERT_NE(technique, nullptr);
		// Making the effect has already recorded calls; dropping them lets the tests count from
		// zero.
		rec().calls.clear();
		log.clear();
	}

	// Uploads made since the last look, as "parameter:size".
	std::vector<std::string> uploads()
	{
		// The swap hands over the list and empties it in one step, so each check sees only what
		// came after the one before.
		std::vector<std::string> out;
		out.swap(answers.uploads);
		return out;
	}

	gs_effect_param *param(const char *name) { return gs_effect_get_param_by_name(effect, name); }

	gs_effect *effect = nullptr;
	gs_technique *technique = nullptr;
};

TEST_F(EffectRuntime, LooksThingsUpByNameAndIndex)
{
	EXPECT_EQ(gs_effect_get_num_params(effect), 4u);
	EXPECT_EQ(gs_effect_get_param_by_idx(effect, 3), param("tint"));
	EXPECT_EQ(gs_effect_get_param_by_idx(effect, 4), nullptr);
	EXPECT_EQ(param("Tint"), nullptr) << "names compare with their case";
	EXPECT_EQ(gs_effect_get_technique(effect, "draw"), nullptr);
	EXPECT_EQ(gs_technique_get_pass_by_idx(technique, 1), gs_technique_get_pass_by_name(technique, "second"));
	EXPECT_EQ(gs_technique_get_pass_by_idx(technique, 2), nullptr);
	EXPECT_EQ(gs_technique_get_pass_by_name(technique, "third"), nullptr);

	// Null objects are ordinary input for these lookups and answer null or zero. A null technique
	// begins with zero passes, so a loop over them would not run.
	EXPECT_EQ(gs_effect_get_num_params(nullptr), 0u);
	EXPECT_EQ(gs_effect_get_param_by_name(nullptr, "tint"), nullptr);
	EXPECT_EQ(gs_technique_get_pass_by_idx(nullptr, 0), nullptr);
	EXPECT_EQ(gs_param_get_num_annotations(nullptr), 0u);
	EXPECT_EQ(gs_effect_get_current_technique(effect), nullptr);
	EXPECT_EQ(gs_technique_begin(nullptr), 0u);
}

// Each setter in the table runs against the same float parameter. The stored size follows the
// setter and not the declared type, so it moves between 3 bytes for the raw text and 16 for a vec4
// or a texture.
TEST_F(EffectRuntime, StoresEachSetterValueInItsEncoding)
{
	struct Case {
		const char *what;
		std::function<void(gs_effect_param *)> set;
		std::vector<uint8_t> bytes;
	};
	auto floats = [](std::initializer_list<float> values) {
		std::vector<uint8_t> out(values.size() * 4);
		memcpy(out.data(), values.begin(), out.size());
		return out;
	};
	auto ints = [](std::initializer_list<int32_t> values) {
		std::vector<uint8_t> out(values.size() * 4);
		memcpy(out.data(), values.begin(), out.size());
		return out;
	};
	static vec2 v2;
	vec2_set(&v2, 1, 2);
	static vec3 v3;
	vec3_set(&v3, 1, 2, 3);
	// A vec3 has a fourth float that must stay out of the stored value: 99 would show if 16 bytes
	// were copied instead of 12.
	v3.w = 99;
	static vec4 v4;
	vec4_set(&v4, 1, 2, 3, 4);
	gs_texture *texture = reinterpret_cast<gs_texture *>(uintptr_t(0x1234));
	// A texture is stored as 16 bytes: the pointer, then at byte 8 a flag that is 1 for the sRGB
	// setter, then zeros. The layout assumes 8-byte pointers, and the comparison requires the
	// padding to be zero too.
	std::vector<uint8_t> binding(16, 0);
	memcpy(binding.data(), &texture, sizeof(texture));
	std::vector<uint8_t> srgb_binding = binding;
	srgb_binding[8] = 1;

	// A colour is packed as alpha, red, green, blue from the high byte down, and stored as floats
	// in the order red, green, blue, alpha: 0xFF0000FF becomes 0, 0, 1, 1. The channels of
	// 0x80336699 all differ, so a swapped pair shows. The default case must replace the raw bytes
	// left by the case before it.
	const Case cases[] = {
		{"bool", [](gs_effect_param *p) { gs_effect_set_bool(p, true); }, ints({1})},
		{"false", [](gs_effect_param *p) { gs_effect_set_bool(p, false); }, ints({0})},
		{"float", [](gs_effect_param *p) { gs_effect_set_float(p, 0.25f); }, floats({0.25f})},
		{"int", [](gs_effect_param *p) { gs_effect_set_int(p, -3); }, ints({-3})},
		{"vec2", [](gs_effect_param *p) { gs_effect_set_vec2(p, &v2); }, floats({1, 2})},
		{"vec3", [](gs_effect_param *p) { gs_effect_set_vec3(p, &v3); }, floats({1, 2, 3})},
		{"vec4", [](gs_effect_param *p) { gs_effect_set_vec4(p, &v4); }, floats({1, 2, 3, 4})},
		{"colour", [](gs_effect_param *p) { gs_effect_set_color(p, 0xFF0000FF); }, floats({0, 0, 1, 1})},
		{"colour bytes", [](gs_effect_param *p) { gs_effect_set_color(p, 0x80336699); },
		 floats({0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0x80 / 255.0f})},
		{"texture", [texture](gs_effect_param *p) { gs_effect_set_texture(p, texture); }, binding},
		{"srgb texture", [texture](gs_effect_param *p) { gs_effect_set_texture_srgb(p, texture); },
		 srgb_binding},
		{"raw", [](gs_effect_param *p) { gs_effect_set_val(p, "abc", 3); }, {'a', 'b', 'c'}},
		{"default", [](gs_effect_param *p) { gs_effect_set_default(p); }, floats({0.5f})},
	};
	for (const Case &c : cases) {
		gs_effect_param *amount = param("amount");
		c.set(amount);
		// The size is asserted first because the comparison below reads that many bytes from the
		// returned copy and would run past the end of a shorter one.
		ASSERT_EQ(gs_effect_get_val_size(amount), c.bytes.size()) << c.what;
		uint8_t *value = static_cast<uint8_t *>(gs_effect_get_val(amount));
		EXPECT_EQ(std::vector<uint8_t>(value, value + c.bytes.size()), c.bytes) << c.what;
		bfree(value);
	}

	matrix4 matrix;
	matrix4_identity(&matrix);
	gs_effect_set_matrix4(param("ViewProj"), &matrix);
	void *stored = gs_effect_get_val(param("ViewProj"));
	EXPECT_EQ(memcmp(stored, &matrix, 64), 0);
	bfree(stored);
}

TEST_F(EffectRuntime, RefusesMisuseWithItsMessages)
{
	// The messages are compared as one list, so the order of these calls matters. tint has no
	// default, so asking for it reaches the setter without data. Reading a parameter that holds no
	// value answers null silently, which is why eight calls give seven messages.
	gs_effect_set_float(nullptr, 1.0f);
	gs_effect_set_vec4(param("tint"), nullptr);
	gs_effect_set_default(param("tint"));
	gs_effect_set_val(param("tint"), nullptr, 4);
	gs_effect_set_next_sampler(nullptr, nullptr);
	EXPECT_EQ(gs_effect_get_val(nullptr), nullptr);
	EXPECT_EQ(gs_effect_get_default_val(nullptr), nullptr);
	EXPECT_EQ(gs_effect_get_val(param("tint")), nullptr) << "no value yet";
	const std::vector<std::string> expected = {
		"effect_setval_inline: invalid param",       "effect_setval_inline: invalid data",
		"effect_setval_inline: invalid data",        "effect_setval_inline: invalid data",
		"gs_effect_set_next_sampler: invalid param", "gs_effect_get_val: invalid param",
		"gs_effect_get_default_val: invalid param"};
	EXPECT_EQ(log.texts(LOG_ERROR), expected);
	EXPECT_EQ(gs_effect_get_val_size(param("tint")), 0u);
}

TEST_F(EffectRuntime, UploadsEveryBoundValueAtPassBeginAndOnlyNewOnesLater)
{
	ASSERT_EQ(gs_technique_begin(technique), 2u);
	EXPECT_EQ(gs_get_effect(), effect);
	EXPECT_EQ(gs_effect_get_current_technique(effect), technique);

	vec4 tint;
	vec4_set(&tint, 1, 1, 1, 1);
	gs_effect_set_vec4(param("tint"), &tint);
	ASSERT_TRUE(gs_technique_begin_pass(technique, 0));
	EXPECT_EQ(rec().count("device_load_vertexshader"), 1u);
	EXPECT_EQ(rec().count("device_load_pixelshader"), 1u);
	// ViewProj and image hold nothing; amount uploads its default to both shaders, tint its
	// value.
	EXPECT_EQ(uploads(), (std::vector<std::string>{"amount:4", "amount:4", "tint:16"}));

	// The pass start has put the default of 0.5 into the parameter, so this sets what is already
	// there.
	gs_effect_set_float(param("amount"), 0.5f);
	gs_effect_update_params(effect);
	EXPECT_TRUE(uploads().empty()) << "the same bytes again are not new";

	gs_effect_set_float(param("amount"), 0.75f);
	gs_effect_update_params(effect);
	EXPECT_EQ(uploads(), (std::vector<std::string>{"amount:4", "amount:4"}));
	gs_effect_update_params(effect);
	EXPECT_TRUE(uploads().empty());

	gs_technique_end_pass(technique);
	// Values outlive a pass: neither parameter was set again, yet both go to the shaders once
	// more.
	ASSERT_TRUE(gs_technique_begin_pass_by_name(technique, "second"));
	EXPECT_EQ(uploads(), (std::vector<std::string>{"amount:4", "amount:4", "tint:16"}))
		<< "a new pass uploads everything again";
	// An unknown name, an index equal to the pass count and a null technique are refused, with no
	// fallback to another pass.
	EXPECT_FALSE(gs_technique_begin_pass_by_name(technique, "third"));
	EXPECT_FALSE(gs_technique_begin_pass(technique, 2));
	EXPECT_FALSE(gs_technique_begin_pass(nullptr, 0));
	gs_effect_update_params(nullptr);
}

TEST_F(EffectRuntime, EndingATechniqueForgetsValuesAndSamplers)
{
	gs_technique_begin(technique);
	// 2.0 differs from the default of 0.5, so the value read at the end tells a kept value from a
	// reset one.
	gs_effect_set_float(param("amount"), 2.0f);
	gs_samplerstate *sampler = reinterpret_cast<gs_samplerstate *>(uintptr_t(0x99));
	gs_effect_set_next_sampler(param("image"), sampler);
	gs_effect_set_next_sampler(param("amount"), sampler);
	gs_technique_begin_pass(technique, 0);
	EXPECT_EQ(rec().count("gs_shader_set_next_sampler"), 1u) << "only the texture parameter takes a sampler";
	gs_technique_end_pass(technique);
	gs_technique_end(technique);

	EXPECT_EQ(gs_get_effect(), nullptr);
	EXPECT_EQ(gs_effect_get_current_technique(effect), nullptr);
	EXPECT_EQ(gs_effect_get_val_size(param("amount")), 0u);
	EXPECT_EQ(rec().last("device_load_vertexshader"), "device1, null");
	EXPECT_EQ(rec().last("device_load_pixelshader"), "device1, null");

	rec().calls.clear();
	// Drops the uploads of the first run, which would otherwise stand in front of those checked
	// below.
	uploads();
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	EXPECT_EQ(rec().count("gs_shader_set_next_sampler"), 0u);
	EXPECT_EQ(uploads(), (std::vector<std::string>{"amount:4", "amount:4"})) << "the default again";
	float *value = static_cast<float *>(gs_effect_get_val(param("amount")));
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, 0.5f);
	bfree(value);
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
}

TEST_F(EffectRuntime, HandsTheNextSamplerOverAtEveryUpload)
{
	// The pass start hands the sampler over once and each of the two updates once more, which
	// makes three, although image holds no value and nothing changes in between.
	gs_technique_begin(technique);
	gs_samplerstate *sampler = reinterpret_cast<gs_samplerstate *>(uintptr_t(0x99));
	gs_effect_set_next_sampler(param("image"), sampler);
	gs_technique_begin_pass(technique, 0);
	gs_effect_update_params(effect);
	gs_effect_update_params(effect);
	EXPECT_EQ(rec().count("gs_shader_set_next_sampler"), 3u) << "dirty or not";
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
}

TEST_F(EffectRuntime, UnbindsTexturesAtTheEndOfAPass)
{
	// image gets no value here and is still unbound, so the end of a pass goes by the parameter's
	// type and not by what was uploaded.
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	gs_technique_end_pass(technique);
	// The pixel shader binds image, amount and tint; only image is a texture.
	EXPECT_EQ(rec().count("gs_shader_set_texture"), 1u);
	EXPECT_EQ(rec().last("gs_shader_set_texture"), "foreign, null");
	gs_technique_end_pass(technique);
	EXPECT_EQ(rec().count("gs_shader_set_texture"), 1u) << "no pass, nothing to unbind";
	gs_technique_end(technique);
}

TEST_F(EffectRuntime, LoopsOverEveryPassOnce)
{
	// The first call begins the technique and its first pass, the second moves on to the next
	// pass, and the third ends both pass and technique and answers false. The null shaders are
	// loaded in that last call, so the counts taken in the body stay at 1 and 2. A loop therefore
	// has to run until it gets false.
	std::vector<std::string> passes;
	while (gs_effect_loop(effect, "Draw"))
		passes.push_back(std::to_string(rec().count("device_load_pixelshader")));
	EXPECT_EQ(passes, (std::vector<std::string>{"1", "2"}));
	EXPECT_EQ(gs_get_effect(), nullptr);
	EXPECT_EQ(rec().count("gs_shader_set_texture"), 2u) << "each pass ended";

	// The loop can run again.
	int again = 0;
	while (gs_effect_loop(effect, "Draw"))
		again++;
	EXPECT_EQ(again, 2);
}

TEST_F(EffectRuntime, RefusesToLoopWhileAnotherEffectIsActive)
{
	EXPECT_FALSE(gs_effect_loop(effect, "Missing"));
	EXPECT_EQ(log.count("gs_effect_loop: Technique 'Missing' not found."), 1u);

	// Beginning the technique directly makes its effect current, and the loop then refuses even
	// that same effect.
	gs_technique_begin(technique);
	EXPECT_FALSE(gs_effect_loop(effect, "Draw"));
	EXPECT_EQ(log.count("gs_effect_loop: An effect is already active"), 1u);
	gs_technique_end(technique);
	EXPECT_FALSE(gs_effect_loop(nullptr, "Draw"));
}

// Effects made under a file name are kept by the context and stay off the list that TearDown
// destroys.
class EffectCache : public EffectTest {
      protected:
	image_fixtures::TempFolder folder;
};

TEST_F(EffectCache, KeepsOneEffectPerFileNameUntilTheContextGoes)
{
	const std::string text = "uniform float x;\n";
	const std::string path = folder.file("a.effect", {text.begin(), text.end()});
	gs_effect *first = gs_effect_create_from_file(path.c_str(), nullptr);
	ASSERT_NE(first, nullptr);
	// With the file gone, the next call can succeed only from the cache.
	unlink(path.c_str());
	EXPECT_EQ(gs_effect_create_from_file(path.c_str(), nullptr), first) << "read once";

	gs_effect_destroy(first);
	EXPECT_EQ(gs_effect_create_from_file(path.c_str(), nullptr), first) << "still cached";

	// The text is the same and the name differs in case alone, so the cache must go by the exact
	// name and not by content.
	const std::string other = folder.file("A.effect", {text.begin(), text.end()});
	gs_effect *second = gs_effect_create_from_file(other.c_str(), nullptr);
	EXPECT_NE(second, nullptr);
	EXPECT_NE(second, first);

	// Text effects with a file name are cached too, and looked up by that name.
	gs_effect *named = create(text, "virtual.effect");
	EXPECT_EQ(gs_effect_create_from_file("virtual.effect", nullptr), named);
}

TEST_F(EffectCache, ReportsFilesItCannotRead)
{
	const std::string missing = folder.path + "/missing.effect";
	EXPECT_EQ(gs_effect_create_from_file(missing.c_str(), nullptr), nullptr);
	// The whole error list is compared, so this check comes before the calls that log more errors.
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{"Could not load effect file '" + missing + "'"}));
	EXPECT_EQ(gs_effect_create_from_file(nullptr, nullptr), nullptr);
	EXPECT_EQ(log.count("gs_effect_create_from_file: Null 'file' parameter"), 1u);
	EXPECT_EQ(gs_effect_create(nullptr, nullptr, nullptr), nullptr);
	EXPECT_EQ(log.count("gs_effect_create: Null 'effect_string' parameter"), 1u);

	gs_leave_context();
	EXPECT_EQ(gs_effect_create("uniform float x;", nullptr, nullptr), nullptr);
	EXPECT_EQ(log.count("gs_effect_create: called while not in a graphics context"), 1u);
	// TearDown must find the context entered, as SetUp left it.
	gs_enter_context(context);
}

TEST_F(EffectCache, FreesAnUncachedEffectOnDestroy)
{
	const long before = bnum_allocs();
	// Made directly and not through create(), whose list would have TearDown destroy it a second
	// time. VS serves both stages and still becomes two shaders, one of each kind.
	gs_effect *effect = gs_effect_create("float4 VS(float4 v : POSITION) { return v; }\n"
					     "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }",
					     nullptr, nullptr);
	ASSERT_NE(effect, nullptr);
	EXPECT_EQ(rec().live("shader"), 2u);
	gs_effect_destroy(effect);
	EXPECT_EQ(rec().live("shader"), 0u);
	EXPECT_EQ(bnum_allocs(), before);
}

} // namespace
