// Item transforms on a 1920 x 1080 canvas: bounds fitting and crop to bounds, cut sizes, mirroring,
// relative units with their rounding, the nested-scene crop rescale, float inputs without a
// defined integer, and the per-frame pass.
#include "libvuk/vuk-scene-test-support.hpp"

#include <cmath>
#include <limits>
#include <thread>

namespace {

using scene_test_support::scene_signals;
using scene_test_support::video_input_size;

// Writes item fields, runs the transform update, either directly or through the per-frame pass,
// and compares the resulting scales, boxes and matrices. The first fixture switches its item to
// the absolute form, where fields are pixels and plain factors; tests of relative units switch it
// back or add another item. The inputs report one shared size that a test can change between
// updates. A second fixture starts without video, and its tests add items first to see how they
// are placed before and after a canvas exists.
class scene_transforms_test : public scene_test {
      protected:
	void SetUp() override
	{
		scene_test::SetUp();
		holder = scene("Holder");
		item = vuk_scene_add(holder, input("Camera"));
		item->absolute_coordinates = true;
		// Adding the item left a position in relative units, about (-1.78, -1) for the top left
		// corner. Read as pixels that would be a small shift, so it is cleared once the form has
		// changed.
		vec2_zero(&item->pos);
	}

	vuk_scene *holder = nullptr;
	vuk_sceneitem *item = nullptr;
};

// Crops are given as left, top, right, bottom. The bounds crop counts pixels of the source, not of
// the canvas.
struct bounds_case {
	const char *what;
	uint32_t bounds_type;
	vec2 bounds;
	bool crop_to_bounds;
	vuk_item_crop crop;
	vec2 scale;
	// Expected: the fitted scale, the draw transform's translation, the box and the bounds crop.
	vec2 output_scale;
	vec2 translation;
	vec2 box;
	vuk_item_crop bounds_crop;
};

TEST_F(scene_transforms_test, PlacesTheCroppedScaledSourceInItsBounds)
{
	// Fitting inside takes the smaller ratio: 1280 / 1920 = 0.667 makes the picture 720 high, and
	// half of the 560 left over is the shift of 280.
	const float inner = 1280.0f / 1920.0f;
	// Filling takes the larger ratio: 1280 / 1080 = 1.185 makes the picture 2275.6 wide. The 995.6
	// too many are 840 source pixels, so 420 are cut on each side.
	const float outer = 1280.0f / 1080.0f;
	// A mirrored picture extends leftwards from its origin, so in the stretch row it is shifted by
	// the full 960 to fill its bounds. The last row has no bounds and no shift, and its box gets a
	// negative width. Crops of exactly 1920 in all leave a width of 0, while 2000, past the width,
	// leaves 2.
	const bounds_case cases[] = {
		{"scale inner",
		 VUK_BOUNDS_SCALE_INNER,
		 {1280, 1280},
		 false,
		 {},
		 {1, 1},
		 {inner, inner},
		 {0, 280},
		 {1280, 1280},
		 {}},
		{"scale outer cut to the bounds",
		 VUK_BOUNDS_SCALE_OUTER,
		 {1280, 1280},
		 true,
		 {},
		 {1, 1},
		 {outer, outer},
		 {0, 0},
		 {1280, 1280},
		 {420, 0, 420, 0}},
		{"stretch keeps the signs and mirrors",
		 VUK_BOUNDS_STRETCH,
		 {960, 540},
		 false,
		 {},
		 {-2, 1},
		 {-0.5f, 0.5f},
		 {960, 0},
		 {960, 540},
		 {}},
		{"crops past the width",
		 VUK_BOUNDS_NONE,
		 {},
		 false,
		 {1000, 0, 1000, 0},
		 {1, 1},
		 {1, 1},
		 {0, 0},
		 {2, 1080},
		 {}},
		{"crops of exactly the width",
		 VUK_BOUNDS_NONE,
		 {},
		 false,
		 {960, 0, 960, 0},
		 {1, 1},
		 {1, 1},
		 {0, 0},
		 {0, 1080},
		 {}},
		{"mirrored", VUK_BOUNDS_NONE, {}, false, {}, {-1, 1}, {-1, 1}, {0, 0}, {-1920, 1080}, {}},
	};
	// Each row sets all the fields that vary, so nothing carries over from the row before. The
	// centred bounds alignment is what splits the spare or cut space evenly.
	for (const bounds_case &c : cases) {
		item->bounds_type = c.bounds_type;
		item->bounds = c.bounds;
		item->bounds_align = VUK_ALIGN_CENTER;
		item->crop_to_bounds = c.crop_to_bounds;
		item->crop = c.crop;
		item->scale = c.scale;
		update_item_transform(item, true);
		EXPECT_NEAR(item->output_scale.x, c.output_scale.x, 1e-4) << c.what;
		EXPECT_NEAR(item->output_scale.y, c.output_scale.y, 1e-4) << c.what;
		EXPECT_NEAR(item->draw_transform.t.x, c.translation.x, 1e-3) << c.what;
		EXPECT_NEAR(item->draw_transform.t.y, c.translation.y, 1e-3) << c.what;
		EXPECT_FLOAT_EQ(item->box_scale.x, c.box.x) << c.what;
		EXPECT_FLOAT_EQ(item->box_scale.y, c.box.y) << c.what;
		EXPECT_EQ(item->bounds_crop.left, c.bounds_crop.left) << c.what;
		EXPECT_EQ(item->bounds_crop.right, c.bounds_crop.right) << c.what;
		EXPECT_EQ(item->bounds_crop.top, c.bounds_crop.top) << c.what;
		EXPECT_EQ(item->bounds_crop.bottom, c.bounds_crop.bottom) << c.what;
	}
}

TEST_F(scene_transforms_test, AlignmentAndRotationPlaceTheBox)
{
	item->pos = {100, 50};
	// The alignment names the corner of the box that sits on the position, so the origin lies one
	// full size up and left of it: 100 - 1920 = -1820 and 50 - 1080 = -1030.
	item->align = VUK_ALIGN_RIGHT | VUK_ALIGN_BOTTOM;
	update_item_transform(item, true);
	EXPECT_FLOAT_EQ(item->draw_transform.t.x, 100.0f - 1920.0f);
	EXPECT_FLOAT_EQ(item->draw_transform.t.y, 50.0f - 1080.0f);
	EXPECT_FLOAT_EQ(item->box_transform.x.x, 1920.0f);

	item->align = VUK_ALIGN_CENTER;
	item->rot = 90.0f;
	update_item_transform(item, true);
	// The centre of the picture lands on the position.
	vec3 centre, placed;
	// The point is in the picture's own pixels, half of 1920 x 1080. A turn about the position
	// leaves it there only if the alignment is applied before the rotation.
	vec3_set(&centre, 960.0f, 540.0f, 0.0f);
	vec3_transform(&placed, &centre, &item->draw_transform);
	EXPECT_NEAR(placed.x, 100.0f, 1e-2);
	EXPECT_NEAR(placed.y, 50.0f, 1e-2);
}

TEST_F(scene_transforms_test, RelativeUnitsSpanTheCanvasHeightAndRoundToHalfPixels)
{
	item->absolute_coordinates = false;
	const vec2 centre = pos_to_relative({960, 540}, item);
	EXPECT_FLOAT_EQ(centre.x, 0.0f);
	EXPECT_FLOAT_EQ(centre.y, 0.0f);
	// One unit is half the canvas height on both axes, so the corner is (0 - 960) / 540 = -1.7778
	// across and (0 - 540) / 540 = -1 down.
	const vec2 corner = pos_to_relative({0, 0}, item);
	EXPECT_NEAR(corner.x, -1.7778f, 1e-4);
	EXPECT_FLOAT_EQ(corner.y, -1.0f);
	// Rounding works on doubled values: 100.25 becomes 200.5, then 201, and comes back as 100.5.
	// The size 640.2 becomes 1280.4, then 1280, and comes back as 640.
	EXPECT_FLOAT_EQ(pos_from_relative(pos_to_relative({100.25f, 7}, item), item).x, 100.5f);
	EXPECT_FLOAT_EQ(size_from_relative(size_to_relative({640.2f, 360}, item), item).x, 640.0f);

	vuk_source *group_source = input("Group", "group");
	vuk_sceneitem *grouped = vuk_scene_add(vuk_group_from_source(group_source), input("Inside"));
	// Inside a group the value comes back unrounded, so it is compared with a tolerance for float
	// error alone.
	EXPECT_NEAR(pos_from_relative(pos_to_relative({100.25f, 7}, grouped), grouped).x, 100.25f, 1e-3);

	// Groups and nested scenes keep plain scale factors.
	vuk_sceneitem *group_item = vuk_scene_add(holder, group_source);
	const vec2 doubled = {2, 2};
	EXPECT_FLOAT_EQ(scale_from_relative(doubled, group_item).x, 2.0f);
	EXPECT_FLOAT_EQ(scale_from_relative(doubled, item).x, 2.0f) << "added at the same canvas size";
}

TEST_F(scene_transforms_test, ANewRelativeItemSitsAtTheTopLeftCorner)
{
	vuk_sceneitem *relative = vuk_scene_add(holder, input("Screen"));
	ASSERT_FALSE(relative->absolute_coordinates);
	update_item_transform(relative, true);
	// Unit 0 is the canvas centre, so a new item whose position were simply zeroed would start
	// there and not in the corner.
	EXPECT_FLOAT_EQ(relative->draw_transform.t.x, 0.0f);
	EXPECT_FLOAT_EQ(relative->draw_transform.t.y, 0.0f);
	EXPECT_FLOAT_EQ(relative->box_scale.x, 1920.0f);
}

TEST_F(scene_transforms_test, ANestedSceneThatGrowsKeepsCuttingTheSamePart)
{
	vuk_scene *inner = scene("Inner");
	inner->custom_size = true;
	inner->cx = 1280;
	inner->cy = 720;
	vuk_sceneitem *nested = vuk_scene_add(holder, vuk_scene_get_source(inner));
	// This first update takes note of 1280 x 720 as the size the crop belongs to; the next one
	// compares against it.
	update_item_transform(nested, true);
	nested->crop.left = 100;
	inner->cx = 1920;
	inner->cy = 1080;
	update_item_transform(nested, true);
	// The width grew by 1920 / 1280 = 1.5, so the crop of 100 becomes 150 and covers the same
	// share of the picture.
	EXPECT_EQ(nested->crop.left, 150);
}

TEST_F(scene_transforms_test, PicturesWithoutASizeOrAFiniteScaleStayDefined)
{
	// Fitting divides by the source's size, so zero has to be caught or the scale and the shift
	// would not be finite. The box still takes its size from the bounds.
	video_input_size() = {0, 0};
	item->bounds_type = VUK_BOUNDS_SCALE_INNER;
	item->bounds = {1280, 720};
	update_item_transform(item, true);
	EXPECT_FLOAT_EQ(item->output_scale.x, 1.0f) << "nothing to fit: the scale stays";
	EXPECT_FLOAT_EQ(item->box_scale.x, 1280.0f);
	EXPECT_TRUE(std::isfinite(item->draw_transform.t.x));

	video_input_size() = {1920, 1080};
	item->bounds_type = VUK_BOUNDS_NONE;
	// Converting NaN, or a float beyond the integer's range, is undefined in C++. These updates
	// have no expected result; what matters is that they run through with such scales, and with a
	// zero scale while cropping to bounds.
	item->scale = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
	update_item_transform(item, true);
	item->bounds_type = VUK_BOUNDS_SCALE_OUTER;
	item->crop_to_bounds = true;
	item->scale = {0, 1};
	update_item_transform(item, true);

	// NaN becomes 0 and values out of range stop at the nearest limit. Others are cut towards
	// zero, so -2.9 gives -2 and not -3.
	EXPECT_EQ(saturate_to_int64(std::numeric_limits<double>::quiet_NaN()), 0);
	EXPECT_EQ(saturate_to_int64(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max());
	EXPECT_EQ(saturate_to_int64(-1e300), std::numeric_limits<int64_t>::min());
	EXPECT_EQ(saturate_to_int64(-2.9), -2);
	EXPECT_EQ(saturate_to_int64(1280.9f), 1280);
}

TEST_F(scene_transforms_test, DeferredUpdatesHoldTheSignalBack)
{
	scene_test_support::listen_to_scene(holder);
	item->defer_update = 1;
	update_item_transform(item, true);
	EXPECT_TRUE(scene_signals().empty());
	item->defer_update = 0;
	update_item_transform(item, true);
	// One signal and not two: the update held back earlier is not sent afterwards.
	EXPECT_EQ(scene_signals(), std::vector<std::string>{"item_transform 1"});
}

TEST_F(scene_transforms_test, ThePassRecomputesWhatChangedAndDropsRemovedSources)
{
	vuk_source *screen = input("Screen");
	vuk_sceneitem *second = vuk_scene_add(holder, screen);
	std::vector<vuk_sceneitem *> detached;
	{
		mutex_lock lock(&holder->video_mutex);
		// A first run settles the updates left over from adding the items, so that what is
		// recorded later comes from the changes below. The caller holds the video lock for the
		// pass.
		update_transforms_and_prune(holder, detached, nullptr, false);
	}
	scene_test_support::listen_to_scene(holder);
	// The audio thread must not see the list change: removal takes the audio lock as well.
	bool audio_lock_free = true;
	const signal_callback_t check_audio_lock = [](void *data, calldata *params) {
		vuk_scene *scene = static_cast<vuk_scene *>(calldata_ptr(params, "scene"));
		// The attempt is made on another thread because the one sending the signal may hold the
		// lock itself, and a recursive mutex would let its owner in again.
		std::thread other([&] {
			if (pthread_mutex_trylock(&scene->audio_mutex) == 0) {
				pthread_mutex_unlock(&scene->audio_mutex);
				return;
			}
			*static_cast<bool *>(data) = false;
		});
		// Joining before the handler returns makes the flag's write visible to the test and keeps
		// the captured scene pointer alive for the thread.
		other.join();
	};
	signal_handler *scene_signals_handler = vuk_source_get_signal_handler(vuk_scene_get_source(holder));
	signal_handler_connect(scene_signals_handler, "item_remove", check_audio_lock, &audio_lock_free);

	// The source is only marked as removed here; its item stays in the list until the pass finds
	// it.
	vuk_source_remove(screen);
	item->update_transform = true;
	{
		mutex_lock lock(&holder->video_mutex);
		update_transforms_and_prune(holder, detached, nullptr, false);
	}
	// The scene's last removals come on the destruction thread, after this frame is gone.
	signal_handler_disconnect(scene_signals_handler, "item_remove", check_audio_lock, &audio_lock_free);
	EXPECT_EQ(scene_signals(), (std::vector<std::string>{"item_transform 1", "item_remove 2"}));
	EXPECT_FALSE(item->update_transform);
	// False means the other thread could not take the audio lock while the removal was being
	// signalled.
	EXPECT_FALSE(audio_lock_free);
	ASSERT_EQ(detached, std::vector<vuk_sceneitem *>{second});
	// The pass hands dropped items to the caller with a reference, released here after the video
	// lock is gone.
	vuk_sceneitem_release(second);

	// Nothing changed: nothing is recomputed; a new scene size recomputes everything.
	scene_signals().clear();
	{
		mutex_lock lock(&holder->video_mutex);
		update_transforms_and_prune(holder, detached, nullptr, false);
		EXPECT_TRUE(scene_signals().empty());
		// The last argument reports a changed scene size and forces the update although no item is
		// flagged.
		update_transforms_and_prune(holder, detached, nullptr, true);
	}
	EXPECT_EQ(scene_signals(), std::vector<std::string>{"item_transform 1"});
}

} // namespace

namespace {

// Video is reset by the tests themselves, after their scenes are made.
class scene_without_video_test : public video_test {
      protected:
	void SetUp() override
	{
		// Builds on the plain video fixture, so the scene types have to be registered here.
		video_test::SetUp();
		scene_test_support::register_scene_test_types();
		// Puts the shared input size back to its default, 1920 wide as the box checks below show,
		// whatever was set before.
		scene_test_support::video_input_size() = {};
	}

	// The tick comes first as in a real frame, and the render follows it inside the same graphics
	// context.
	void render_scene(vuk_scene *scene)
	{
		vuk_enter_graphics();
		vuk_source_video_tick(vuk_scene_get_source(scene), 0.016f);
		vuk_source_video_render(vuk_scene_get_source(scene));
		vuk_leave_graphics();
	}

	int reset_base(uint32_t width, uint32_t height)
	{
		vuk_video_info ovi = video_info();
		ovi.base_width = width;
		ovi.base_height = height;
		return reset(ovi);
	}
};

// Before any video there is no canvas height to measure relative units by.
TEST_F(scene_without_video_test, ItemsAddedBeforeVideoKeepFinitePlacements)
{
	vuk_scene *holder = vuk_scene_create("Early");
	vuk_source *camera = vuk_source_create("scene_video", "Camera", nullptr, nullptr);
	vuk_sceneitem *item = vuk_scene_add(holder, camera);
	ASSERT_FALSE(item->absolute_coordinates);
	// With a canvas, 0 would mean its centre. Without one the field is still a pixel position, so
	// the same 0 is the top left corner.
	EXPECT_FLOAT_EQ(item->pos.x, 0.0f);
	EXPECT_FLOAT_EQ(item->pos.y, 0.0f);
	update_item_transform(item, true);
	EXPECT_FLOAT_EQ(item->draw_transform.t.x, 0.0f);
	EXPECT_FLOAT_EQ(item->draw_transform.t.y, 0.0f);
	EXPECT_FLOAT_EQ(item->box_scale.x, 1920.0f);
	// The scene is taken off its canvas before the test gives up its own reference.
	vuk_canvas_scene_remove(holder);
	vuk_scene_release(holder);
	vuk_source_release(camera);
}

// Relative units wait for a canvas to measure them by: items stay where they were put once video
// is set up, and follow the canvas size from then on.
TEST_F(scene_without_video_test, ItemsAddedBeforeVideoKeepTheirPlaceOnceVideoIsSetUp)
{
	vuk_scene *holder = vuk_scene_create("Early");
	vuk_source *camera = vuk_source_create("scene_video", "Camera", nullptr, nullptr);
	vuk_sceneitem *corner = vuk_scene_add(holder, camera);
	vuk_sceneitem *placed = vuk_scene_add(holder, camera);
	const vec2 pos = scene_test_support::point(100, 50);
	const vec2 bounds = scene_test_support::point(640, 360);
	vuk_sceneitem_set_pos(placed, &pos);
	vuk_sceneitem_set_bounds_type(placed, VUK_BOUNDS_STRETCH);
	vuk_sceneitem_set_bounds(placed, &bounds);

	ASSERT_EQ(reset_base(1920, 1080), 0);
	// The frame after the reset is where the placements made without a canvas are tied to its
	// size; the pixels must come out as they were set.
	render_scene(holder);
	EXPECT_FLOAT_EQ(corner->draw_transform.t.x, 0.0f);
	EXPECT_FLOAT_EQ(corner->draw_transform.t.y, 0.0f);
	EXPECT_FLOAT_EQ(placed->draw_transform.t.x, 100.0f);
	EXPECT_FLOAT_EQ(placed->draw_transform.t.y, 50.0f);
	EXPECT_FLOAT_EQ(placed->box_scale.x, 640.0f);
	const vec2 doubled = scene_test_support::point(2, 2);
	vuk_sceneitem_set_scale(corner, &doubled);
	vec2 read;
	vuk_sceneitem_get_scale(corner, &read);
	EXPECT_FLOAT_EQ(read.x, 2.0f);

	// Half the canvas height halves the pixels behind the same units: 100, 50 becomes 50, 25 and
	// the 640 wide bounds become 320.
	ASSERT_EQ(reset_base(960, 540), 0);
	render_scene(holder);
	vuk_sceneitem_get_pos(placed, &read);
	EXPECT_FLOAT_EQ(read.x, 50.0f) << "the place on the canvas is kept";
	EXPECT_FLOAT_EQ(read.y, 25.0f);
	EXPECT_FLOAT_EQ(placed->box_scale.x, 320.0f);
	vuk_sceneitem_get_scale(corner, &read);
	// The scale follows as well: the 2 set on the 1080 high canvas reads as 2 * 540 / 1080 = 1.
	EXPECT_FLOAT_EQ(read.x, 1.0f);
	EXPECT_FLOAT_EQ(corner->draw_transform.t.x, 0.0f);

	vuk_canvas_scene_remove(holder);
	vuk_scene_release(holder);
	vuk_source_release(camera);
}

} // namespace
