// Drawing sources through the recording back-end: which drawing each kind of source gets, the
// filter chain and its direct path, and the colour-converted render with its technique, target
// format and multiplier.
#include "libvuk/vuk-video-test-support.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/graphics/effect-internal.hpp"
#include "libvuk/sources/vuk-source-video-internal.hpp"

namespace {

using vuk_test::video_calls;
using vuk_test::video_source_type;

// The colour space the fake sources report, read at each query. The source callbacks are lambdas
// without captures, so a test can reach them only through static state like this; SetUp puts it
// back to sRGB.
gs_color_space &drawn_space()
{
	static gs_color_space space = GS_CS_SRGB;
	return space;
}

// Turns the effect a source is drawn with into a word for the call log: "none" for a null effect,
// "default" for the core's default effect and "other" for anything else, such as the filter's
// opaque effect.
const char *effect_name(gs_effect *effect)
{
	if (!effect)
		return "none";
	return effect == vuk_core_effect(BASE_EFFECT_DEFAULT) ? "default" : "other";
}

// Logs the drawing and issues no draw call. A device_draw counted in these tests therefore comes
// from the library itself, for instance when it copies a texture.
void note_render(void *data, gs_effect *effect)
{
	vuk_test::note_call((std::string("render ") + effect_name(effect)).c_str(), data);
}

class source_render_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		ASSERT_EQ(reset(video_info()), 0);
		// The log is shared between tests, so it starts empty for each.
		video_calls().clear();
		drawn_space() = GS_CS_SRGB;
		register_drawn("render_plain", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		register_drawn("render_custom", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW);
		register_drawn("render_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
		vuk_source_info filter = video_source_type("render_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
		filter.video_render = [](void *data, gs_effect *) {
			// In these fake types the callback data is the source itself, which is what the filter
			// functions need.
			vuk_source *self = static_cast<vuk_source *>(data);
			vuk_test::note_call("filter", data);
			// Deliberately not the default effect: when the parent is drawn directly with it, the
			// log says "render other" and the direct path can be told from the one through a
			// texture.
			gs_effect *effect = vuk_core_effect(BASE_EFFECT_OPAQUE);
			// When begin returns false there is no input to draw and end must not be called.
			// Otherwise end draws the input with the filter's effect at 16 by 9.
			if (vuk_source_process_filter_begin(self, GS_RGBA, direct_allowed()))
				vuk_source_process_filter_end(self, effect, 16, 9);
		};
		vuk_register_source(&filter);
	}

	void TearDown() override
	{
		for (vuk_source *source : made)
			vuk_source_release(source);
		video_test::TearDown();
	}

	// Read by the registered filter at each render. SetUp does not reset it, so a test that
	// changes it has to put it back.
	static vuk_allow_direct_render &direct_allowed()
	{
		static vuk_allow_direct_render allowed = VUK_NO_DIRECT_RENDERING;
		return allowed;
	}

	// Starts from the common fake type and replaces its drawing and its colour space, so each
	// source made from it logs its renders and reports drawn_space().
	static void register_drawn(const char *id, vuk_source_type kind, uint32_t flags)
	{
		vuk_source_info info = video_source_type(id, kind, flags);
		info.video_render = note_render;
		info.video_get_color_space = [](void *, size_t, const gs_color_space *) { return drawn_space(); };
		vuk_register_source(&info);
	}

	// The list keeps the reference and TearDown releases it, so tests must not release what they
	// get from here.
	vuk_source *make(const char *id, const char *name)
	{
		made.push_back(vuk_source_create_private(id, name, nullptr));
		return made.back();
	}

	// Draws the source once and leaves only this render in both logs. The back-end's calls are
	// cleared after entering graphics and setting the target space, so neither shows up in the
	// counts.
	void render(vuk_source *source, gs_color_space target_space = GS_CS_SRGB)
	{
		video_calls().clear();
		vuk_enter_graphics();
		rec().color_space = target_space;
		rec().calls.clear();
		vuk_source_video_render(source);
		vuk_leave_graphics();
	}

	// The pixel shader loaded when the last draw was issued.
	std::string shader_at_draw() const
	{
		// Follows the pixel shader loads in order and stops at the first device_draw, giving the
		// shader in force at that moment. The shader's label is the last argument of the call, the
		// text after the final comma and space.
		std::string loaded = "none";
		for (const recording::Call &call : module.recorder->calls) {
			if (call.name == "device_load_pixelshader")
				loaded = call.args.substr(call.args.rfind(", ") + 2);
			if (call.name == "device_draw")
				return loaded;
		}
		return "no draw";
	}

	// The label of the first pass's pixel shader of a default-effect technique.
	std::string shader_of(const char *technique) const
	{
		// Gives the label in the form the recorder writes into its calls, so it can be compared
		// with shader_at_draw. An unknown technique gives a readable text for the failure message
		// instead of dereferencing null.
		gs_technique *found = gs_effect_get_technique(vuk_core_effect(BASE_EFFECT_DEFAULT), technique);
		return found ? module.recorder->label(found->passes.array[0].pixelshader) : "<no technique>";
	}

	std::vector<vuk_source *> made;
};

TEST_F(source_render_test, EachKindOfSourceGetsItsOwnDrawing)
{
	struct render_case {
		const char *id;
		bool enabled;
		std::vector<std::string> calls;
	};
	// An ordinary video source is drawn inside the default effect. One with custom drawing gets no
	// effect and has to bring its own. A disabled source, or one with audio only, is not called at
	// all.
	const render_case cases[] = {
		{"render_plain", true, {"render default Source"}},
		{"render_custom", true, {"render none Source"}},
		{"render_plain", false, {}},
		{"render_audio", true, {}},
	};
	for (const render_case &c : cases) {
		vuk_source *source = make(c.id, "Source");
		vuk_source_set_enabled(source, c.enabled);
		render(source);
		EXPECT_EQ(video_calls(), c.calls) << c.id << (c.enabled ? "" : " disabled");
	}
}

TEST_F(source_render_test, AFilterRendersItsParentIntoATextureOrDirectly)
{
	vuk_source *camera = make("render_plain", "Camera");
	vuk_source *filter = make("render_filter", "Blur");
	vuk_source_filter_add(camera, filter);

	render(camera);
	// The outermost filter is asked first. Its begin call then draws the parent, with the default
	// effect, into the filter's texture.
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"filter Blur", "render default Camera"}));
	ASSERT_NE(filter->video.filter_texrender, nullptr);
	// The fake parent draws nothing itself: the one draw is the filter's, of its input texture.
	EXPECT_EQ(rec().count("device_draw"), 1u);

	// Drawn twice in one frame, the input is rendered once; the filter's tick starts a new frame.
	render(camera);
	EXPECT_EQ(video_calls(), std::vector<std::string>{"filter Blur"});
	// Without this tick the texture from the first render would be used again, and the camera
	// would be missing from the log.
	vuk_source_video_tick(filter, 0.016f);
	render(camera);
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"filter Blur", "render default Camera"}));

	// Allowed to, the innermost filter of a plain source draws it with the filter's own effect.
	direct_allowed() = VUK_ALLOW_DIRECT_RENDERING;
	render(camera);
	// Put back at once, because the static value would otherwise reach the later renders and
	// tests.
	direct_allowed() = VUK_NO_DIRECT_RENDERING;
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"filter Blur", "render other Camera"}));
	EXPECT_EQ(rec().count("device_draw"), 0u) << "the fake plug-in draws nothing itself";

	// A disabled filter hands the render to its parent.
	vuk_source_set_enabled(filter, false);
	render(camera);
	EXPECT_EQ(video_calls(), std::vector<std::string>{"render default Camera"});
}

TEST_F(source_render_test, AFilterWithoutAnInputSizeSkipsItself)
{
	vuk_source_info info = video_source_type("render_sizeless", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	info.video_render = note_render;
	// A width of zero leaves the filter no size for its input texture.
	info.get_width = [](void *) -> uint32_t { return 0; };
	vuk_register_source(&info);
	vuk_source *empty = make("render_sizeless", "Empty");
	vuk_source_filter_add(empty, make("render_filter", "Blur"));
	render(empty);
	// Skipping draws the parent itself, without a texture.
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"filter Blur", "render default Empty"}));
	// The filter was called, but its texture was never created.
	EXPECT_EQ(empty->video.filters[0]->video.filter_texrender, nullptr);
}

TEST_F(source_render_test, ConvertsBetweenTheSourcesAndTheTargetsColourSpaces)
{
	struct conversion_case {
		gs_color_space source, target;
		const char *technique; // null: drawn directly
		gs_color_format format;
		float multiplier;
	};
	// The multipliers belong to the 300 given to choose_color_conversion below. In scRGB 1.0
	// stands for 80 nits, so going into it takes 300 / 80 = 3.75 and coming out of it 80 / 300 =
	// 0.26666668. A plain sRGB source needs only an 8-bit target, while the wider spaces take half
	// floats. sRGB into its 16-bit float form needs no conversion.
	const conversion_case cases[] = {
		{GS_CS_709_EXTENDED, GS_CS_SRGB, "DrawTonemap", GS_RGBA16F, 1.0f},
		{GS_CS_709_EXTENDED, GS_CS_709_SCRGB, "DrawMultiply", GS_RGBA16F, 3.75f},
		{GS_CS_709_SCRGB, GS_CS_SRGB, "DrawMultiplyTonemap", GS_RGBA16F, 0.26666668f},
		{GS_CS_SRGB, GS_CS_709_SCRGB, "DrawMultiply", GS_RGBA, 3.75f},
		{GS_CS_SRGB, GS_CS_SRGB_16F, nullptr, GS_UNKNOWN, 0.0f},
		{GS_CS_SRGB, GS_CS_SRGB, nullptr, GS_UNKNOWN, 0.0f},
	};
	for (const conversion_case &c : cases) {
		// A new source for each case, so color_space_texrender starts out null and a target left
		// by an earlier case cannot satisfy or spoil the checks.
		vuk_source *source = make("render_custom", "Source");
		drawn_space() = c.source;
		render(source, c.target);
		const std::string name = std::to_string(c.source) + " into " + std::to_string(c.target);
		EXPECT_EQ(video_calls(), std::vector<std::string>{"render none Source"}) << name;
		gs_texrender *target = source->video.color_space_texrender;
		if (!c.technique) {
			// Without a conversion the source draws straight to the target: no intermediate
			// texture, no technique and no draw by the library.
			EXPECT_EQ(target, nullptr) << name;
			EXPECT_EQ(choose_color_conversion(c.source, c.target, 300.0f).technique, nullptr) << name;
			EXPECT_EQ(rec().count("device_draw"), 0u) << name;
			continue;
		}
		ASSERT_NE(target, nullptr) << name;
		EXPECT_EQ(gs_texrender_get_format(target), c.format) << name;
		EXPECT_EQ(shader_at_draw(), shader_of(c.technique)) << name;
		// The single draw puts the intermediate texture on the target with the conversion
		// technique, since the source itself only logs.
		EXPECT_EQ(rec().count("device_draw"), 1u) << name;
		const color_conversion chosen = choose_color_conversion(c.source, c.target, 300.0f);
		EXPECT_STREQ(chosen.technique, c.technique) << name;
		// The multiplier is checked on the chosen conversion; the render above is checked by its
		// shader and its target's format.
		EXPECT_FLOAT_EQ(chosen.multiplier, c.multiplier) << name;
	}
}

TEST_F(source_render_test, DrawsATextureWithTheCurrentEffect)
{
	vuk_enter_graphics();
	gs_texture *texture = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, 0);
	// No technique has been begun yet, so there is no effect to draw with and the call only warns.
	vuk_source_draw(texture, 0, 0, 4, 4, false);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_source_draw: no active effect!"));

	gs_effect *effect = vuk_core_effect(BASE_EFFECT_DEFAULT);
	gs_technique *technique = gs_effect_get_technique(effect, "Draw");
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	gs_matrix_push();
	// From an identity matrix, the recorded translation is exactly what vuk_source_draw added.
	gs_matrix_identity();
	rec().calls.clear();
	vuk_source_draw(texture, 0, 0, 4, 4, false);
	EXPECT_FLOAT_EQ(rec().draw_matrix.t.x, 0.0f);
	// The position becomes a translation of (5, 6) for this draw alone.
	vuk_source_draw(texture, 5, 6, 4, 4, true);
	EXPECT_EQ(rec().count("device_draw"), 2u);
	EXPECT_FLOAT_EQ(rec().draw_matrix.t.x, 5.0f);
	EXPECT_FLOAT_EQ(rec().draw_matrix.t.y, 6.0f);
	// The translation was pushed and popped again.
	vuk_source_draw(texture, 0, 0, 4, 4, false);
	EXPECT_FLOAT_EQ(rec().draw_matrix.t.x, 0.0f);
	gs_matrix_pop();
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
	// The technique has ended by now, yet the message is about the texture: a null texture is
	// reported even when no effect is active.
	vuk_source_draw(nullptr, 0, 0, 4, 4, false);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_draw: Null 'texture' parameter"));
	gs_texture_destroy(texture);
	vuk_leave_graphics();
}

} // namespace
