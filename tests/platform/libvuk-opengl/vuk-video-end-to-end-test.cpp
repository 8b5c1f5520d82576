// The picture from end to end on the OpenGL back-end, headless: a solid-colour source on channel 0,
// alone or in a scene, rendered, scaled, converted on the GPU and read back by a raw consumer.
#include "opengl-test-support.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/video-info.hpp"

#include "libvuk/vuk.h"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"
#include "support/wait-until.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace {

std::atomic<uint32_t> solid_color{0xffffffff};

void draw_solid(const vec4 &color)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 1920, 1080);
}

float solid_channel(int shift)
{
	return static_cast<float>((solid_color.load() >> shift) & 0xff) / 255.0f;
}

// The colour as stored, sRGB encoded.
void render_solid(void *, gs_effect *)
{
	vec4 color;
	vec4_set(&color, solid_channel(0), solid_channel(8), solid_channel(16), solid_channel(24));
	draw_solid(color);
}

float srgb_to_linear(float c)
{
	return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// As an sRGB-aware source draws: in linear light when the caller asks for it, with framebuffer
// sRGB on so that a target of encoded values gets them encoded again.
void render_linear_solid(void *, gs_effect *)
{
	const bool linear = gs_get_linear_srgb();
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);
	float rgb[3] = {solid_channel(0), solid_channel(8), solid_channel(16)};
	for (float &c : rgb)
		c = linear ? srgb_to_linear(c) : c;
	vec4 color;
	vec4_set(&color, rgb[0], rgb[1], rgb[2], solid_channel(24));
	draw_solid(color);
	gs_enable_framebuffer_srgb(previous);
}

vuk_source_info solid_source_type()
{
	vuk_source_info info = {};
	info.id = "end_to_end_solid";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Solid"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 1920; };
	info.get_height = [](void *) -> uint32_t { return 1080; };
	info.video_render = render_solid;
	return info;
}

// The first pixel's codes of the frames the consumer receives.
struct sampled_codes {
	std::mutex mutex;
	std::condition_variable changed;
	int y = -1, u = -1, v = -1;
	uint64_t frames = 0;
};

void note_codes(void *param, int y, int u, int v)
{
	sampled_codes *codes = static_cast<sampled_codes *>(param);
	std::lock_guard lock(codes->mutex);
	codes->y = y;
	codes->u = u;
	codes->v = v;
	codes->frames++;
	codes->changed.notify_all();
}

void sample_nv12(void *param, video_data *frame)
{
	note_codes(param, frame->data[0][0], frame->data[1][0], frame->data[1][1]);
}

void sample_i420(void *param, video_data *frame)
{
	note_codes(param, frame->data[0][0], frame->data[1][0], frame->data[2][0]);
}

uint16_t word_at(const uint8_t *plane, size_t index)
{
	return static_cast<uint16_t>(plane[index * 2] | (plane[index * 2 + 1] << 8));
}

// Ten-bit codes: I010 keeps them in the low bits of each word, P010 in the high bits.
void sample_i010(void *param, video_data *frame)
{
	note_codes(param, word_at(frame->data[0], 0), word_at(frame->data[1], 0), word_at(frame->data[2], 0));
}

void sample_p010(void *param, video_data *frame)
{
	note_codes(param, word_at(frame->data[0], 0) >> 6, word_at(frame->data[1], 0) >> 6,
		   word_at(frame->data[1], 1) >> 6);
}

// Packed RGB: the first pixel's bytes in memory order, as y (first), u (second), v (third).
void sample_packed(void *param, video_data *frame)
{
	note_codes(param, frame->data[0][0], frame->data[0][1], frame->data[0][2]);
}

struct color_case {
	uint32_t rgba;
	int y, u, v;
};

struct format_case {
	video_format format;
	void (*sample)(void *, video_data *);
};

class video_end_to_end : public ::testing::Test {
      protected:
	void SetUp() override
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		vuk_source_info info = solid_source_type();
		vuk_register_source(&info);
		source = vuk_source_create("end_to_end_solid", "Solid", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
	}

	void TearDown() override
	{
		vuk_set_output_source(0, nullptr);
		vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
	}

	int reset(video_format format, video_colorspace colorspace = VIDEO_CS_709)
	{
		module = opengl_test::module_path();
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info(module.c_str(), format);
		ovi.colorspace = colorspace;
		return vuk_reset_video(&ovi);
	}

	// Waits for a frame that shows the expected luma, then reports the codes of the last one.
	static bool wait_for_luma(sampled_codes &codes, int y)
	{
		std::unique_lock lock(codes.mutex);
		return codes.changed.wait_for(lock, vuk_test::wait_deadline,
					      [&] { return codes.frames > 0 && std::abs(codes.y - y) <= 1; });
	}

	// Every colour of the table through one output format, read back by its sampler; the
	// first code tells a frame of the current colour.
	void expect_codes(const format_case &format, const color_case *colors, size_t count)
	{
		const char *name = get_video_format_name(format.format);
		solid_color = colors[0].rgba;
		ASSERT_EQ(reset(format.format), 0) << name;
		sampled_codes codes;
		ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, format.sample, &codes));
		for (size_t i = 0; i < count; i++) {
			const color_case &color = colors[i];
			solid_color = color.rgba;
			EXPECT_TRUE(wait_for_luma(codes, color.y)) << name << " colour " << std::hex << color.rgba;
			std::lock_guard lock(codes.mutex);
			EXPECT_NEAR(codes.y, color.y, 1) << name << " " << std::hex << color.rgba;
			EXPECT_NEAR(codes.u, color.u, 1) << name << " " << std::hex << color.rgba;
			EXPECT_NEAR(codes.v, color.v, 1) << name << " " << std::hex << color.rgba;
		}
		ASSERT_TRUE(vuk_remove_raw_video_callback(format.sample, &codes));
	}

	vuk_source *source = nullptr;
	std::string module;
};

TEST_F(video_end_to_end, SolidColoursArriveAsRec709PartialCodes)
{
	const format_case formats[] = {{VIDEO_FORMAT_NV12, sample_nv12}, {VIDEO_FORMAT_I420, sample_i420}};
	const color_case colors[] = {
		{0xffffffff, 235, 128, 128},
		{0xff000000, 16, 128, 128},
		{0xff0000ff, 63, 102, 240},
		{0xff808080, 126, 128, 128},
	};
	for (const format_case &format : formats) {
		solid_color = colors[0].rgba;
		ASSERT_EQ(reset(format.format), 0) << get_video_format_name(format.format);
		sampled_codes codes;
		ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, format.sample, &codes));
		for (const color_case &color : colors) {
			solid_color = color.rgba;
			ASSERT_TRUE(wait_for_luma(codes, color.y))
				<< get_video_format_name(format.format) << " colour " << std::hex << color.rgba;
			std::lock_guard lock(codes.mutex);
			EXPECT_NEAR(codes.u, color.u, 1)
				<< get_video_format_name(format.format) << " " << std::hex << color.rgba;
			EXPECT_NEAR(codes.v, color.v, 1)
				<< get_video_format_name(format.format) << " " << std::hex << color.rgba;
		}
		ASSERT_TRUE(vuk_remove_raw_video_callback(format.sample, &codes));
	}
}

TEST_F(video_end_to_end, TenBitFramesCarryTheSameColoursInTenBitCodes)
{
	const color_case colors[] = {
		{0xffffffff, 940, 512, 512},
		{0xff000000, 64, 512, 512},
		{0xff0000ff, 250, 409, 960},
	};
	for (const format_case &format :
	     {format_case{VIDEO_FORMAT_I010, sample_i010}, format_case{VIDEO_FORMAT_P010, sample_p010}})
		expect_codes(format, colors, std::size(colors));
}

TEST_F(video_end_to_end, PackedRgbFramesHoldTheirBytesInTheFormatsOrder)
{
	// Codes are the first three bytes of the first pixel; the first differs across the table.
	const color_case rgba[] = {
		{0xff0000ff, 255, 0, 0},
		{0xffff0000, 0, 0, 255},
		{0xff804020, 32, 64, 128},
	};
	const color_case bgra[] = {
		{0xff0000ff, 0, 0, 255},
		{0xffff0000, 255, 0, 0},
		{0xff804020, 128, 64, 32},
	};
	expect_codes({VIDEO_FORMAT_RGBA, sample_packed}, rgba, std::size(rgba));
	expect_codes({VIDEO_FORMAT_BGRA, sample_packed}, bgra, std::size(bgra));
}

// A picture that stays the same may keep the planes converted from it, but not across a change of
// the levels the conversion uses: PQ white follows the SDR white level at once.
TEST_F(video_end_to_end, AStillPictureFollowsAChangeOfTheSdrWhiteLevel)
{
	solid_color = 0xffffffff;
	vuk_set_video_levels(100.0f, 1000.0f);
	ASSERT_EQ(reset(VIDEO_FORMAT_P010, VIDEO_CS_2100_PQ), 0);
	sampled_codes codes;
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, sample_p010, &codes));
	int still_y = -1;
	{
		std::unique_lock lock(codes.mutex);
		ASSERT_TRUE(codes.changed.wait_for(lock, vuk_test::wait_deadline, [&] { return codes.frames >= 10; }));
		still_y = codes.y;
	}
	vuk_set_video_levels(300.0f, 1000.0f);
	{
		std::unique_lock lock(codes.mutex);
		EXPECT_TRUE(
			codes.changed.wait_for(lock, vuk_test::wait_deadline, [&] { return codes.y > still_y + 40; }))
			<< "white stayed at " << still_y;
	}
	ASSERT_TRUE(vuk_remove_raw_video_callback(sample_p010, &codes));
	vuk_set_video_levels(300.0f, 1000.0f);
}

// Ten-bit mixes hold linear light: mid grey keeps its codes at every depth when an sRGB-aware
// source draws it in a scene, which asks its items for linear light. (A plain source drawn straight
// into a ten-bit mix writes its encoded values there and comes out brighter.) The scene and its item
// are made before any video is set up and still draw once it is.
TEST_F(video_end_to_end, MidGreyOfAnSrgbAwareSourceInASceneKeepsItsCodesAtEveryDepth)
{
	vuk_source_info aware = solid_source_type();
	aware.id = "end_to_end_linear_solid";
	aware.output_flags |= VUK_SOURCE_SRGB;
	aware.video_render = render_linear_solid;
	vuk_register_source(&aware);
	vuk_source *drawn = vuk_source_create(aware.id, "Aware", nullptr, nullptr);
	vuk_scene *scene = vuk_scene_create("Holder");
	ASSERT_NE(vuk_scene_add(scene, drawn), nullptr);
	vuk_set_output_source(0, vuk_scene_get_source(scene));

	const color_case eight_bit[] = {{0xffffffff, 235, 128, 128}, {0xff808080, 126, 128, 128}};
	const color_case ten_bit[] = {{0xffffffff, 940, 512, 512}, {0xff808080, 504, 512, 512}};
	expect_codes({VIDEO_FORMAT_NV12, sample_nv12}, eight_bit, std::size(eight_bit));
	expect_codes({VIDEO_FORMAT_I010, sample_i010}, ten_bit, std::size(ten_bit));
	expect_codes({VIDEO_FORMAT_P010, sample_p010}, ten_bit, std::size(ten_bit));

	vuk_set_output_source(0, nullptr);
	vuk_scene_release(scene);
	vuk_source_release(drawn);
}

} // namespace
