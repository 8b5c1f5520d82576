// What a source's picture measures: its base size before filters, its size after them, and the
// colour space it draws in for a render target's preferences.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

namespace {

// Judged by the parent link and not by the type, so a filter that is not attached to a source
// counts as an ordinary source here.
bool is_filter(const vuk_source *source)
{
	return source->video.filter_parent != nullptr;
}

// True for 90, 270 and -90, false for 0 and 180, where width and height keep their places.
bool rotated(const vuk_source *source)
{
	return source->video.rotation % 180 != 0;
}

// Walks inward from the given source until something reports a size. Filters that are disabled,
// have no data or have no size callback hand on to their target; a filter without a target ends
// the walk with 0.
uint32_t base_size(vuk_source *source, bool width)
{
	while (source) {
		if (source->info.type == VUK_SOURCE_TYPE_TRANSITION)
			return source->enabled
				       ? (width ? source->video.transition_width : source->video.transition_height)
				       : 0;
		auto size = width ? source->info.get_width : source->info.get_height;
		// Being disabled matters only for filters here: a disabled ordinary source still reports
		// its size.
		if (source->context.data && size && (!is_filter(source) || source->enabled))
			return size(source->context.data);
		if (is_filter(source)) {
			source = source->video.filter_target;
			continue;
		}
		if (!source->video.async_active)
			return 0;
		const async_texture_state &picture = source->video.texture;
		// Picks the height when exactly one of the two swaps applies. A 1920x1080 picture turned
		// by 90 gives true == true for the width, so 1080, and false == true for the height, so
		// 1920.
		return width == rotated(source) ? picture.height : picture.width;
	}
	return 0;
}

uint32_t size_after_filters(vuk_source *source, bool width)
{
	if (!source->context.data)
		return 0;
	if (is_filter(source))
		return base_size(source, width);
	vuk_source *outer = source;
	// The lock is held through the walk because the outermost filter is used without a reference.
	// The mutex is recursive, so a size callback on this thread may take it again.
	mutex_lock lock(&source->video.filter_mutex);
	if (!source->video.filters.empty())
		outer = source->video.filters.front();
	return base_size(outer, width);
}

} // namespace

uint32_t source_base_width(vuk_source *source)
{
	return base_size(source, true);
}

uint32_t source_base_height(vuk_source *source)
{
	return base_size(source, false);
}

uint32_t vuk_source_get_width(vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_width") ? size_after_filters(source, true) : 0;
}

uint32_t vuk_source_get_height(vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_height") ? size_after_filters(source, false) : 0;
}

// Leaves out the source's filters, unlike vuk_source_get_width, which starts at the outermost one.
uint32_t vuk_source_get_base_width(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_base_width") || !source->context.data)
		return 0;
	return base_size(source, true);
}

uint32_t vuk_source_get_base_height(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_base_height") || !source->context.data)
		return 0;
	return base_size(source, false);
}

gs_color_space async_picture_color_space(enum video_format format, uint8_t trc)
{
	// The transfer curve is tested before the format, so a PQ picture in a ten-bit format is
	// extended and not merely 16F.
	if (trc == VIDEO_TRC_PQ || trc == VIDEO_TRC_HLG)
		return GS_CS_709_EXTENDED;
	// Relies on the order of the enum: a format inserted between these two values would be treated
	// as 16F as well.
	if (format >= VIDEO_FORMAT_I010 && format <= VIDEO_FORMAT_R10L)
		return GS_CS_SRGB_16F;
	return GS_CS_SRGB;
}

gs_color_space vuk_source_get_color_space(vuk_source *source, size_t count, const gs_color_space *preferred_spaces)
{
	// Moves to the source whose picture is really drawn: from a source without video to its
	// parent, from a disabled filter to its target. Each stop is checked anew, and one without
	// data ends the walk with plain sRGB.
	while (true) {
		if (!vuk_source_valid(source, "vuk_source_get_color_space") || !source->context.data)
			return GS_CS_SRGB;
		const uint32_t flags = source->info.output_flags;
		if (source->info.type != VUK_SOURCE_TYPE_FILTER && !(flags & VUK_SOURCE_VIDEO) &&
		    source->video.filter_parent) {
			source = source->video.filter_parent;
			continue;
		}
		if (!source->enabled && source->video.filter_target) {
			source = source->video.filter_target;
			continue;
		}
		break;
	}
	if (source->info.output_flags & VUK_SOURCE_ASYNC) {
		const async_texture_state &picture = source->video.texture;
		const gs_color_space space = async_picture_color_space(picture.format, picture.trc);
		if (!count || !preferred_spaces)
			return space;
		// The walk stops at the first equal entry, else at the last one.
		for (size_t i = 0; i < count; i++)
			if (preferred_spaces[i] == space)
				return space;
		// The result need not be the picture's own space: an extended picture with the preferences
		// sRGB, 16F gives 16F, so callers order their list with the best fallback last.
		return preferred_spaces[count - 1];
	}
	if (source->info.video_get_color_space)
		return source->info.video_get_color_space(source->context.data, count, preferred_spaces);
	return GS_CS_SRGB;
}

bool vuk_source_get_texcoords_centered(const vuk_source *source)
{
	return source && source->video.texcoords_centered;
}
