// Scene item transforms: relative units, bounds fitting with crop to bounds, the draw and box
// matrices of an item, and the per-frame pass that recomputes what changed and drops removed
// sources.
#include "vuk-scene-internal.hpp"
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source.h"

#include "graphics/quat.h"
#include "graphics/vec3.h"

#include <cmath>
#include <limits>

namespace {

constexpr float degrees_to_radians = 0.017453292f;

// The canvas base size of a source, else the main canvas's video size, else 0 by 0.
item_reference_size canvas_reference_size(vuk_source *source)
{
	// This lookup returns a counted reference, so the size is copied out before the release. The
	// main canvas below is only borrowed and is not released.
	vuk_canvas *canvas = source ? vuk_source_get_canvas(source) : nullptr;
	if (canvas) {
		const item_reference_size size = {float(canvas->video.base_width), float(canvas->video.base_height)};
		vuk_canvas_release(canvas);
		return size;
	}
	vuk_canvas *main = vuk->data.main_canvas;
	if (!main || !main->mix)
		return {0.0f, 0.0f};
	return {float(main->video.base_width), float(main->video.base_height)};
}

// True for a group's own item as well as for the items in it; round_to_half_pixel leaves both
// unrounded.
bool inside_group(const vuk_sceneitem *item)
{
	return item->is_group || (item->parent && item->parent->is_group);
}

// The nearest multiple of half a pixel, halves upward.
vec2 round_to_half_pixel(vec2 value, const vuk_sceneitem *item)
{
	if (inside_group(item))
		return value;
	vec2 rounded;
	// Adding 0.5 before the floor sends halves upward: 10.2 becomes 10.0, 10.25 becomes 10.5, and
	// -10.25 becomes -10.0.
	vec2_set(&rounded, std::floor(2.0f * value.x + 0.5f) * 0.5f, std::floor(2.0f * value.y + 0.5f) * 0.5f);
	return rounded;
}

// Relative units need a height to be measured by: an item added while its scene had no size (no
// video yet) holds pixels, marked by a scale reference of 0, until it gets one. A unit of zero
// pixels would store not-a-number and lose the layout for good.
bool has_reference(const vuk_sceneitem *item, const item_reference_size &size)
{
	return size.height != 0.0f && item->scale_ref.y != 0.0f;
}

// Once the item has a size to measure by, its pixels become relative units for good; the scale
// reference taken now leaves the scale factors as they are.
void settle_relative_units(vuk_sceneitem *item)
{
	if (item->absolute_coordinates || item->scale_ref.y != 0.0f)
		return;
	const item_reference_size reference = get_item_reference_size(item);
	if (reference.height == 0.0f)
		return;
	// Must come before the two conversions: has_reference tests this field, and while it is 0 they
	// would return the pixels unchanged, which would later be read as relative units.
	vec2_set(&item->scale_ref, reference.width, reference.height);
	item->pos = pos_to_relative(item->pos, item);
	item->bounds = size_to_relative(item->bounds, item);
}

vec2 make_vec2(float x, float y)
{
	vec2 value;
	vec2_set(&value, x, y);
	return value;
}

void rotate_about_z(matrix4 *destination, const matrix4 *matrix, float radians)
{
	quat rotation;
	// A quaternion holds half the angle, hence the division by 2; only z and w are set because the
	// turn is in the canvas plane.
	quat_set(&rotation, 0.0f, 0.0f, std::sin(radians / 2.0f), std::cos(radians / 2.0f));
	matrix4 turned;
	matrix4_from_quat(&turned, &rotation);
	matrix4_mul(destination, matrix, &turned);
}

// scale × translation(−origin) × rotation × translation(position), the first applied first.
void place(matrix4 *destination, vec2 size, vec2 origin, float rotation, vec2 position)
{
	matrix4_identity(destination);
	vec3 step;
	vec3_set(&step, size.x, size.y, 1.0f);
	matrix4_scale(destination, destination, &step);
	vec3_set(&step, -origin.x, -origin.y, 0.0f);
	matrix4_translate3v(destination, destination, &step);
	rotate_about_z(destination, destination, rotation * degrees_to_radians);
	vec3_set(&step, position.x, position.y, 0.0f);
	matrix4_translate3v(destination, destination, &step);
}

// How far the alignment moves an origin along one axis for a size of `extent`.
int64_t aligned_offset(uint32_t alignment, uint32_t near_bit, uint32_t far_bit, int64_t extent)
{
	if (alignment & far_bit)
		return extent;
	if (alignment & near_bit)
		return 0;
	return extent / 2;
}

void align_origin(vec2 *origin, uint32_t alignment, int64_t width, int64_t height)
{
	origin->x += float(aligned_offset(alignment, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT, width));
	origin->y += float(aligned_offset(alignment, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM, height));
}

vec2 bounds_in_pixels(const vuk_sceneitem *item)
{
	return item->absolute_coordinates ? item->bounds : size_from_relative(item->bounds, item);
}

// The bounds cut what overflows them on one axis; a mirrored axis cuts from the other side.
struct cut_axis {
	// Bounds minus the drawn length, in canvas pixels; negative where the picture overflows.
	float difference;
	// The fitted scale with its sign, used to turn canvas pixels into source pixels.
	float scale;
	// The drawn length before the cut, with its sign; a negative one marks a mirrored axis.
	float size;
	uint32_t near_bit;
	uint32_t far_bit;
	// Points into the origin being built by calculate_item_bounds, which already includes the
	// alignment offset.
	float *origin;
	int32_t *near_crop;
	int32_t *far_crop;
};

void crop_axis_to_bounds(const cut_axis &axis, uint32_t alignment)
{
	// Crops are counted in source pixels, so the overflow is divided by the scale: a difference of
	// -200 at scale 2 cuts 100. Centred, that is 50 from each side; aligned to the near side, all
	// 100 come off the far one.
	const float overflow = std::fabs(axis.difference / axis.scale);
	float near_part = overflow / 2.0f;
	if (alignment & axis.near_bit)
		near_part = 0.0f;
	else if (alignment & axis.far_bit)
		near_part = overflow;
	const float far_part = overflow - near_part;
	if (axis.size >= 0.0f) {
		*axis.origin = 0.0f;
		*axis.near_crop = saturate_to_int32(std::round(near_part));
		*axis.far_crop = saturate_to_int32(std::round(far_part));
		return;
	}
	// calculate_item_bounds later adds the full negative length, so the origin must first equal
	// the whole overflow. For length -400 in bounds of 200, the alignment gave 100 centred, 0 near
	// or 200 far. Doubling the first and adding 200 to the second makes all three 200, and the
	// later sum is -200, which puts the remaining picture exactly over the bounds. Doubling relies
	// on the origin having started at zero.
	if (!(alignment & (axis.near_bit | axis.far_bit)))
		*axis.origin *= 2.0f;
	else if (alignment & axis.near_bit)
		*axis.origin -= axis.difference;
	*axis.far_crop = saturate_to_int32(std::round(near_part));
	*axis.near_crop = saturate_to_int32(std::round(far_part));
}

// `ws` and `hs` are the drawn lengths without sign, so the multiplier is positive and mirroring
// survives. A 1920 by 1080 picture in 400 by 400 bounds is wider in aspect: the inner fit uses
// 400/1920 and gives 400 by 225, the outer one 400/1080 and gives about 711 by 400.
void fit_scale(uint32_t bounds_type, vec2 bounds, vec2 *scale, uint32_t cx, uint32_t cy, float ws, float hs)
{
	const float bounds_aspect = bounds.x / bounds.y;
	const float item_aspect = ws / hs;
	float multiplier = 1.0f;
	switch (bounds_type) {
	case VUK_BOUNDS_STRETCH:
		// Replaces the scale instead of multiplying it, so it divides by the unscaled size and
		// copies the old sign to keep a mirrored item mirrored.
		scale->x = std::copysign(bounds.x / float(cx), scale->x);
		scale->y = std::copysign(bounds.y / float(cy), scale->y);
		return;
	case VUK_BOUNDS_SCALE_INNER:
		multiplier = item_aspect > bounds_aspect ? bounds.x / ws : bounds.y / hs;
		break;
	case VUK_BOUNDS_SCALE_OUTER:
		multiplier = !(item_aspect > bounds_aspect) ? bounds.x / ws : bounds.y / hs;
		break;
	case VUK_BOUNDS_SCALE_TO_WIDTH:
		multiplier = bounds.x / ws;
		break;
	case VUK_BOUNDS_SCALE_TO_HEIGHT:
		multiplier = bounds.y / hs;
		break;
	case VUK_BOUNDS_MAX_ONLY:
		// This type only shrinks: a picture that already fits on both axes keeps its scale.
		if (!(ws > bounds.x || hs > bounds.y))
			return;
		multiplier = item_aspect > bounds_aspect ? bounds.x / ws : bounds.y / hs;
		break;
	default:
		return;
	}
	vec2_mulf(scale, scale, multiplier);
}

uint32_t truncated_size(float value)
{
	// Converting a float that is out of range straight to an unsigned type is undefined; going
	// through a saturated 64-bit integer makes the result defined.
	return static_cast<uint32_t>(saturate_to_int64(value));
}

} // namespace

int64_t saturate_to_int64(double value)
{
	if (std::isnan(value))
		return 0;
	// 2^63 is exactly representable; anything at or above it does not fit.
	if (value >= 9223372036854775808.0)
		return std::numeric_limits<int64_t>::max();
	// The comparison is strict because -2^63 itself fits.
	if (value < -9223372036854775808.0)
		return std::numeric_limits<int64_t>::min();
	return static_cast<int64_t>(value);
}

int32_t saturate_to_int32(double value)
{
	if (std::isnan(value))
		return 0;
	if (value >= 2147483648.0)
		return std::numeric_limits<int32_t>::max();
	// The cast truncates toward zero, so values down to just above -2147483649 still fit:
	// -2147483648.5 becomes -2147483648. A double holds both limits exactly.
	if (value <= -2147483649.0)
		return std::numeric_limits<int32_t>::min();
	return static_cast<int32_t>(value);
}

item_reference_size get_item_reference_size(const vuk_sceneitem *item)
{
	const vuk_scene *parent = item->parent;
	if (!parent)
		return canvas_reference_size(nullptr);
	// Groups are tested first because scene_create gives them a custom size too. Their items are
	// measured by the canvas, not by the group's own size, which follows those items.
	if (parent->is_group || !parent->custom_size)
		return canvas_reference_size(parent->source);
	return {float(parent->cx), float(parent->cy)};
}

vec2 pos_to_relative(vec2 pos, const vuk_sceneitem *item)
{
	const item_reference_size size = get_item_reference_size(item);
	if (!has_reference(item, size))
		return pos;
	// Both axes are divided by the height, with the centre at zero. At 1920 by 1080, the centre
	// (960, 540) becomes (0, 0) and the top left corner (-1.78, -1).
	return make_vec2((2.0f * pos.x - size.width) / size.height, 2.0f * pos.y / size.height - 1.0f);
}

vec2 pos_from_relative(vec2 pos, const vuk_sceneitem *item)
{
	const item_reference_size size = get_item_reference_size(item);
	if (!has_reference(item, size))
		return pos;
	// The inverse of pos_to_relative with the reference size of now: a stored (0, 0) is (960, 540)
	// at 1920 by 1080 and (640, 360) at 1280 by 720, so the layout follows the canvas.
	const vec2 pixels =
		make_vec2((size.height * pos.x + size.width) / 2.0f, (size.height * pos.y + size.height) / 2.0f);
	return round_to_half_pixel(pixels, item);
}

vec2 size_to_relative(vec2 size, const vuk_sceneitem *item)
{
	const item_reference_size reference = get_item_reference_size(item);
	if (!has_reference(item, reference))
		return size;
	// A size has no centre to subtract: 540 pixels at a height of 1080 become 1.0, which
	// size_from_relative turns into 360 at a height of 720.
	return make_vec2(2.0f * size.x / reference.height, 2.0f * size.y / reference.height);
}

vec2 size_from_relative(vec2 size, const vuk_sceneitem *item)
{
	const item_reference_size reference = get_item_reference_size(item);
	if (!has_reference(item, reference))
		return size;
	return round_to_half_pixel(make_vec2(reference.height * size.x / 2.0f, reference.height * size.y / 2.0f), item);
}

// Groups and nested scenes scale their own content, so their scale stays a plain factor.
vec2 scale_to_relative(vec2 scale, const vuk_sceneitem *item)
{
	const item_reference_size reference = get_item_reference_size(item);
	if (item->is_group || item->is_scene || !has_reference(item, reference))
		return scale;
	// The stored scale is the factor that holds at the height in `scale_ref`. With a reference of
	// 1080 and a present height of 720, a scale of 1.0 is stored as 1.5, and scale_from_relative
	// brings it back to 1.0.
	vec2_mulf(&scale, &scale, item->scale_ref.y / reference.height);
	return scale;
}

vec2 scale_from_relative(vec2 scale, const vuk_sceneitem *item)
{
	const item_reference_size reference = get_item_reference_size(item);
	if (item->is_group || item->is_scene || !has_reference(item, reference))
		return scale;
	vec2_mulf(&scale, &scale, reference.height / item->scale_ref.y);
	return scale;
}

uint32_t item_cut_size(uint32_t size, int32_t near_crop, int32_t far_crop, int32_t near_bounds, int32_t far_bounds)
{
	// Summed as unsigned so that overflow wraps instead of being undefined. A cut equal to the
	// size leaves 0, and a larger one gives 2: for a size of 100, cuts of 30 and 30 leave 40,
	// while 60 and 60 give 2.
	const uint32_t cut = uint32_t(near_crop) + uint32_t(far_crop) + uint32_t(near_bounds) + uint32_t(far_bounds);
	return cut > size ? 2 : size - cut;
}

// Fits the picture into the bounds by changing `scale`, and adds to `origin` what places it inside
// them. On return `cx` and `cy` hold the size of the bounds, no longer that of the picture, so the
// caller aligns the bounds as a whole.
void calculate_item_bounds(vuk_sceneitem *item, vec2 *origin, vec2 *scale, uint32_t *cx, uint32_t *cy)
{
	const vec2 bounds = bounds_in_pixels(item);
	const float ws = std::fabs(scale->x) * float(*cx);
	const float hs = std::fabs(scale->y) * float(*cy);
	// A picture of no size cannot be fitted: dividing by it would give infinite scales.
	if (*cx != 0 && *cy != 0 && ws != 0.0f && hs != 0.0f)
		fit_scale(item->bounds_type, bounds, scale, *cx, *cy, ws, hs);

	float width = float(*cx) * scale->x;
	float height = float(*cy) * scale->y;
	const float width_difference = bounds.x - std::fabs(width);
	const float height_difference = bounds.y - std::fabs(height);
	*cx = truncated_size(bounds.x);
	*cy = truncated_size(bounds.y);

	const uint32_t alignment = item->bounds_align;
	// The difference is negated because place subtracts the origin. A picture 400 wide centred in
	// bounds of 600 gets an origin of -100 and so moves 100 to the right.
	origin->x += float(aligned_offset(alignment, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT,
					  saturate_to_int64(-double(width_difference))));
	origin->y += float(aligned_offset(alignment, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM,
					  saturate_to_int64(-double(height_difference))));

	const uint32_t type = item->bounds_type;
	const bool cuts = type == VUK_BOUNDS_SCALE_OUTER || type == VUK_BOUNDS_SCALE_TO_WIDTH ||
			  type == VUK_BOUNDS_SCALE_TO_HEIGHT;
	// These three types match the bounds on at least one axis, so only the other can overflow and
	// one branch is enough. The margin of 0.1 pixel keeps float rounding from causing a cut.
	if (item->crop_to_bounds && cuts && (double(width_difference) < -0.1 || double(height_difference) < -0.1)) {
		vuk_item_crop &crop = item->bounds_crop;
		if (double(width_difference) < -0.1)
			crop_axis_to_bounds({width_difference, scale->x, width, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT,
					     &origin->x, &crop.left, &crop.right},
					    alignment);
		else
			crop_axis_to_bounds({height_difference, scale->y, height, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM,
					     &origin->y, &crop.top, &crop.bottom},
					    alignment);
	}

	// A mirrored picture extends to the negative side of its origin; adding its negative length
	// moves it back over the bounds. This needs the length from before the cut.
	origin->x += std::fmin(width, 0.0f);
	origin->y += std::fmin(height, 0.0f);
}

// Rebuilds both matrices from the item's settings and the present size of its source. Returns
// false with nothing changed while updates are deferred, so that update_item_transform sends no
// signal.
bool recompute_item_transform(vuk_sceneitem *item, bool update_texture)
{
	if (item->defer_update > 0)
		return false;
	settle_relative_units(item);
	// Cleared before the size is taken: the cut from the previous run would otherwise shrink the
	// picture that is about to be fitted.
	item->bounds_crop = {};
	const uint32_t width = vuk_source_get_width(item->source);
	const uint32_t height = vuk_source_get_height(item->source);

	// A nested scene that changed size keeps cutting the same part of its picture.
	if (update_texture && item->is_scene && item->last_width && item->last_height) {
		const float x_ratio = float(width) / float(item->last_width);
		const float y_ratio = float(height) / float(item->last_height);
		// If the nested scene goes from 1920 to 960 wide, a left crop of 300 becomes 150;
		// fractions are dropped. The test on the last sizes above keeps the ratios from dividing
		// by zero on the first run.
		item->crop.left = saturate_to_int32(float(item->crop.left) * x_ratio);
		item->crop.right = saturate_to_int32(float(item->crop.right) * x_ratio);
		item->crop.top = saturate_to_int32(float(item->crop.top) * y_ratio);
		item->crop.bottom = saturate_to_int32(float(item->crop.bottom) * y_ratio);
	}
	// update_transforms_and_prune compares these with the source's size each time to notice a
	// change.
	item->last_width = width;
	item->last_height = height;

	uint32_t cx = item_cut_size(width, item->crop.left, item->crop.right, item->bounds_crop.left,
				    item->bounds_crop.right);
	uint32_t cy = item_cut_size(height, item->crop.top, item->crop.bottom, item->bounds_crop.top,
				    item->bounds_crop.bottom);
	const vec2 cut_x_y = make_vec2(float(cx), float(cy));

	vec2 scale = item->absolute_coordinates ? item->scale : scale_from_relative(item->scale, item);
	const vec2 position = item->absolute_coordinates ? item->pos : pos_from_relative(item->pos, item);

	vec2 origin;
	vec2_zero(&origin);
	int32_t w = 0;
	int32_t h = 0;
	if (item->bounds_type == VUK_BOUNDS_NONE) {
		// Keeps the sign of the scale: a mirrored item has a negative width, and halving it in
		// align_origin still centres the picture on the position.
		w = static_cast<int32_t>(saturate_to_int64(float(cx) * scale.x));
		h = static_cast<int32_t>(saturate_to_int64(float(cy) * scale.y));
	} else {
		calculate_item_bounds(item, &origin, &scale, &cx, &cy);
		w = static_cast<int32_t>(cx);
		h = static_cast<int32_t>(cy);
	}
	// Adds to the offset inside the bounds already in `origin`; `align` places the whole box
	// around the item's position, `bounds_align` the picture within the box.
	align_origin(&origin, item->align, w, h);
	place(&item->draw_transform, scale, origin, item->rot, position);
	item->output_scale = scale;

	const vec2 box = item->bounds_type == VUK_BOUNDS_NONE ? make_vec2(scale.x * cut_x_y.x, scale.y * cut_x_y.y)
							      : bounds_in_pixels(item);
	item->box_scale = box;
	vec2 box_origin;
	vec2_zero(&box_origin);
	align_origin(&box_origin, item->align, saturate_to_int64(box.x), saturate_to_int64(box.y));
	// Scaling by the box's own size makes this matrix map a unit square onto the item's box,
	// whatever the size of the picture.
	place(&item->box_transform, box, box_origin, item->rot, position);
	// Only the full pass clears the mark. After a call without `update_texture` it stays as it
	// was, so a marked item is still recomputed by update_transforms_and_prune.
	if (update_texture)
		item->update_transform.exchange(false);
	return true;
}

void update_item_transform(vuk_sceneitem *item, bool update_texture)
{
	if (recompute_item_transform(item, update_texture) && item->parent)
		signal_item(item->parent, "item_transform", item);
}

// Expects the scene's video mutex to be held, as the recursion does for an inner scene. Items
// taken out are collected in `detached` across all levels and are not released here; that is left
// to the caller.
void update_transforms_and_prune(vuk_scene *scene, std::vector<vuk_sceneitem *> &detached, vuk_sceneitem *group,
				 bool size_changed)
{
	bool rebuild = group && group->update_group_resize;
	vuk_sceneitem *item = scene->first_item;
	while (item) {
		// Read before the item can be detached, as detaching takes it out of the list being
		// walked.
		vuk_sceneitem *next = item->next;
		if (!item->source || vuk_source_removed(item->source)) {
			// The audio thread walks the same list under the audio lock alone.
			mutex_lock audio_lock(&scene->audio_mutex);
			detach_scene_item(item);
			detached.push_back(item);
			rebuild = true;
			item = next;
			continue;
		}
		// The contents go first: fitting the group to them can change its size or mark its item,
		// and the test below must see the outcome in this same pass.
		if (item->is_group) {
			vuk_scene *inner = vuk_group_from_source(item->source);
			if (inner) {
				mutex_lock inner_lock(&inner->video_mutex);
				update_transforms_and_prune(inner, detached, item, size_changed);
			}
		}
		if (!item->update_transform && !size_changed &&
		    vuk_source_get_width(item->source) == item->last_width &&
		    vuk_source_get_height(item->source) == item->last_height) {
			item = next;
			continue;
		}
		// A deferred item changes nothing here and keeps its mark, so it is tried again on the
		// next pass until the deferral ends.
		update_item_transform(item, true);
		rebuild = true;
		item = next;
	}
	// The group follows its items once they all are up to date.
	if (rebuild && group)
		fit_group_to_items(group, size_changed);
}
