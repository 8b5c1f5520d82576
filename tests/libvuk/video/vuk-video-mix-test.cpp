// Video mixes: one per canvas and added view, the main frame rate, the conversion each format
// needs, the colour matrix rows, the fallback without conversion and the scale effect.
#include "libvuk/vuk-video-test-support.hpp"
#include "libvuk/video/vuk-canvas-internal.hpp"

namespace {

// Checks the mixes from two sides. Some cases reset the video core with chosen settings, add
// canvases or views, and then read the resulting mix list, the log and the objects the recording
// device holds. The others fill in the settings of a bare video_mix on the stack and call one mix
// function on it, so a table of formats or sizes runs without a reset for each row. The class adds
// nothing to video_test and exists to group the cases under one name.
class video_mix_test : public video_test {};

TEST_F(video_mix_test, EveryCanvasWithSettingsAndEveryAddedViewHasOneMix)
{
	ASSERT_EQ(reset(video_info()), 0);
	ASSERT_EQ(mixes().size(), 1u);
	EXPECT_EQ(mixes()[0], vuk->data.main_canvas->mix);
	EXPECT_EQ(mixes()[0]->view, &vuk->data.main_canvas->view);
	EXPECT_TRUE(mixes()[0]->mix_audio);

	vuk_video_info ovi = video_info();
	vuk_canvas *second = vuk_canvas_create("Second", &ovi, 0);
	// Null settings give a canvas without a mix, so two new canvases raise the count only from 1
	// to 2.
	vuk_canvas *bare = vuk_canvas_create("Bare", nullptr, 0);
	ASSERT_EQ(mixes().size(), 2u);
	EXPECT_EQ(second->mix->view, &second->view);
	// The main canvas's mix carries audio, the second canvas's does not.
	EXPECT_FALSE(second->mix->mix_audio);
	EXPECT_FALSE(vuk_canvas_has_video(bare));
	EXPECT_EQ(vuk_canvas_get_video(second), second->mix->video);

	vuk_view *view = vuk_view_create();
	video_t *video = vuk_view_add(view);
	ASSERT_NE(video, nullptr);
	ASSERT_EQ(mixes().size(), 3u);
	// Mixes are listed in the order they were added: main canvas, second canvas, then this view at
	// index 2.
	EXPECT_EQ(mixes()[2]->view, view);
	EXPECT_EQ(video_output_get_width(video), 1280u);

	// A reset rebuilds the canvas that had a mix and leaves the other without.
	ASSERT_EQ(reset(video_info(VIDEO_FORMAT_I420)), 0);
	EXPECT_TRUE(vuk_canvas_has_video(second));
	EXPECT_FALSE(vuk_canvas_has_video(bare));

	// The view leaves the mix list before it is destroyed; a view still listed at shutdown is
	// counted in a warning.
	vuk_view_remove(view);
	vuk_view_destroy(view);
	vuk_canvas_release(second);
	vuk_canvas_release(bare);
}

TEST_F(video_mix_test, MixesRunAtTheMainFrameRateWhileTheirOutputKeepsItsOwn)
{
	vuk_video_info main = video_info();
	main.fps_num = 60;
	ASSERT_EQ(reset(main), 0);
	// These settings keep the default 30 frames a second, so the two rates differ: the mix must
	// take 60/1 from the main canvas while its video output still reports 30.
	vuk_video_info ovi = video_info();
	vuk_canvas *second = vuk_canvas_create("Second", &ovi, 0);
	ASSERT_NE(second->mix, nullptr);
	EXPECT_EQ(second->mix->ovi.fps_num, 60u);
	EXPECT_EQ(second->mix->ovi.fps_den, 1u);
	EXPECT_EQ(video_output_get_frame_rate(vuk_canvas_get_video(second)), 30.0);
	vuk_canvas_release(second);
}

TEST_F(video_mix_test, ChoosesTechniquesTargetsAndRenderSpaceByFormat)
{
	// One row of expectations. A null technique means that plane has no conversion pass, and a
	// false inverse flag means the reciprocal stays 0.
	struct conversion_case {
		video_format format;
		int32_t colorspace;
		const char *techniques[3];
		bool inverse_width;
		bool inverse_height;
		gs_color_format render_format;
		gs_color_space render_space;
	};
	// Format and colour space decide together: I010 takes the SRGB techniques and GS_CS_SRGB_16F
	// with 709, but the PQ techniques and GS_CS_709_EXTENDED with 2100 PQ. Rows without techniques
	// still check the render target, as I210 does with GS_RGBA16F.
	const conversion_case cases[] = {
		{VIDEO_FORMAT_I420,
		 VIDEO_CS_709,
		 {"Planar_Y", "Planar_U_Left", "Planar_V_Left"},
		 true,
		 false,
		 GS_BGRA,
		 GS_CS_SRGB},
		{VIDEO_FORMAT_NV12, VIDEO_CS_601, {"NV12_Y", "NV12_UV", nullptr}, true, false, GS_BGRA, GS_CS_SRGB},
		{VIDEO_FORMAT_I444,
		 VIDEO_CS_SRGB,
		 {"Planar_Y", "Planar_U", "Planar_V"},
		 false,
		 false,
		 GS_BGRA,
		 GS_CS_SRGB},
		{VIDEO_FORMAT_I010,
		 VIDEO_CS_2100_PQ,
		 {"I010_PQ_Y", "I010_PQ_U", "I010_PQ_V"},
		 true,
		 true,
		 GS_RGBA16F,
		 GS_CS_709_EXTENDED},
		{VIDEO_FORMAT_I010,
		 VIDEO_CS_709,
		 {"I010_SRGB_Y", "I010_SRGB_U", "I010_SRGB_V"},
		 true,
		 true,
		 GS_RGBA16F,
		 GS_CS_SRGB_16F},
		{VIDEO_FORMAT_P010,
		 VIDEO_CS_2100_HLG,
		 {"P010_HLG_Y", "P010_HLG_UV", nullptr},
		 true,
		 true,
		 GS_RGBA16F,
		 GS_CS_709_EXTENDED},
		{VIDEO_FORMAT_P216,
		 VIDEO_CS_709,
		 {"P216_SRGB_Y", "P216_SRGB_UV", nullptr},
		 true,
		 true,
		 GS_RGBA16F,
		 GS_CS_SRGB_16F},
		{VIDEO_FORMAT_P416,
		 VIDEO_CS_2100_PQ,
		 {"P416_PQ_Y", "P416_PQ_UV", nullptr},
		 true,
		 true,
		 GS_RGBA16F,
		 GS_CS_709_EXTENDED},
		{VIDEO_FORMAT_I210, VIDEO_CS_709, {nullptr, nullptr, nullptr}, false, false, GS_RGBA16F, GS_CS_SRGB},
		{VIDEO_FORMAT_BGRA,
		 VIDEO_CS_2100_PQ,
		 {nullptr, nullptr, nullptr},
		 false,
		 false,
		 GS_BGRA,
		 GS_CS_709_EXTENDED},
		{VIDEO_FORMAT_UYVY, VIDEO_CS_709, {nullptr, nullptr, nullptr}, false, false, GS_BGRA, GS_CS_SRGB},
		{VIDEO_FORMAT_RGBA, VIDEO_CS_SRGB, {nullptr, nullptr, nullptr}, false, false, GS_RGBA, GS_CS_SRGB},
		{VIDEO_FORMAT_BGRA, VIDEO_CS_SRGB, {nullptr, nullptr, nullptr}, false, false, GS_BGRA, GS_CS_SRGB},
	};
	for (const conversion_case &c : cases) {
		const std::string name =
			std::string(get_video_format_name(c.format)) + " space " + std::to_string(c.colorspace);
		// A zeroed mix for each row, so techniques and reciprocals left unset read as null and 0
		// and nothing carries over from the row before.
		video_mix mix{};
		mix.ovi = video_info(c.format);
		mix.ovi.colorspace = c.colorspace;
		mix_set_conversion_techniques(&mix);
		// EXPECT_STREQ compares the text, and treats two null pointers as equal, which the unused
		// planes rely on.
		for (int plane = 0; plane < 3; plane++)
			EXPECT_STREQ(mix.conversion_techs[plane], c.techniques[plane]) << name << " plane " << plane;
		EXPECT_EQ(mix.conversion_needed, c.techniques[0] != nullptr) << name;
		EXPECT_EQ(mix.conversion_width_i, c.inverse_width ? 1.0f / 1280.0f : 0.0f) << name;
		EXPECT_EQ(mix.conversion_height_i, c.inverse_height ? 1.0f / 720.0f : 0.0f) << name;
		EXPECT_EQ(mix_render_format(c.format), c.render_format) << name;
		EXPECT_EQ(mix_render_space(c.format, c.colorspace), c.render_space) << name;
	}
}

TEST_F(video_mix_test, StoresTheCbYCrRowsOfTheOutputMatrix)
{
	video_mix mix{};
	mix.ovi = video_info(VIDEO_FORMAT_NV12);
	mix_set_color_matrix(&mix);
	// Rows are Cb, Y, Cr and a constant row, each with its R, G and B factors followed by an
	// offset. White shows the limited range: the Y row sums to 0.921569, which is 235/255, and the
	// Cb factors cancel to leave 0.501961, or 128/255.
	const float expected[16] = {
		-0.100644f, -0.338572f, 0.439216f,  0.501961f, 0.182586f, 0.614231f, 0.062007f, 0.062745f,
		0.439216f,  -0.398942f, -0.040274f, 0.501961f, 0.0f,      0.0f,      0.0f,      1.0f,
	};
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(mix.color_matrix[i], expected[i], 1e-4) << "element " << i;

	// The same mix is used again, so the identity has to overwrite every element of the earlier
	// matrix.
	mix.ovi.output_format = VIDEO_FORMAT_BGRA;
	mix_set_color_matrix(&mix);
	// Multiples of 5 (0, 5, 10 and 15) are the diagonal of the 4x4 matrix.
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(mix.color_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
}

TEST_F(video_mix_test, AFormatWithoutConversionStagesTheWholeOutputOnce)
{
	ASSERT_EQ(reset(video_info(VIDEO_FORMAT_BGRA)), 0);
	EXPECT_EQ(count_logged(LOG_INFO, "GPU conversion not available for format: 7"), 1u);
	EXPECT_EQ(count_logged(LOG_INFO, "NV12 texture support not available"), 1u);
	EXPECT_EQ(count_logged(LOG_INFO, "P010 texture support not available"), 0u);
	video_mix *mix = mixes()[0];
	EXPECT_FALSE(mix->gpu_conversion);
	// Each of the two frames holds one surface, in plane 0, which accounts for the two live stage
	// surfaces below.
	for (int frame = 0; frame < 2; frame++) {
		ASSERT_NE(mix->copy_surfaces[frame][0], nullptr);
		EXPECT_EQ(rec().find(mix->copy_surfaces[frame][0])->format, GS_BGRA);
		EXPECT_EQ(mix->copy_surfaces[frame][1], nullptr);
	}
	EXPECT_EQ(rec().live("stagesurface"), 2u);
}

TEST_F(video_mix_test, Nv12KeepsTheSharedPairOnlyWhereTheDeviceHasIt)
{
	struct device_case {
		bool two_plane_textures;
		const char *line;
		size_t stage_surfaces;
		bool encode_pair;
	};
	const device_case cases[] = {
		{false, "NV12 texture support not available", 4, false},
		{true, "NV12 texture support enabled", 6, true},
	};
	for (const device_case &c : cases) {
		// The core is shut down and the recorder emptied before each pass, so the live counts and
		// log lines belong to this device alone. The texture flag has to be set before the video
		// reset that acts on it.
		vuk_shutdown();
		module.recorder->reset();
		rec().two_plane_textures = c.two_plane_textures;
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		ASSERT_EQ(reset(video_info(VIDEO_FORMAT_NV12)), 0) << c.line;
		EXPECT_TRUE(logged(LOG_INFO, c.line));
		video_mix *mix = mixes()[0];
		EXPECT_EQ(rec().live("stagesurface"), c.stage_surfaces) << c.line;
		EXPECT_EQ(mix->encode_textures[0] != nullptr, c.encode_pair) << c.line;
		EXPECT_EQ(vuk_nv12_tex_active(), c.encode_pair) << c.line;
		ASSERT_NE(mix->convert_textures[1], nullptr);
		// Chroma is half the 1280x720 output in both directions, with two channels for the
		// interleaved Cb and Cr.
		const recording::FakeObject *chroma = rec().find(mix->convert_textures[1]);
		EXPECT_EQ(chroma->width, 640u);
		EXPECT_EQ(chroma->height, 360u);
		EXPECT_EQ(chroma->format, GS_R8G8);
	}
}

TEST_F(video_mix_test, ScalesWithTheEffectTheSizesCallFor)
{
	ASSERT_EQ(reset(video_info()), 0);
	struct scale_case {
		uint32_t width, height;
		int32_t scale_type;
		vuk_base_effect_slot effect;
	};
	// The requested type decides at 1280x720, where point falls back to bicubic and bilinear uses
	// the default effect. At the other sizes the size wins: 1908x1072 gets the default effect
	// despite Lanczos, and 800x450 gets the low-resolution one for both types.
	const scale_case cases[] = {
		{1280, 720, VUK_SCALE_BICUBIC, BASE_EFFECT_BICUBIC},
		{1280, 720, VUK_SCALE_LANCZOS, BASE_EFFECT_LANCZOS},
		{1280, 720, VUK_SCALE_AREA, BASE_EFFECT_AREA},
		{1280, 720, VUK_SCALE_BILINEAR, BASE_EFFECT_DEFAULT},
		{1280, 720, VUK_SCALE_POINT, BASE_EFFECT_BICUBIC},
		{1908, 1072, VUK_SCALE_LANCZOS, BASE_EFFECT_DEFAULT},
		{800, 450, VUK_SCALE_LANCZOS, BASE_EFFECT_BILINEAR_LOWRES},
		{800, 450, VUK_SCALE_BICUBIC, BASE_EFFECT_BILINEAR_LOWRES},
	};
	for (const scale_case &c : cases) {
		video_mix mix{};
		mix.ovi = video_info();
		mix.ovi.output_width = c.width;
		mix.ovi.output_height = c.height;
		mix.ovi.scale_type = c.scale_type;
		EXPECT_EQ(mix_choose_scale_effect(&mix), vuk_core_effect(c.effect))
			<< c.width << "x" << c.height << " type " << c.scale_type;
	}
}

TEST_F(video_mix_test, ShutdownCountsTheViewsNeverRemoved)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_view *view = vuk_view_create();
	ASSERT_NE(vuk_view_add(view), nullptr);
	// The view is still added here, which is what the warning counts; it is destroyed only after
	// the shutdown.
	vuk_shutdown();
	EXPECT_TRUE(logged(LOG_WARNING, "Number of remaining views: 1"));
	vuk_view_destroy(view);
}

TEST_F(video_mix_test, EnumeratesTheSettingsOfAViewsMixes)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_view *view = vuk_view_create();
	vuk_video_info small = video_info();
	small.output_width = 640;
	small.output_height = 360;
	ASSERT_NE(vuk_view_add(view), nullptr);
	ASSERT_NE(vuk_view_add2(view, &small), nullptr);
	std::vector<uint32_t> widths;
	vuk_view_enum_video_info(
		view,
		[](void *param, vuk_video_info *ovi) {
			static_cast<std::vector<uint32_t> *>(param)->push_back(ovi->output_width);
			// Returning true lets the enumeration go on to the second mix, so both widths arrive,
			// in the order they were added.
			return true;
		},
		&widths);
	EXPECT_EQ(widths, (std::vector<uint32_t>{1280, 640}));
	// Unlike vuk_view_add, which takes no settings, this call needs them and returns null without.
	EXPECT_EQ(vuk_view_add2(view, nullptr), nullptr);
	vuk_view_remove(view);
	vuk_view_destroy(view);
}

} // namespace
