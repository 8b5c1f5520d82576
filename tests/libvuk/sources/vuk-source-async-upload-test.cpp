// Asynchronous frames on the recording back-end: the channel textures and final formats of each
// kind, the conversion technique, target and parameters, the rebuilt and recreated textures, and
// the draw's technique, rotation and blending.
#include "libvuk/vuk-async-source-test-support.hpp"
#include "support/source-frame2.hpp"

#include "libvuk/graphics/effect-internal.hpp"
#include "support/ns-units.hpp"

#include <cstring>

namespace {

using vuk_test::ms;
using vuk_test::second;

// The tables below fill this by position, so the order of the members matters. Members left out
// keep their defaults: {VIDEO_FORMAT_P010} alone means a 16x8 limited-range frame with the default
// transfer curve, due at one second.
struct frame_shape {
	video_format format = VIDEO_FORMAT_I420;
	uint32_t width = 16;
	uint32_t height = 8;
	bool full_range = false;
	uint8_t trc = VIDEO_TRC_DEFAULT;
	uint64_t timestamp = second;
};

// A frame with planes of its own, freed with it.
class upload_test_frame {
      public:
	explicit upload_test_frame(const frame_shape &shape)
	{
		vuk_source_frame_init(&frame, shape.format, shape.width, shape.height);
		frame.full_range = shape.full_range;
		frame.trc = shape.trc;
		frame.timestamp = shape.timestamp;
		// Entries count from 1 to 12 so that each one can be recognised in the effect's vectors:
		// at four entries to a vector, color_vec1 begins with 5 and color_vec2 ends with 12.
		for (int i = 0; i < 12; i++)
			frame.color_matrix[i] = float(i + 1);
		// The limited range is stored whatever full_range says. A full-range frame therefore still
		// carries 16/255 and 235/255, and a test that expects 0 and 1 shows the flag at work.
		for (int i = 0; i < 3; i++) {
			frame.color_range_min[i] = 16.0f / 255.0f;
			frame.color_range_max[i] = 235.0f / 255.0f;
		}
	}
	~upload_test_frame() { bfree(frame.data[0]); }
	// The destructor frees the planes, so a copy would free the same memory a second time.
	upload_test_frame(const upload_test_frame &) = delete;
	upload_test_frame &operator=(const upload_test_frame &) = delete;

	vuk_source_frame frame = {};
};

class async_upload_test : public async_source_test {
      protected:
	// Through the second record form, whose explicit range holds for RGB formats too.
	void deliver(const frame_shape &shape)
	{
		// The planes are freed when this function returns, so the source has to have its own copy
		// of the picture by the end of the output call.
		upload_test_frame frame(shape);
		const vuk_source_frame2 form = vuk_test::as_frame2(frame.frame);
		vuk_source_output_video2(source, &form);
	}

	// Delivered, chosen by a tick and drawn once into a target of that colour space; a null frame
	// first restarts the clock, so the frame is due at once.
	void show(const frame_shape &shape, gs_color_space target_space = GS_CS_SRGB)
	{
		vuk_source_output_video(source, nullptr);
		deliver(shape);
		tick(shape.timestamp);
		render(target_space);
	}

	void render(gs_color_space target_space = GS_CS_SRGB)
	{
		// Draws at the core's present video time instead of a new one. A second render without a
		// tick in between falls in the same interval, which the upload counts rely on.
		render_at(vuk->video.state.video_time.load(), target_space);
	}

	// A frame kept by the caller shown again a second later, due at once as in show().
	void show_again(upload_test_frame &frame)
	{
		// Moves the clock on by one second and stamps the frame with it, so the first call shows
		// at two seconds. The caller keeps the frame and may change its bytes between calls; the
		// planes stay at the same address.
		frame.frame.timestamp = last_shown += second;
		const vuk_source_frame2 form = vuk_test::as_frame2(frame.frame);
		vuk_source_output_video(source, nullptr);
		vuk_source_output_video2(source, &form);
		tick(frame.frame.timestamp);
		render();
	}
	// Only show_again() moves this clock. show() takes its time from the shape, so a test that
	// used both would have to keep the two times in order itself.
	uint64_t last_shown = second;

	// The recorded object behind one plane's texture, with the size and format it was created
	// with. The result is null for a plane the present format does not use, which the layout test
	// uses to skip it.
	const recording::FakeObject *channel(int index) { return rec().find(texture().current.textures[index]); }

	// The pixel shader loaded at the n-th draw of the last render.
	std::string shader_at_draw(size_t n = 0) const
	{
		// Replays the recorded calls in order and remembers the latest shader loaded. "none" means
		// the draw came before any load and "no draw" that there were fewer draws than asked for;
		// neither can equal a real label by accident.
		std::string loaded = "none";
		for (const recording::Call &call : module.recorder->calls) {
			if (call.name == "device_load_pixelshader")
				loaded = call.args.substr(call.args.rfind(", ") + 2);
			// The count goes down only on draws, because the name is tested first. With n = 1 the
			// first draw lowers it to 0 and the second one returns.
			if (call.name == "device_draw" && n-- == 0)
				return loaded;
		}
		return "no draw";
	}

	// Whether framebuffer sRGB was on at the n-th draw.
	bool framebuffer_srgb_at_draw(size_t n = 0) const
	{
		// Starts as off, so a draw before any switch counts as off. A missing n-th draw gives
		// false as well, so a test that expects false needs its own check that the draw took
		// place.
		bool enabled = false;
		for (const recording::Call &call : module.recorder->calls) {
			if (call.name == "device_enable_framebuffer_srgb")
				enabled = call.args.ends_with("true");
			if (call.name == "device_draw" && n-- == 0)
				return enabled;
		}
		return false;
	}

	// Gives the label of the pixel shader in the technique's first pass, in the form the recorder
	// writes it, to be compared with shader_at_draw(). An unknown technique gives a text that
	// shader_at_draw() does not use for its own failures, so a misspelt name fails the test.
	std::string shader_of(gs_effect *effect, const char *technique) const
	{
		gs_technique *found = effect ? gs_effect_get_technique(effect, technique) : nullptr;
		return found ? module.recorder->label(found->passes.array[0].pixelshader) : "<no technique>";
	}

	static gs_effect *conversion() { return vuk_core_effect(BASE_EFFECT_FORMAT_CONVERSION); }
	static gs_effect *default_effect() { return vuk_core_effect(BASE_EFFECT_DEFAULT); }
};

// Size in texels, which need not be the picture's size: packed formats put several pixels into one
// texel or spread one pixel over several.
struct channel_texture {
	uint32_t width;
	uint32_t height;
	gs_color_format format;
};

struct layout_case {
	const char *name;
	frame_shape frame;
	std::vector<channel_texture> channels;
	gs_color_format target; // GS_UNKNOWN: no conversion target
};

TEST_F(async_upload_test, MakesTheChannelTexturesOfEachKind)
{
	// Halved chroma sizes round up: 1921x1081 gives 961x541, and I422 halves only the width, 15 to
	// 8. A YUY2 texel holds two pixels, so 15 pixels need 8 texels. BGR3 spreads a pixel over
	// three one-byte texels, 100 to 300. v210 packs six pixels into four texels and rounds up to
	// whole groups: 1920 is 320 groups or 1280 texels, while 1922 needs 321 groups or 1284.
	const layout_case cases[] = {
		{"I420 odd size",
		 {VIDEO_FORMAT_I420, 1921, 1081},
		 {{1921, 1081, GS_R8}, {961, 541, GS_R8}, {961, 541, GS_R8}},
		 GS_BGRX},
		{"NV12", {VIDEO_FORMAT_NV12, 16, 8}, {{16, 8, GS_R8}, {8, 4, GS_R8G8}}, GS_BGRX},
		{"I422", {VIDEO_FORMAT_I422, 15, 8}, {{15, 8, GS_R8}, {8, 8, GS_R8}, {8, 8, GS_R8}}, GS_BGRX},
		{"I40A",
		 {VIDEO_FORMAT_I40A, 16, 8},
		 {{16, 8, GS_R8}, {8, 4, GS_R8}, {8, 4, GS_R8}, {16, 8, GS_R8}},
		 GS_BGRA},
		{"YUY2", {VIDEO_FORMAT_YUY2, 15, 8}, {{8, 8, GS_BGRA}}, GS_BGRX},
		{"P010", {VIDEO_FORMAT_P010, 16, 8}, {{16, 8, GS_R16}, {8, 4, GS_RG16}}, GS_RGBA16F},
		{"I412", {VIDEO_FORMAT_I412, 16, 8}, {{16, 8, GS_R16}, {16, 8, GS_R16}, {16, 8, GS_R16}}, GS_RGBA16F},
		{"v210 1920", {VIDEO_FORMAT_V210, 1920, 4}, {{1280, 4, GS_R10G10B10A2}}, GS_RGBA16F},
		{"v210 1922", {VIDEO_FORMAT_V210, 1922, 4}, {{1284, 4, GS_R10G10B10A2}}, GS_RGBA16F},
		{"BGR3", {VIDEO_FORMAT_BGR3, 100, 4}, {{300, 4, GS_R8}}, GS_BGRX},
		{"R10l", {VIDEO_FORMAT_R10L, 16, 8}, {{16, 8, GS_BGRA_UNORM}}, GS_RGBA16F},
		{"Y800", {VIDEO_FORMAT_Y800, 16, 8, true}, {{16, 8, GS_R8}}, GS_BGRX},
		{"full-range BGRA", {VIDEO_FORMAT_BGRA, 16, 8, true}, {{16, 8, GS_BGRA}}, GS_UNKNOWN},
		{"limited BGRA", {VIDEO_FORMAT_BGRA, 16, 8, false}, {{16, 8, GS_BGRA}}, GS_BGRA},
		{"I420 PQ",
		 {VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ},
		 {{16, 8, GS_R8}, {8, 4, GS_R8}, {8, 4, GS_R8}},
		 GS_RGBA16F},
	};
	uint64_t timestamp = second;
	for (const layout_case &c : cases) {
		frame_shape shape = c.frame;
		// Each case comes a thirtieth of a second after the one before. All run on the same
		// source, so every case also tests the change from the previous layout.
		shape.timestamp = timestamp += second / 30;
		show(shape);
		std::vector<channel_texture> made;
		// Looks at every plane and not just the expected ones. A fourth texture left over from
		// I40A would be counted in the YUY2 case that follows it and fail there.
		for (int i = 0; i < MAX_AV_PLANES; i++)
			if (const recording::FakeObject *object = channel(i))
				made.push_back({object->width, object->height, object->format});
		// Has to stop the test on a mismatch, since the loop below indexes the expected channels
		// by the number found.
		ASSERT_EQ(made.size(), c.channels.size()) << c.name;
		for (size_t i = 0; i < made.size(); i++) {
			EXPECT_EQ(made[i].width, c.channels[i].width) << c.name << " channel " << i;
			EXPECT_EQ(made[i].height, c.channels[i].height) << c.name << " channel " << i;
			EXPECT_EQ(made[i].format, c.channels[i].format) << c.name << " channel " << i;
		}
		gs_texrender *target = texture().current.target;
		// A missing target is turned into GS_UNKNOWN, the table's mark for a frame drawn without
		// conversion.
		EXPECT_EQ(target ? gs_texrender_get_format(target) : GS_UNKNOWN, c.target) << c.name;
	}
}

// The two frames differ only in range and time, so the range alone decides between the direct path
// and the conversion.
TEST_F(async_upload_test, UploadsAFullRangeRGBFrameDirectlyAndALimitedOneThroughRGBLimited)
{
	show({VIDEO_FORMAT_BGRA, 16, 8, true, VIDEO_TRC_DEFAULT, second});
	EXPECT_FALSE(texture().gpu_conversion);
	EXPECT_EQ(rec().count("gs_texture_map"), 1u);
	// The draw is the default effect's, not a conversion pass.
	EXPECT_EQ(rec().count("device_draw"), 1u);
	EXPECT_EQ(shader_at_draw(), shader_of(default_effect(), "Draw"));

	show({VIDEO_FORMAT_BGRA, 16, 8, false, VIDEO_TRC_DEFAULT, 2 * second});
	EXPECT_TRUE(texture().gpu_conversion);
	// Draw 0 converts into the target and draw 1 puts the target on screen. Other tests here rely
	// on the same order when they read draw 0 for the conversion and the last draw for the
	// picture.
	ASSERT_EQ(rec().count("device_draw"), 2u);
	EXPECT_EQ(shader_at_draw(0), shader_of(conversion(), "RGB_Limited"));
	EXPECT_EQ(shader_at_draw(1), shader_of(default_effect(), "Draw"));
}

struct technique_case {
	const char *name;
	frame_shape frame;
	const char *technique;
	// The state expected while the conversion draws, not while the finished picture is drawn.
	bool framebuffer_srgb;
};

TEST_F(async_upload_test, ConvertsEachFormatWithItsTechniqueAndFramebufferSrgbForTheHighDepthPlanes)
{
	// The transfer curve selects a variant for I420, NV12, I010, v210 and R10l, but UYVY with PQ
	// keeps its plain technique. The range is part of the name for Y800, BGR3 and R10l.
	// Framebuffer sRGB is expected for P010, I010, I210 and YA2L; v210 and R10l go without it
	// although their targets are 16-bit float too. The v210 frames are 12 wide, two whole groups
	// of six pixels.
	const technique_case cases[] = {
		{"I420", {VIDEO_FORMAT_I420}, "I420_Reverse", false},
		{"I420 PQ", {VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ}, "I420_PQ_Reverse", false},
		{"NV12 HLG", {VIDEO_FORMAT_NV12, 16, 8, false, VIDEO_TRC_HLG}, "NV12_HLG_Reverse", false},
		{"UYVY PQ", {VIDEO_FORMAT_UYVY, 16, 8, false, VIDEO_TRC_PQ}, "UYVY_Reverse", false},
		{"Y800 full", {VIDEO_FORMAT_Y800, 16, 8, true}, "Y800_Full", false},
		{"Y800 limited", {VIDEO_FORMAT_Y800, 16, 8, false}, "Y800_Limited", false},
		{"BGR3 limited", {VIDEO_FORMAT_BGR3, 16, 8, false}, "BGR3_Limited", false},
		{"P010", {VIDEO_FORMAT_P010}, "P010_SRGB_Reverse", true},
		{"I010 PQ", {VIDEO_FORMAT_I010, 16, 8, false, VIDEO_TRC_PQ}, "I010_PQ_2020_709_Reverse", true},
		{"I210", {VIDEO_FORMAT_I210}, "I210_Reverse", true},
		{"YA2L", {VIDEO_FORMAT_YA2L}, "YA2L_Reverse", true},
		{"v210", {VIDEO_FORMAT_V210, 12, 8}, "V210_SRGB_Reverse", false},
		{"v210 HLG", {VIDEO_FORMAT_V210, 12, 8, false, VIDEO_TRC_HLG}, "V210_HLG_2020_709_Reverse", false},
		{"R10l full", {VIDEO_FORMAT_R10L, 16, 8, true}, "R10L_SRGB_Full_Reverse", false},
		{"R10l limited PQ",
		 {VIDEO_FORMAT_R10L, 16, 8, false, VIDEO_TRC_PQ},
		 "R10L_PQ_2020_709_Limited_Reverse",
		 false},
	};
	uint64_t timestamp = second;
	for (const technique_case &c : cases) {
		frame_shape shape = c.frame;
		shape.timestamp = timestamp += second / 30;
		show(shape);
		// Without this check a case expecting framebuffer sRGB to be off would pass with no draw
		// at all.
		ASSERT_GE(rec().count("device_draw"), 1u) << c.name;
		EXPECT_EQ(shader_at_draw(0), shader_of(conversion(), c.technique)) << c.name;
		EXPECT_EQ(framebuffer_srgb_at_draw(0), c.framebuffer_srgb) << c.name;
	}
}

TEST_F(async_upload_test, RebuildsTheTexturesOnlyWhenTheLayoutChanges)
{
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ, second});
	ASSERT_NE(texture().current.target, nullptr);
	EXPECT_EQ(gs_texrender_get_format(texture().current.target), GS_RGBA16F);
	const size_t creates = rec().count("device_texture_create");

	// One map for each of the three I420 planes.
	EXPECT_EQ(rec().count("gs_texture_map"), 3u);
	// Rendering again in the same interval uploads nothing more.
	render();
	// The single draw is the finished target going on screen; the conversion is not repeated.
	EXPECT_EQ(rec().count("device_draw"), 1u);
	EXPECT_EQ(rec().count("gs_texture_map"), 0u);

	// Size and planes stay the same and only the curve changes, yet the target must go from 16-bit
	// float to 8-bit.
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_DEFAULT, second + 33 * ms});
	EXPECT_EQ(gs_texrender_get_format(texture().current.target), GS_BGRX);
	EXPECT_EQ(shader_at_draw(0), shader_of(conversion(), "I420_Reverse"));

	// Keeps the pointer to prove that the texture is reused. The log is emptied next so that no
	// creation from an earlier frame is counted.
	gs_texture *luma = texture().current.textures[0];
	rec().calls.clear();
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_DEFAULT, second + 66 * ms});
	EXPECT_EQ(texture().current.textures[0], luma);
	EXPECT_EQ(rec().count("device_texture_create"), 0u) << creates;
}

TEST_F(async_upload_test, GivesTheConversionItsSizesMatrixRangeAndHdrLevels)
{
	// The first level is SDR white and the second the HDR peak. For HLG the ratio uses 1000 nits,
	// not the 4000 given here: 1000 / 300 is about 3.33. The 4000 reaches the shader only as
	// hdr_lmax.
	vuk_set_video_levels(300.0f, 4000.0f);
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_HLG, second});
	EXPECT_FLOAT_EQ(values.float_at(0, "maximum_over_sdr_white_nits"), 1000.0f / 300.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "hlg_exponent"), 0.2f);
	EXPECT_FLOAT_EQ(values.float_at(0, "hdr_lmax"), 4000.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "width"), 16.0f);
	// Half of the 8 rows, the height of the I420 chroma planes. The next value is half a texel of
	// the 16-pixel width, 0.5 / 16 = 0.03125.
	EXPECT_FLOAT_EQ(values.float_at(0, "height_d2"), 4.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "width_x2_i"), 0.5f / 16.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "color_vec1", 0), 5.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "color_vec2", 3), 12.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "color_range_min", 0), 16.0f / 255.0f);

	vuk_set_video_levels(200.0f, 1000.0f);
	// PQ is scaled from 10000 nits, so the new white level of 200 gives 50. A value kept from the
	// HLG frame would still be 3.33.
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ, 2 * second});
	EXPECT_FLOAT_EQ(values.float_at(0, "maximum_over_sdr_white_nits"), 10000.0f / 200.0f);
}

// The effect is shared: a full-range frame after a limited one is not clamped to its range.
TEST_F(async_upload_test, AFullRangeFrameAfterALimitedOneConvertsOverTheWholeRange)
{
	show({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_DEFAULT, second});
	EXPECT_FLOAT_EQ(values.float_at(0, "color_range_max", 2), 235.0f / 255.0f);
	// Only the flag and the time differ from the frame before, so the whole range expected below
	// can come only from the flag.
	show({VIDEO_FORMAT_I420, 16, 8, true, VIDEO_TRC_DEFAULT, 2 * second});
	EXPECT_FLOAT_EQ(values.float_at(0, "color_range_min", 0), 0.0f);
	EXPECT_FLOAT_EQ(values.float_at(0, "color_range_max", 2), 1.0f);
}

TEST_F(async_upload_test, RecreatesASingleTextureForTheAlphaOfTheFrameTaken)
{
	// Both formats make one texture of 24x10 and differ just in alpha. The range is full, so the
	// frame's own texture is drawn and its format matters.
	show({VIDEO_FORMAT_BGRX, 24, 10, true, VIDEO_TRC_DEFAULT, second});
	ASSERT_EQ(channel(0)->format, GS_BGRX);
	// The same kind keeps the textures, so only the take notices the alpha.
	show({VIDEO_FORMAT_BGRA, 24, 10, true, VIDEO_TRC_DEFAULT, 2 * second});
	ASSERT_NE(channel(0), nullptr);
	EXPECT_EQ(channel(0)->format, GS_BGRA);
	EXPECT_EQ(channel(0)->width, 24u);
	EXPECT_EQ(channel(0)->height, 10u);
	// The way back counts too: an opaque frame must not keep the texture with alpha.
	show({VIDEO_FORMAT_BGRX, 24, 10, true, VIDEO_TRC_DEFAULT, 3 * second});
	EXPECT_EQ(channel(0)->format, GS_BGRX);
}

struct rotation_case {
	int32_t rotation;
	float x;
	float y;
};

TEST_F(async_upload_test, TranslatesARotatedPictureBackIntoPlace)
{
	// The sides differ so that a mix-up of width and height shows. A quarter turn by 90 needs the
	// width, 1920, added in y; one by 270 needs the height, 1080, added in x; a half turn needs
	// both. -90 and 270 are the same turn and must give the same shift.
	const rotation_case cases[] = {{0, 0, 0}, {90, 0, 1920}, {180, 1920, 1080}, {-90, 1080, 0}, {270, 1080, 0}};
	uint64_t timestamp = second;
	for (const rotation_case &c : cases) {
		vuk_source_set_async_rotation(source, c.rotation);
		// Full-range BGRA needs no conversion, so the one draw is the picture's and the recorded
		// matrix belongs to it.
		show({VIDEO_FORMAT_BGRA, 1920, 1080, true, VIDEO_TRC_DEFAULT, timestamp += second});
		ASSERT_EQ(rec().count("device_draw"), 1u) << c.rotation;
		EXPECT_FLOAT_EQ(rec().draw_matrix.t.x, c.x) << c.rotation;
		EXPECT_FLOAT_EQ(rec().draw_matrix.t.y, c.y) << c.rotation;
	}
}

TEST_F(async_upload_test, DrawsNonlinearAlphaWithPremultipliedBlendingUnderLinearSrgb)
{
	// With linear sRGB off the picture takes the plain technique and leaves the blending alone.
	// This is the base for comparison with the second half.
	show({VIDEO_FORMAT_BGRA, 16, 8, true, VIDEO_TRC_DEFAULT, second});
	EXPECT_EQ(shader_at_draw(), shader_of(default_effect(), "Draw"));
	EXPECT_EQ(rec().count("device_blend_function"), 0u);

	// Linear sRGB is state of the graphics context, so it is changed only between entering and
	// leaving it.
	vuk_enter_graphics();
	gs_set_linear_srgb(true);
	vuk_leave_graphics();
	// No new frame is sent. The same picture is drawn again, so the different technique comes from
	// the linear state alone.
	tick(second + 33 * ms);
	render();
	EXPECT_EQ(shader_at_draw(), shader_of(default_effect(), "DrawNonlinearAlpha"));
	const std::string one_inverse_alpha =
		std::to_string(GS_BLEND_ONE) + ", " + std::to_string(GS_BLEND_INVSRCALPHA);
	EXPECT_TRUE(rec().last("device_blend_function").ends_with(one_inverse_alpha))
		<< rec().last("device_blend_function");
	EXPECT_TRUE(framebuffer_srgb_at_draw());
	vuk_enter_graphics();
	gs_set_linear_srgb(false);
	vuk_leave_graphics();
}

TEST_F(async_upload_test, ChoosesTheDrawForThePictureAndTargetSpaces)
{
	struct draw_case {
		const char *name;
		frame_shape frame;
		gs_color_space target;
		const char *technique;
		float multiplier;
	};
	// scRGB counts 80 nits as 1.0, so with SDR white at 300 nits the picture is multiplied by 300
	// / 80 = 3.75. PQ is tone mapped only on its way into sRGB; the extended space takes it as it
	// is.
	const draw_case cases[] = {
		{"sRGB into scRGB",
		 {VIDEO_FORMAT_BGRA, 16, 8, true},
		 GS_CS_709_SCRGB,
		 "DrawNonlinearAlphaMultiply",
		 300.0f / 80},
		{"16-bit into sRGB", {VIDEO_FORMAT_P010}, GS_CS_SRGB, "Draw", 1.0f},
		{"16-bit into scRGB", {VIDEO_FORMAT_P010}, GS_CS_709_SCRGB, "DrawMultiply", 300.0f / 80},
		{"PQ into sRGB", {VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ}, GS_CS_SRGB, "DrawTonemap", 1.0f},
		{"PQ into extended", {VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_PQ}, GS_CS_709_EXTENDED, "Draw", 1.0f},
	};
	uint64_t timestamp = second;
	for (const draw_case &c : cases) {
		frame_shape shape = c.frame;
		shape.timestamp = timestamp += second;
		show(shape, c.target);
		// The picture's draw is the last one: index 0 for BGRA, which is not converted, and index
		// 1 for the others, whose conversion comes first.
		const size_t last_draw = rec().count("device_draw") - 1;
		EXPECT_EQ(shader_at_draw(last_draw), shader_of(default_effect(), c.technique)) << c.name;
		EXPECT_FLOAT_EQ(values.float_at(last_draw, "multiplier"), c.multiplier) << c.name;
	}
}

TEST_F(async_upload_test, AnInactiveSourceDrawsNothingThoughItsTexturesRemain)
{
	show({VIDEO_FORMAT_NV12, 16, 8, false, VIDEO_TRC_DEFAULT, second});
	ASSERT_EQ(rec().count("device_draw"), 2u);
	vuk_source_output_video(source, nullptr);
	tick(2 * second);
	render();
	// The textures are still there, so the missing draw below is due to the source being inactive
	// and not to a lack of anything to draw.
	EXPECT_NE(texture().current.textures[0], nullptr);
	EXPECT_EQ(rec().count("device_draw"), 0u);
}

TEST_F(async_upload_test, SetAndPreloadedFramesAreUploadedAtOnce)
{
	upload_test_frame frame({VIDEO_FORMAT_I420, 16, 8, false, VIDEO_TRC_DEFAULT, second});
	rec().calls.clear();
	// No tick or render follows. The one draw counted is the conversion, made inside the call
	// itself.
	vuk_source_set_video_frame(source, &frame.frame);
	EXPECT_EQ(rec().count("device_draw"), 1u);
	EXPECT_NE(texture().current.target, nullptr);

	// New content: the same picture again would need no conversion.
	frame.frame.data[0][0] ^= 0xff;
	rec().calls.clear();
	vuk_source_preload_video(source, &frame.frame);
	EXPECT_EQ(rec().count("device_draw"), 0u);
	// The log is not emptied after the preload, so the count shows that the conversion waited for
	// this call.
	vuk_source_show_preloaded_video(source);
	EXPECT_EQ(rec().count("device_draw"), 1u);
}

struct opaque_draw_case {
	const char *name;
	frame_shape frame;
	gs_color_space target;
	const char *technique;
};

// Without alpha the nonlinear-alpha curves change nothing, so opaque pictures skip them; the
// premultiplied blending they come with stays, so the picture blends as before.
TEST_F(async_upload_test, DrawsOpaquePicturesWithoutTheNonlinearAlphaCurvesButWithItsBlending)
{
	// NV12, I420 and BGRX have no alpha, while BGRA and I40A do. Dropping the curves must not drop
	// the brightness scale: I420 into scRGB still needs the multiplying technique.
	const opaque_draw_case cases[] = {
		{"NV12", {VIDEO_FORMAT_NV12, 16, 8}, GS_CS_SRGB, "Draw"},
		{"I420 into scRGB", {VIDEO_FORMAT_I420, 16, 8}, GS_CS_709_SCRGB, "DrawMultiply"},
		{"BGRX", {VIDEO_FORMAT_BGRX, 16, 8, true}, GS_CS_SRGB, "Draw"},
		{"BGRA", {VIDEO_FORMAT_BGRA, 16, 8, true}, GS_CS_SRGB, "DrawNonlinearAlpha"},
		{"I40A", {VIDEO_FORMAT_I40A, 16, 8}, GS_CS_SRGB, "DrawNonlinearAlpha"},
	};
	// Source factor one and destination factor one minus source alpha, the pair for premultiplied
	// colour.
	const std::string one_inverse_alpha =
		std::to_string(GS_BLEND_ONE) + ", " + std::to_string(GS_BLEND_INVSRCALPHA);
	vuk_enter_graphics();
	gs_set_linear_srgb(true);
	vuk_leave_graphics();
	uint64_t timestamp = second;
	for (const opaque_draw_case &c : cases) {
		frame_shape shape = c.frame;
		shape.timestamp = timestamp += second;
		show(shape, c.target);
		const size_t last_draw = rec().count("device_draw") - 1;
		EXPECT_EQ(shader_at_draw(last_draw), shader_of(default_effect(), c.technique)) << c.name;
		EXPECT_TRUE(rec().last("device_blend_function").ends_with(one_inverse_alpha)) << c.name;
	}
	vuk_enter_graphics();
	gs_set_linear_srgb(false);
	vuk_leave_graphics();
}

// An NV12 frame whose planes hold one value each, set apart by the changes below.
void fill_nv12(upload_test_frame &frame, uint8_t value)
{
	// Fills whole lines, padding included, so that two frames given the same value agree in every
	// byte of both planes. The chroma plane has half as many rows as the luma plane.
	std::memset(frame.frame.data[0], value, size_t(frame.frame.linesize[0]) * frame.frame.height);
	std::memset(frame.frame.data[1], value, size_t(frame.frame.linesize[1]) * frame.frame.height / 2);
}

struct repeat_case {
	const char *name;
	// Runs between two showings of the same frame. It is a plain function pointer, so a change can
	// act only on the frame passed in or on the core's own settings.
	void (*change)(upload_test_frame &);
	bool converts;
};

// A still picture sent again (a test pattern, a paused clip) keeps the converted target; any
// change of the bytes or of what the conversion reads draws it again.
TEST_F(async_upload_test, ConvertsARepeatedFrameOnceAndAnyChangedOneAgain)
{
	// The first and last bytes are the ends of the compared memory, and flipping one bit is the
	// smallest change there is. The white level is not part of the frame at all, but the
	// conversion reads it, so it has to count.
	const repeat_case cases[] = {
		{"the same frame", [](upload_test_frame &) {}, false},
		{"the first luma byte", [](upload_test_frame &f) { f.frame.data[0][0] ^= 1; }, true},
		{"the last chroma byte",
		 [](upload_test_frame &f) { f.frame.data[1][f.frame.linesize[1] * f.frame.height / 2 - 1] ^= 1; },
		 true},
		{"a matrix entry", [](upload_test_frame &f) { f.frame.color_matrix[5] += 0.5f; }, true},
		{"the range", [](upload_test_frame &f) { f.frame.color_range_max[1] = 240.0f / 255.0f; }, true},
		{"the SDR white level", [](upload_test_frame &) { vuk_set_video_levels(203.0f, 1000.0f); }, true},
	};
	for (const repeat_case &c : cases) {
		// Undoes the last case's change of level, and does so before the first showing, so that
		// the level is not a second difference within a case.
		vuk_set_video_levels(300.0f, 1000.0f);
		upload_test_frame frame({VIDEO_FORMAT_NV12, 16, 8});
		fill_nv12(frame, 0x50);
		show_again(frame);
		ASSERT_EQ(rec().count("device_draw"), 2u) << c.name << ": the first frame converts";

		c.change(frame);
		show_again(frame);
		// A converted frame maps the two NV12 planes and draws twice. A repeated one maps nothing
		// and draws only the kept target.
		EXPECT_EQ(rec().count("device_draw"), c.converts ? 2u : 1u) << c.name;
		EXPECT_EQ(rec().count("gs_texture_map"), c.converts ? 2u : 0u) << c.name;
		EXPECT_EQ(shader_at_draw(rec().count("device_draw") - 1), shader_of(default_effect(), "Draw"))
			<< c.name;
		// A different picture in between: the next case starts from a converted first frame.
		fill_nv12(frame, 0x60);
		// Without it the next case would begin with the same 0x50 picture that the unchanged case
		// leaves behind; that would count as a repeat and fail the check for two draws.
		show_again(frame);
		ASSERT_EQ(rec().count("device_draw"), 2u) << c.name;
	}
	vuk_set_video_levels(300.0f, 1000.0f);
}

// A moving picture keeps only some rows of its planes to compare; whatever it kept, a frame is
// taken as shown already only when it equals the one before byte for byte.
TEST_F(async_upload_test, TellsAStillPictureFromAMovingOneWhereverItChanges)
{
	// 64 rows of luma: not every row is one the comparison samples.
	upload_test_frame frame({VIDEO_FORMAT_NV12, 16, 64});
	// Each call sends the frame once more, a second later, so asking is itself a step of the test
	// and the order of the calls matters. An upload is taken as the sign of a conversion.
	const auto converts = [&] {
		show_again(frame);
		return rec().count("gs_texture_map") > 0;
	};
	// Goes up with each moving frame and is not reset, so the second run of four uses values the
	// first has not used.
	uint8_t value = 0x10;
	for (int moving = 0; moving < 4; moving++) {
		fill_nv12(frame, value++);
		EXPECT_TRUE(converts()) << "moving frame " << moving;
	}
	// Row 1 of the luma plane and the chroma plane's second row, each alone.
	uint8_t *const rows_alone[] = {frame.frame.data[0] + frame.frame.linesize[0],
				       frame.frame.data[1] + frame.frame.linesize[1]};
	// The changes add up: the second pass still has the luma change of the first, so only the
	// chroma row differs from the frame shown just before.
	for (uint8_t *row : rows_alone) {
		row[3] ^= 1;
		EXPECT_TRUE(converts()) << "a byte of one row changed after moving frames";
	}
	// Here the very first repeat is recognised, unlike after the moving frames further down,
	// because the frame before it had changed in a single row.
	EXPECT_FALSE(converts()) << "the same frame again";
	EXPECT_FALSE(converts()) << "and again";
	rows_alone[0][3] ^= 1;
	EXPECT_TRUE(converts()) << "a byte changed in a still picture";
	EXPECT_FALSE(converts());

	// Stopped after moving: converted once more, then no longer.
	for (int moving = 0; moving < 4; moving++) {
		fill_nv12(frame, value++);
		EXPECT_TRUE(converts()) << "moving again, frame " << moving;
	}
	// After frames that change everywhere only some rows were kept, too few to prove that the
	// whole picture is equal, so it is converted again. The next repeat can be compared in full.
	EXPECT_TRUE(converts()) << "the first repeat after moving frames";
	EXPECT_FALSE(converts()) << "the second repeat";
}

} // namespace
