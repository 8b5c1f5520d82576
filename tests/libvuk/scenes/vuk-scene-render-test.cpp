// Drawing scenes through the recording back-end: which items need a texture and when it comes and
// goes, the scale-filter effects and techniques, the colour multiplier, blending, and whole-pixel
// texture-coordinate centring.
#include "libvuk/vuk-scene-test-support.hpp"

#include "libvuk/graphics/effect-internal.hpp"

namespace {

using scene_test_support::video_input_size;
using vuk_test::video_calls;

// Draws a scene holding one video item and reads back what that left in two logs, one of the test
// inputs' own calls and one of the recorder's device calls. The fixture builds the scene, and the
// tests write item fields directly before they draw a frame. A frame clears both logs, ticks the
// scene and then renders it, so expectations see the latest frame alone. The shader and argument
// helpers walk the recorder's log to find what was in force when the last draw was issued.
class scene_render_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		holder = scene("Holder");
		item = vuk_scene_add(holder, input("Camera"));
	}

	// The tick has to come before the render: an item's texture is filled once per ticked frame,
	// so a second render without it would reuse the texture and log no input.
	void render(gs_color_space target_space = GS_CS_SRGB)
	{
		video_calls().clear();
		vuk_enter_graphics();
		rec().color_space = target_space;
		rec().calls.clear();
		vuk_source_video_tick(vuk_scene_get_source(holder), 0.016f);
		vuk_source_video_render(vuk_scene_get_source(holder));
		vuk_leave_graphics();
	}

	// The label of the first pass's pixel shader of a technique of a core effect.
	std::string shader_of(vuk_base_effect_slot slot, const char *technique) const
	{
		gs_technique *found = gs_effect_get_technique(vuk_core_effect(slot), technique);
		// The placeholder differs from the ones shader_at_last_draw returns, so a missing
		// technique cannot pass for a missing draw.
		return found ? module.recorder->label(found->passes.array[0].pixelshader) : "<no technique>";
	}

	// The pixel shader loaded when the last draw was issued.
	std::string shader_at_last_draw() const
	{
		std::string loaded = "none", at_draw = "no draw";
		// A load changes the current shader and a draw takes a copy of it, so a shader loaded
		// after the last draw does not count. The label is the text after the last comma of the
		// load's arguments.
		for (const recording::Call &call : module.recorder->calls) {
			if (call.name == "device_load_pixelshader")
				loaded = call.args.substr(call.args.rfind(", ") + 2);
			if (call.name == "device_draw")
				at_draw = loaded;
		}
		return at_draw;
	}

	// The arguments after the device of the last call of that name before the last draw.
	std::string arguments_at_draw(const char *name) const
	{
		std::string seen = "<none>", at_draw = "<no draw>";
		for (const recording::Call &call : module.recorder->calls) {
			// Cutting after the first comma drops the device and keeps the rest whole, so a blend
			// call yields "1, 1, 1, 1" and not just its last number.
			if (call.name == name)
				seen = call.args.substr(call.args.find(", ") + 2);
			if (call.name == "device_draw")
				at_draw = seen;
		}
		return at_draw;
	}

	vuk_scene *holder = nullptr;
	vuk_sceneitem *item = nullptr;
};

TEST_F(scene_render_test, APlainItemIsDrawnDirectlyAndACroppedOneThroughATexture)
{
	render();
	EXPECT_EQ(item->item_render, nullptr);
	EXPECT_EQ(video_calls(), std::vector<std::string>{"render centered Camera"});

	// A single cropped pixel is enough to need the texture, which the next frame creates.
	item->crop.left = 1;
	render();
	ASSERT_NE(item->item_render, nullptr);
	EXPECT_EQ(video_calls(), std::vector<std::string>{"render centered Camera"}) << "into the texture";
	EXPECT_EQ(shader_at_last_draw(), shader_of(BASE_EFFECT_DEFAULT, "Draw"));

	// Rendered once a frame however often the scene is drawn.
	vuk_enter_graphics();
	// Without a tick this is still the same frame: the scene draws the texture it already has and
	// the camera is not asked again.
	video_calls().clear();
	vuk_source_video_render(vuk_scene_get_source(holder));
	vuk_leave_graphics();
	EXPECT_TRUE(video_calls().empty());

	// Once the crop is gone the next frame drops the texture; it is not kept for later use.
	item->crop.left = 0;
	render();
	EXPECT_EQ(item->item_render, nullptr);
}

TEST_F(scene_render_test, NestedScenesAreDrawnThroughATextureAndGroupsDirectly)
{
	vuk_scene *inner = scene("Inner");
	vuk_sceneitem *nested = vuk_scene_add(holder, vuk_scene_get_source(inner));
	vuk_source *group_source = input("Group", "group");
	vuk_scene *group = vuk_group_from_source(group_source);
	group->cx = 1920;
	group->cy = 1080;
	vuk_sceneitem *group_item = vuk_scene_add(holder, group_source);
	vuk_scene_add(group, input("Inside"));
	render();
	// The nested scene is empty, so it gets its texture without adding an input call. That is why
	// the holder's three items log two calls.
	EXPECT_NE(nested->item_render, nullptr);
	EXPECT_EQ(group_item->item_render, nullptr);
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"render centered Camera", "render centered Inside"}));
}

TEST_F(scene_render_test, ScaleFiltersChooseTheirEffectByTheOutputScale)
{
	struct filter_case {
		vuk_scale_type filter;
		vec2 scale;
		vuk_base_effect_slot effect;
		const char *technique;
	};
	// An unscaled picture needs no filter, so Lanczos at 1 falls back to the default effect; at
	// 0.4 it gives way to the low-resolution bilinear one. Area uses DrawUpscale at 2 x 2, but at
	// 0.75 x 2 one axis shrinks and plain Draw is chosen.
	const filter_case cases[] = {
		{VUK_SCALE_LANCZOS, {1, 1}, BASE_EFFECT_DEFAULT, "Draw"},
		{VUK_SCALE_LANCZOS, {0.4f, 0.4f}, BASE_EFFECT_BILINEAR_LOWRES, "Draw"},
		{VUK_SCALE_LANCZOS, {0.75f, 0.75f}, BASE_EFFECT_LANCZOS, "Draw"},
		{VUK_SCALE_BICUBIC, {1.5f, 1.5f}, BASE_EFFECT_BICUBIC, "Draw"},
		{VUK_SCALE_AREA, {2, 2}, BASE_EFFECT_AREA, "DrawUpscale"},
		{VUK_SCALE_AREA, {0.75f, 2}, BASE_EFFECT_AREA, "Draw"},
		{VUK_SCALE_BILINEAR, {2, 2}, BASE_EFFECT_DEFAULT, "Draw"},
		{VUK_SCALE_POINT, {2, 2}, BASE_EFFECT_DEFAULT, "Draw"},
	};
	// In the absolute form the scale field is the plain factor, so the output scale is the one in
	// the table.
	item->absolute_coordinates = true;
	vec2_zero(&item->pos);
	for (const filter_case &c : cases) {
		item->scale_filter = c.filter;
		item->scale = c.scale;
		// The fields are written without their setters, so the flag is raised by hand; otherwise
		// the frame would keep the output scale of the row before.
		item->update_transform = true;
		render();
		EXPECT_EQ(shader_at_last_draw(), shader_of(c.effect, c.technique))
			<< "filter " << c.filter << " at " << c.scale.x << " x " << c.scale.y;
	}
}

TEST_F(scene_render_test, TexturesConvertBetweenColourSpacesWithTheirMultiplier)
{
	struct space_case {
		gs_color_space source, current;
		bool upscale;
		const char *technique;
		float multiplier;
	};
	// With 300 as the last argument, going into scRGB multiplies by 300 / 80 = 3.75 and coming out
	// of it by 80 / 300, about 0.267. Rows without scRGB keep a factor of 1, and tonemapping
	// appears where an extended range goes into sRGB.
	const space_case cases[] = {
		{GS_CS_709_EXTENDED, GS_CS_SRGB, false, "DrawTonemap", 1.0f},
		{GS_CS_SRGB, GS_CS_709_SCRGB, false, "DrawMultiply", 3.75f},
		{GS_CS_709_SCRGB, GS_CS_SRGB, false, "DrawMultiplyTonemap", 80.0f / 300.0f},
		{GS_CS_709_SCRGB, GS_CS_709_EXTENDED, true, "DrawUpscaleMultiply", 80.0f / 300.0f},
		{GS_CS_SRGB_16F, GS_CS_709_EXTENDED, true, "DrawUpscale", 1.0f},
		{GS_CS_709_EXTENDED, GS_CS_709_EXTENDED, false, "Draw", 1.0f},
	};
	for (const space_case &c : cases) {
		const item_draw_choice choice = choose_item_technique(c.source, c.current, c.upscale, 300.0f);
		EXPECT_STREQ(choice.technique, c.technique) << c.source << " into " << c.current;
		EXPECT_FLOAT_EQ(choice.multiplier, c.multiplier) << c.source << " into " << c.current;
	}

	// Through the whole draw: a texture of an sRGB source drawn into scRGB.
	item->crop.top = 2;
	render(GS_CS_709_SCRGB);
	EXPECT_EQ(shader_at_last_draw(), shader_of(BASE_EFFECT_DEFAULT, "DrawMultiply"));
	// The texture's format follows the sRGB source, not the scRGB target it is drawn into.
	EXPECT_EQ(gs_texrender_get_format(item->item_render), GS_RGBA);
}

TEST_F(scene_render_test, BlendingModesSetTheirFactorsAndOperation)
{
	struct blend_case {
		vuk_blending_type mode;
		const char *op;
	};
	// The strings are the enum numbers as the recorder writes them. These three modes share their
	// factors and differ in the operation alone.
	const blend_case cases[] = {{VUK_BLEND_SUBTRACT, "2"}, {VUK_BLEND_LIGHTEN, "4"}, {VUK_BLEND_DARKEN, "3"}};
	for (const blend_case &c : cases) {
		item->blend_type = c.mode;
		render();
		EXPECT_EQ(arguments_at_draw("device_blend_op"), c.op) << "mode " << c.mode;
		EXPECT_EQ(arguments_at_draw("device_blend_function_separate"), "1, 1, 1, 1") << "mode " << c.mode;
	}
	item->blend_type = VUK_BLEND_MULTIPLY;
	render();
	EXPECT_EQ(arguments_at_draw("device_blend_function_separate"), "6, 5, 8, 5");
}

TEST_F(scene_render_test, SrgbOffDrawsTheTextureWithoutLinearHandlingAndRestoresIt)
{
	struct method_case {
		vuk_blending_method method;
		const char *framebuffer_srgb;
	};
	const method_case cases[] = {{VUK_BLEND_METHOD_SRGB_OFF, "false"}, {VUK_BLEND_METHOD_DEFAULT, "true"}};
	// The crop keeps the item on the texture path in both rows.
	item->crop.left = 2;
	for (const method_case &c : cases) {
		item->blend_method = c.method;
		vuk_enter_graphics();
		// Starting from true gives the switched-off row something to restore. The state belongs to
		// the graphics context, hence the enter and leave around it.
		gs_set_linear_srgb(true);
		vuk_leave_graphics();
		render();
		EXPECT_EQ(arguments_at_draw("device_enable_framebuffer_srgb"), c.framebuffer_srgb) << c.method;
		vuk_enter_graphics();
		EXPECT_TRUE(gs_get_linear_srgb()) << "restored";
		vuk_leave_graphics();
	}
}

TEST_F(scene_render_test, OnlyWholePixelTranslationsCentreTextureCoordinates)
{
	struct centring_case {
		vec2 pos;
		const char *call;
	};
	// Half a pixel on one axis is enough to lose the centring, even though the other axis is
	// whole.
	const centring_case cases[] = {{{10, 20}, "render centered Camera"}, {{10.5f, 20}, "render Camera"}};
	item->absolute_coordinates = true;
	for (const centring_case &c : cases) {
		item->pos = c.pos;
		item->update_transform = true;
		render();
		EXPECT_EQ(video_calls(), std::vector<std::string>{c.call}) << c.pos.x;
		// The flag sits on the source, which other items can share, so it must be down again after
		// the draw.
		EXPECT_FALSE(vuk_source_get_texcoords_centered(item->source));
	}
}

TEST_F(scene_render_test, AnItemOfNoSizeWithATextureIsNotDrawn)
{
	// The crop asks for a texture, but a source of 0 x 0 gives nothing to fill one with, so
	// neither the input nor the device draws.
	item->crop.left = 4;
	video_input_size() = {0, 0};
	render();
	EXPECT_TRUE(video_calls().empty());
	EXPECT_EQ(rec().count("device_draw"), 0u);
}

TEST_F(scene_render_test, ScenesDrawInTheExtendedRangeWhenTheProgrammeIsHdr)
{
	struct space_case {
		video_format format;
		video_colorspace colorspace;
		gs_color_space expected;
	};
	const space_case cases[] = {
		{VIDEO_FORMAT_NV12, VIDEO_CS_709, GS_CS_SRGB},
		{VIDEO_FORMAT_I010, VIDEO_CS_2100_PQ, GS_CS_709_EXTENDED},
		{VIDEO_FORMAT_P010, VIDEO_CS_2100_HLG, GS_CS_709_EXTENDED},
	};
	for (const space_case &c : cases) {
		vuk_video_info ovi = video_info(c.format);
		ovi.colorspace = c.colorspace;
		ASSERT_EQ(reset(ovi), 0) << c.colorspace;
		// The callback is called directly, as the answer depends on the video settings and needs
		// no frame.
		EXPECT_EQ(scene_info.video_get_color_space(holder, 0, nullptr), c.expected) << c.colorspace;
	}
}

TEST_F(scene_render_test, HiddenItemsAreNotDrawn)
{
	vuk_sceneitem_set_visible(item, false);
	render();
	EXPECT_TRUE(video_calls().empty());
}

} // namespace
