// The main view's picture kept between frames while nothing in it changes, on the OpenGL back-end
// (headless): after any one change the kept picture equals a fresh render, and what the core
// cannot vouch for is drawn every frame.
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "platform/libvuk-opengl/opengl-test-support.hpp"
#include "support/video-info.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk.h"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"
#include "libvuk/media-io/media-formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t canvas_width = 640, canvas_height = 360;

void draw_solid(uint32_t rgba, uint32_t width, uint32_t height)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	vec4 color;
	vec4_set(&color, float(rgba & 0xff) / 255.0f, float((rgba >> 8) & 0xff) / 255.0f,
		 float((rgba >> 16) & 0xff) / 255.0f, float(rgba >> 24) / 255.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, width, height);
}

// Renders of every still colour, to show that a still picture is not drawn again.
std::atomic<int> still_renders{0};

// "reuse_still_color": a rectangle of its settings' colour and size, declared still.
struct still_color {
	std::atomic<uint32_t> color{0};
	std::atomic<uint32_t> width{0};
	std::atomic<uint32_t> height{0};
};

vuk_source_info still_color_type()
{
	vuk_source_info info = {};
	info.id = "reuse_still_color";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return "Still colour"; };
	info.create = [](vuk_data *settings, vuk_source *) -> void * {
		auto *color = new still_color;
		color->color = uint32_t(vuk_data_get_int(settings, "color"));
		color->width = uint32_t(vuk_data_get_int(settings, "width"));
		color->height = uint32_t(vuk_data_get_int(settings, "height"));
		return color;
	};
	info.update = [](void *data, vuk_data *settings) {
		static_cast<still_color *>(data)->color = uint32_t(vuk_data_get_int(settings, "color"));
	};
	info.destroy = [](void *data) { delete static_cast<still_color *>(data); };
	info.get_width = [](void *data) -> uint32_t { return static_cast<still_color *>(data)->width; };
	info.get_height = [](void *data) -> uint32_t { return static_cast<still_color *>(data)->height; };
	info.video_render = [](void *data, gs_effect *) {
		const auto *color = static_cast<still_color *>(data);
		still_renders++;
		draw_solid(color->color, color->width, color->height);
	};
	return info;
}

// "reuse_changed_picture": declared still, its colour changed from outside with the call that
// says so, as an animated picture advancing a frame does.
std::atomic<uint32_t> outside_color{0xff00ffff};

vuk_source_info changed_picture_type()
{
	vuk_source_info info = still_color_type();
	info.id = "reuse_changed_picture";
	info.update = nullptr;
	info.video_render = [](void *data, gs_effect *) {
		const auto *color = static_cast<still_color *>(data);
		draw_solid(outside_color, color->width, color->height);
	};
	return info;
}

// "reuse_counting_color": not declared still; its colour follows its own count of renders.
std::atomic<int> counting_renders{0};

vuk_source_info counting_color_type()
{
	vuk_source_info info = still_color_type();
	info.id = "reuse_counting_color";
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.video_render = [](void *data, gs_effect *) {
		const auto *color = static_cast<still_color *>(data);
		const uint32_t count = uint32_t(++counting_renders);
		draw_solid(0xff000000 | ((count * 37) & 0xff), color->width, color->height);
	};
	return info;
}

// "reuse_tint_filter": covers its parent with a colour the test changes without telling anyone.
std::atomic<uint32_t> filter_color{0xff0000ff};

vuk_source_info tint_filter_type()
{
	vuk_source_info info = {};
	info.id = "reuse_tint_filter";
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Tint"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.video_render = [](void *data, gs_effect *) {
		vuk_source *parent = vuk_filter_get_parent(static_cast<vuk_source *>(data));
		draw_solid(filter_color, vuk_source_get_base_width(parent), vuk_source_get_base_height(parent));
	};
	return info;
}

// "reuse_transition": shows side B alone while it runs, side A directly between runs.
vuk_source_info transition_type()
{
	vuk_source_info info = {};
	info.id = "reuse_transition";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_COMPOSITE | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return "Transition"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	info.video_render = [](void *data, gs_effect *) {
		vuk_transition_video_render(static_cast<vuk_source *>(data), [](void *, gs_texture *, gs_texture *b,
										float, uint32_t cx, uint32_t cy) {
			gs_effect *effect = vuk_get_base_effect(VUK_EFFECT_DEFAULT);
			gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), b);
			while (gs_effect_loop(effect, "Draw"))
				gs_draw_sprite(b, 0, cx, cy);
		});
	};
	return info;
}

vuk_source_info async_type()
{
	vuk_source_info info = {};
	info.id = "reuse_async";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return "Camera"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	return info;
}

// An I420 frame of one colour, as a camera sends it.
class yuv_frame {
      public:
	yuv_frame(uint8_t y, uint8_t u, uint8_t v)
	    : luma(size * size, y), cb(size * size / 4, u), cr(size * size / 4, v)
	{
		frame.data[0] = luma.data();
		frame.data[1] = cb.data();
		frame.data[2] = cr.data();
		frame.linesize[0] = size;
		frame.linesize[1] = frame.linesize[2] = size / 2;
		frame.width = frame.height = size;
		frame.format = VIDEO_FORMAT_I420;
		video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, frame.color_matrix,
					    frame.color_range_min, frame.color_range_max);
	}

	void send(vuk_source *source)
	{
		frame.timestamp = ++sent;
		vuk_source_output_video(source, &frame);
	}

      private:
	static constexpr uint32_t size = 64;
	std::vector<uint8_t> luma, cb, cr;
	vuk_source_frame frame = {};
	uint64_t sent = 0;
};

void count_frame(void *param)
{
	++*static_cast<std::atomic<int> *>(param);
}

void draw_green_corner(void *, uint32_t, uint32_t)
{
	draw_solid(0xff00ff00, 50, 50);
}

void draw_nothing(void *, uint32_t, uint32_t) {}

vuk_video_info canvas_video_info(uint32_t width, uint32_t height)
{
	// The video info keeps the pointer until the core is reset with it.
	static const std::string backend = vuk_test::joined({test_paths::run_dir, "/bin/64bit/libvuk-opengl.so"});
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info(backend.c_str(), VIDEO_FORMAT_NV12);
	ovi.base_width = ovi.output_width = width;
	ovi.base_height = ovi.output_height = height;
	return ovi;
}

// A core whose main view shows a still scene: a background and a square of still colours.
class picture_reuse_test : public ::testing::Test {
      public:
	void SetUp() override
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		for (vuk_source_info info : {still_color_type(), changed_picture_type(), counting_color_type(),
					     tint_filter_type(), transition_type(), async_type()})
			vuk_register_source(&info);
		vuk_video_info ovi = canvas_video_info(canvas_width, canvas_height);
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		vuk_add_main_rendered_callback(count_frame, &frames);

		scene = vuk_scene_create("Scene");
		background_item =
			vuk_scene_add(scene, color_source("Background", 0xff402010, canvas_width, canvas_height));
		square = color_source("Square", 0xff2020e0, 100, 100);
		square_item = place(scene, square, 50, 40);
		vuk_set_output_source(0, vuk_scene_get_source(scene));
	}

	void TearDown() override
	{
		vuk_remove_main_render_callback(draw_green_corner, nullptr);
		vuk_remove_main_render_callback(draw_nothing, nullptr);
		vuk_remove_main_rendered_callback(count_frame, &frames);
		vuk_set_output_source(0, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		vuk_scene_release(other_scene);
		vuk_scene_release(scene);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
	}

	vuk_source *color_source(const char *name, uint32_t color, uint32_t width, uint32_t height,
				 const char *type = "reuse_still_color")
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_int(settings, "color", color);
		vuk_data_set_int(settings, "width", width);
		vuk_data_set_int(settings, "height", height);
		vuk_source *source = own(vuk_source_create(type, name, settings, nullptr));
		vuk_data_release(settings);
		return source;
	}

	vuk_source *own(vuk_source *source)
	{
		sources.push_back(source);
		return source;
	}

	static vuk_sceneitem *place(vuk_scene *target, vuk_source *source, float x, float y)
	{
		vuk_sceneitem *item = vuk_scene_add(target, source);
		const vec2 position = {{{x, y}}};
		vuk_sceneitem_set_pos(item, &position);
		return item;
	}

	void make_other_scene()
	{
		other_scene = vuk_scene_create("Other");
		vuk_scene_add(other_scene, color_source("Other background", 0xff10a040, canvas_width, canvas_height));
	}

	void add_camera()
	{
		camera = own(vuk_source_create("reuse_async", "Camera", nullptr, nullptr));
		vuk_source_set_async_unbuffered(camera, true);
		place(scene, camera, 300, 200);
		first_frame.send(camera);
	}

	// A few composed frames more: a change reaches the plug-in on a tick, then the picture.
	void wait_frames(int count = 3)
	{
		const int seen = frames.load();
		ASSERT_TRUE(vuk_test::wait_until([&] { return frames.load() >= seen + count; }));
	}

	static std::vector<uint8_t> read_main_picture()
	{
		vuk_enter_graphics();
		gs_texture *texture = vuk_get_main_texture();
		std::vector<uint8_t> pixels = texture ? opengl_test::read_back(texture, 4) : std::vector<uint8_t>();
		vuk_leave_graphics();
		return pixels;
	}

	// The picture drawn anew: a main render callback leaves the key unknown.
	std::vector<uint8_t> read_fresh_picture()
	{
		vuk_add_main_render_callback(draw_nothing, nullptr);
		wait_frames();
		std::vector<uint8_t> pixels = read_main_picture();
		vuk_remove_main_render_callback(draw_nothing, nullptr);
		return pixels;
	}

	vuk_scene *scene = nullptr;
	vuk_scene *other_scene = nullptr;
	vuk_sceneitem *background_item = nullptr;
	vuk_source *square = nullptr;
	vuk_sceneitem *square_item = nullptr;
	vuk_source *camera = nullptr;
	vuk_source *transition = nullptr;
	yuv_frame first_frame{180, 60, 200};
	yuv_frame second_frame{90, 200, 70};
	std::vector<vuk_source *> sources;
	std::atomic<int> frames{0};
};

struct change_case {
	const char *name;
	// Adds to the still scene what the change needs, before the picture settles.
	void (*setup)(picture_reuse_test &);
	void (*change)(picture_reuse_test &);
	bool picture_changes;
};

void set_square_color(picture_reuse_test &t)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "color", 0xff20e020);
	vuk_source_update(t.square, settings);
	vuk_data_release(settings);
}

void add_filter(picture_reuse_test &t)
{
	filter_color = 0xff0000ff;
	vuk_source_filter_add(t.square, t.own(vuk_source_create_private("reuse_tint_filter", "Tint", nullptr)));
}

void show_through_transition(picture_reuse_test &t)
{
	t.make_other_scene();
	t.transition = t.own(vuk_source_create_private("reuse_transition", "Transition", nullptr));
	vuk_transition_set_size(t.transition, canvas_width, canvas_height);
	vuk_transition_set(t.transition, vuk_scene_get_source(t.scene));
	vuk_set_output_source(0, t.transition);
}

void add_changing_picture(picture_reuse_test &t)
{
	outside_color = 0xff00ffff;
	t.place(t.scene, t.color_source("Picture", 0, 80, 60, "reuse_changed_picture"), 400, 60);
}

void change_picture_from_outside(picture_reuse_test &t)
{
	outside_color = 0xffff8000;
	vuk_source_picture_changed(vuk_sceneitem_get_source(vuk_scene_find_source(t.scene, "Picture")));
}

const change_case change_cases[] = {
	{"ItemMoved", nullptr,
	 [](picture_reuse_test &t) {
		 const vec2 position = {{{200.0f, 120.0f}}};
		 vuk_sceneitem_set_pos(t.square_item, &position);
	 },
	 true},
	{"ItemScaled", nullptr,
	 [](picture_reuse_test &t) {
		 const vec2 scale = {{{2.0f, 1.5f}}};
		 vuk_sceneitem_set_scale(t.square_item, &scale);
	 },
	 true},
	{"ItemCropped", nullptr,
	 [](picture_reuse_test &t) {
		 const vuk_item_crop crop = {10, 20, 0, 5};
		 vuk_sceneitem_set_crop(t.square_item, &crop);
	 },
	 true},
	{"ItemHidden", nullptr, [](picture_reuse_test &t) { vuk_sceneitem_set_visible(t.square_item, false); }, true},
	{"ItemMovedUnderTheBackground", nullptr,
	 [](picture_reuse_test &t) { vuk_sceneitem_set_order(t.square_item, VUK_ORDER_MOVE_BOTTOM); }, true},
	{"ItemRemoved", nullptr, [](picture_reuse_test &t) { vuk_sceneitem_remove(t.square_item); }, true},
	{"ColourUpdated", nullptr, set_square_color, true},
	{"AsyncSourceFedAnotherFrame", [](picture_reuse_test &t) { t.add_camera(); },
	 [](picture_reuse_test &t) { t.second_frame.send(t.camera); }, true},
	{"AsyncSourceFedTheSameFrameAgain", [](picture_reuse_test &t) { t.add_camera(); },
	 [](picture_reuse_test &t) {
		 for (int i = 0; i < 20; i++) {
			 t.first_frame.send(t.camera);
			 t.wait_frames(1);
		 }
	 },
	 false},
	{"FilterDrawsAnotherColour", add_filter, [](picture_reuse_test &) { filter_color = 0xffffff00; }, true},
	{"TransitionStarted", show_through_transition,
	 [](picture_reuse_test &t) {
		 ASSERT_TRUE(vuk_transition_start(t.transition, VUK_TRANSITION_MODE_AUTO, 600000,
						  vuk_scene_get_source(t.other_scene)));
	 },
	 true},
	{"SceneSwitchedOnTheChannel", [](picture_reuse_test &t) { t.make_other_scene(); },
	 [](picture_reuse_test &t) { vuk_set_output_source(0, vuk_scene_get_source(t.other_scene)); }, true},
	{"CanvasSizeChanged", nullptr,
	 [](picture_reuse_test &) {
		 vuk_video_info ovi = canvas_video_info(480, 270);
		 ASSERT_EQ(vuk_reset_video(&ovi), 0);
	 },
	 true},
	// Drawn before the view: seen where the background is gone.
	{"MainRenderCallbackAdded", [](picture_reuse_test &t) { vuk_sceneitem_remove(t.background_item); },
	 [](picture_reuse_test &) { vuk_add_main_render_callback(draw_green_corner, nullptr); }, true},
	{"PictureChangedFromOutside", add_changing_picture, change_picture_from_outside, true},
};

class picture_reuse_change_test : public picture_reuse_test, public ::testing::WithParamInterface<change_case> {};

TEST_P(picture_reuse_change_test, KeptPictureEqualsAFreshRenderAfterTheChange)
{
	const change_case &c = GetParam();
	if (c.setup)
		c.setup(*this);
	// Settled: the frames since the setup keep their picture.
	wait_frames(4);
	const std::vector<uint8_t> before = read_main_picture();
	ASSERT_FALSE(before.empty());
	c.change(*this);
	wait_frames();
	const std::vector<uint8_t> kept = read_main_picture();
	EXPECT_TRUE(kept == read_fresh_picture()) << "the picture after the change is not a fresh render's";
	EXPECT_EQ(kept != before, c.picture_changes);
	// Frames are taken and released as they come: neither the queue nor the cache grows.
	if (camera) {
		pthread_mutex_lock(&camera->video.frame_mutex);
		EXPECT_LE(camera->video.queue.size(), 1u);
		EXPECT_LE(camera->video.cache.size(), 4u);
		pthread_mutex_unlock(&camera->video.frame_mutex);
	}
}

INSTANTIATE_TEST_SUITE_P(Changes, picture_reuse_change_test, ::testing::ValuesIn(change_cases),
			 [](const ::testing::TestParamInfo<change_case> &info) {
				 return std::string(info.param.name);
			 });

TEST_F(picture_reuse_test, AStillPictureIsNotDrawnAgain)
{
	wait_frames(4);
	const int renders = still_renders.load();
	wait_frames(5);
	EXPECT_EQ(still_renders.load(), renders);
}

TEST_F(picture_reuse_test, APictureTheCoreCannotVouchForIsDrawnEveryFrame)
{
	place(scene, color_source("Counter", 0, 60, 60, "reuse_counting_color"), 500, 250);
	wait_frames(4);
	const int renders = counting_renders.load();
	const int seen = frames.load();
	wait_frames(5);
	EXPECT_GE(counting_renders.load() - renders, frames.load() - seen - 1);
	// The main texture shows the newest count, not a kept picture.
	const std::vector<uint8_t> earlier = read_main_picture();
	wait_frames(1);
	EXPECT_NE(read_main_picture(), earlier);
}

// On the GPU's output stage, a raw frame of a picture whose key changed is converted without
// reading the picture back to compare it with the last one; only a picture the key cannot vouch
// for is compared.
TEST_F(picture_reuse_test, OnlyAPictureOfUnknownKeyIsReadBackForTheStillCheck)
{
	vuk_set_mix_output_stage_on_the_cpu(false);
	vuk_video_info ovi = canvas_video_info(canvas_width, canvas_height);
	ASSERT_EQ(vuk_reset_video(&ovi), 0);
	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	video_mix *mix = vuk_main_mix();
	ASSERT_EQ(mix->cpu_output, nullptr);
	// Settled after the reset: the first pictures' keys are not known yet.
	wait_frames(4);
	auto read_back = [mix] {
		vuk_enter_graphics();
		const bool staged = mix->base_copied[0] || mix->base_copied[1];
		vuk_leave_graphics();
		return staged;
	};
	ASSERT_NE(mix->base_copy_surfaces[0], nullptr) << "the still check runs on a renderer that shades on the CPU";
	add_camera();
	for (int i = 0; i < 6; i++) {
		(i % 2 ? first_frame : second_frame).send(camera);
		wait_frames(1);
		EXPECT_FALSE(read_back()) << "frame " << i;
	}
	place(scene, color_source("Counter", 0, 60, 60, "reuse_counting_color"), 500, 250);
	wait_frames(3);
	EXPECT_TRUE(read_back());
	ASSERT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
}

// On the CPU's output stage every new picture is read back to be converted, and a picture the
// key vouches for as last frame's is not read back again: the planes made from it are sent again.
TEST_F(picture_reuse_test, TheCpuStageReadsBackOnlyPicturesItHasNoPlanesFor)
{
	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	video_mix *mix = vuk_main_mix();
	ASSERT_NE(mix->cpu_output, nullptr) << "the CPU stage runs on a renderer that shades on the CPU";
	auto staged_slot = [mix] {
		vuk_enter_graphics();
		const int slot = mix->last_base_slot;
		vuk_leave_graphics();
		return slot;
	};
	wait_frames(4);
	const int still_slot = staged_slot();
	for (int i = 0; i < 4; i++) {
		wait_frames(1);
		EXPECT_EQ(staged_slot(), still_slot) << "a still picture was read back again, frame " << i;
	}
	// A picture drawn anew every frame is read back every frame, in alternate slots.
	place(scene, color_source("Counter", 0, 60, 60, "reuse_counting_color"), 500, 250);
	wait_frames(3);
	bool alternated = false;
	for (int i = 0; i < 10 && !alternated; i++) {
		const int slot = staged_slot();
		wait_frames(1);
		alternated = staged_slot() != slot;
	}
	EXPECT_TRUE(alternated);
	ASSERT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
}

// The luma of the camera's middle in each frame the main output sends, and the frames whose
// camera shows another picture at its top or bottom row: a picture read while the next is drawn.
struct camera_luma_record {
	std::mutex mutex;
	std::vector<int> lumas;
	size_t torn = 0;

	static void record(void *param, video_data *frame)
	{
		auto *record = static_cast<camera_luma_record *>(param);
		const auto luma = [&](size_t y) { return int{frame->data[0][y * frame->linesize[0] + 332]}; };
		const int middle = luma(232);
		const std::lock_guard lock(record->mutex);
		record->lumas.push_back(middle);
		if (std::abs(luma(201) - middle) > 3 || std::abs(luma(262) - middle) > 3)
			record->torn++;
	}

	std::vector<int> since(size_t first)
	{
		const std::lock_guard lock(mutex);
		return {lumas.begin() + std::min(first, lumas.size()), lumas.end()};
	}
};

// A moving picture goes from the CPU stage straight into the output's frames, whole, though the next
// is drawn while it is read; the picture it stops on is converted again into the planes that its
// repeats are sent from, so that no frame after the stop shows one from before.
TEST_F(picture_reuse_test, TheCpuStageSendsEachPictureOfAMovingCameraAndThenThePictureItStopsOn)
{
	ASSERT_NE(vuk_main_mix()->cpu_output, nullptr) << "the CPU stage runs on a renderer that shades on the CPU";
	camera_luma_record record;
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, camera_luma_record::record, &record));
	// The planes hold the first frame while the camera shows it.
	add_camera();
	wait_frames(4);
	const std::vector<int> settled = record.since(0);
	ASSERT_FALSE(settled.empty());
	const int first_luma = settled.back();
	const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
	for (int i = 0; i < 16; i++) {
		(i % 2 ? first_frame : second_frame).send(camera);
		wait_frames(1);
	}
	const std::vector<int> moving = record.since(settled.size());
	EXPECT_EQ(record.torn, 0u) << "frames whose camera shows two pictures";
	const auto second =
		std::find_if(moving.begin(), moving.end(), [&](int luma) { return !near(luma, first_luma); });
	ASSERT_NE(second, moving.end()) << "no frame showed the second picture";
	const int second_luma = *second;
	for (size_t i = 0; i < moving.size(); i++)
		EXPECT_TRUE(near(moving[i], first_luma) || near(moving[i], second_luma))
			<< "moving frame " << i << " shows luma " << moving[i];
	// Stopped on a grey picture, which the planes never held: the frames from the first that shows
	// it on, however far the output runs behind.
	yuv_frame grey(128, 128, 128);
	const int grey_luma = 128;
	grey.send(camera);
	ASSERT_TRUE(vuk_test::wait_until([&] {
		const std::vector<int> sent = record.since(0);
		return !sent.empty() && near(sent.back(), grey_luma);
	}));
	const size_t stopped_start = record.since(0).size() - 1;
	ASSERT_TRUE(vuk_test::wait_until([&] { return record.since(stopped_start).size() >= 6; }));
	const std::vector<int> stopped = record.since(stopped_start);
	for (size_t i = 0; i < stopped.size(); i++)
		EXPECT_TRUE(near(stopped[i], grey_luma))
			<< "frame " << i << " after the stop shows luma " << stopped[i] << ", not the grey picture's";
	ASSERT_TRUE(vuk_remove_raw_video_callback(camera_luma_record::record, &record));
}

} // namespace
