// The video side of a source record: filter chain links, the colour-space render target, queued
// media controls and the asynchronous frame state; and the internal steps the video files share.
#pragma once

#include "vuk-source-frame.h"
#include "graphics/graphics.h"
#include "graphics/effect.h"

#include <cstdint>
#include <pthread.h>
#include <vector>

struct vuk_media_action {
	uint32_t kind;
	bool pause;
	int64_t ms;
};

struct async_cache_entry {
	vuk_source_frame *frame;
	int32_t idle;
	bool used;
};

struct caption_entry {
	vuk_source_caption_t callback;
	void *param;
};

// The textures one picture is uploaded into: channel textures converted through the target, or
// the single frame texture in slot 0 without a target.
struct async_texture_set {
	gs_texture *textures[MAX_AV_PLANES];
	gs_texrender *target;
};

// Channel textures of a conversion kind: count, and each one's size and pixel format.
struct async_channel_layout {
	int32_t count;
	uint32_t widths[MAX_AV_PLANES];
	uint32_t heights[MAX_AV_PLANES];
	enum gs_color_format formats[MAX_AV_PLANES];
};

// What the current set's converted picture (its target, or its texture converted by the CPU) was
// last made from: a still picture sent again (a test pattern, a paused clip) then needs no upload
// and no conversion. Empty while unknown.
struct async_converted_frame {
	const void *picture = nullptr;
	std::vector<float> params;
	// The frame's planes one after the other, whole, or only their sampled rows while the
	// picture keeps moving.
	std::vector<uint8_t> planes;
	bool whole = false;
	// Frames in a row whose sampled rows or inputs differed from the frame's before.
	uint32_t moving_frames = 0;
};

// What the last prepared frame looked like; the upload's textures follow it.
struct async_texture_state {
	uint32_t width;
	uint32_t height;
	enum video_format format;
	bool full_range;
	uint8_t trc;
	bool prepared;
	bool gpu_conversion;
	// Converted by the CPU into the single texture, with the channels still describing the planes,
	// and the rows that conversion works on.
	bool cpu_conversion;
	std::vector<uint8_t> conversion_rows;
	async_channel_layout channels;
	bool flip;
	bool linear_alpha;
	async_texture_set current;
	// The first field of a deinterlacing pair, in the same layout.
	async_texture_set previous;
	async_converted_frame converted;
};

// Field times of a deinterlaced frame are reached this early (1 ms), so that a field due at the
// next video tick is not missed by a rounding of the clock.
constexpr uint64_t deinterlace_field_lead = 1000000;

// Deinterlacing of an asynchronous source; the previous frame's slot is the frame state's.
struct async_deinterlace_state {
	enum vuk_deinterlace_mode mode;
	gs_effect *effect;
	bool top_field_first = true;
	// Video time minus the last chosen frame's timestamp; 0 while not set.
	uint64_t offset;
	uint64_t frame_timestamp;
	uint32_t half_duration;
	// The previous picture was handled in this frame interval.
	bool rendered;
};

struct vuk_source_video_state {
	bool showing;
	bool active;
	bool rendering_filter;
	bool texcoords_centered;

	pthread_mutex_t filter_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	std::vector<vuk_source *> filters;
	vuk_source *filter_parent;
	vuk_source *filter_target;
	gs_texrender *filter_texrender;
	enum vuk_allow_direct_render allow_direct;
	bool filter_bypass_active;
	gs_texrender *color_space_texrender;
	// A transition's computed size, kept by the transition's own tick.
	uint32_t transition_width;
	uint32_t transition_height;

	pthread_mutex_t media_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<vuk_media_action> media_actions;

	// Asynchronous frames, guarded by the frame mutex unless said otherwise.
	pthread_mutex_t frame_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	uint64_t last_frame_ts;
	uint64_t last_sys_timestamp;
	bool frame_taken;
	int64_t timing_adjust;
	vuk_source_frame *cur_frame;
	vuk_source_frame *prev_frame;
	bool async_active;
	bool texture_update;
	bool unbuffered;
	bool decoupled;
	int32_t rotation;
	vuk_source_frame *preload_frame;
	std::vector<async_cache_entry> cache;
	std::vector<vuk_source_frame *> queue;
	uint32_t cache_width;
	uint32_t cache_height;
	enum video_format cache_format;
	bool cache_full_range;
	uint8_t cache_trc;
	uint64_t last_uploaded_ts;
	async_texture_state texture;
	async_deinterlace_state deinterlace;
	bool warned_unplanned_format;

	pthread_mutex_t caption_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<caption_entry> caption_callbacks;
};

// Base size (transition, plug-in, filter target, or the rotated asynchronous picture).
uint32_t source_base_width(vuk_source *source);
uint32_t source_base_height(vuk_source *source);
EXPORT gs_color_space async_picture_color_space(enum video_format format, uint8_t trc);

// The technique of the default effect and its multiplier that take a picture from one colour
// space into another at SDR white level `white`; no technique when it draws directly.
struct color_conversion {
	const char *technique;
	float multiplier;
};
EXPORT color_conversion choose_color_conversion(gs_color_space source_space, gs_color_space target_space, float white);

// Calls the type's own video_render, through an intermediate target when the source's colour
// space differs from the render target's.
void source_color_converted_render(vuk_source *source, gs_effect *effect);
// The source's own drawing, the default effect's, and the async draw of a parent filters reach.
void source_draw_own(vuk_source *source);
void source_draw_as_filter_parent(vuk_source *parent);

// Filters: whether a source can carry a filter, and the removal that destruction shares.
bool source_filter_compatible(const vuk_source *source, const vuk_source *filter);
// Detaches a filter with its signals; false when it was not on the source. The chain's reference
// is the caller's to drop.
bool source_filter_detach(vuk_source *source, vuk_source *filter);
// Strong references to the filters, outermost first, taken under the filter lock; filters being
// destroyed are left out. The caller releases them.
std::vector<vuk_source *> hold_source_filters(vuk_source *source);

// The asynchronous clock: a timestamp further than the jump from the clock restarts it; a later
// frame replaces a due one only when the clock is past it by the tolerance.
constexpr uint64_t async_max_timestamp_jump = 2000000000;
constexpr uint64_t async_replace_tolerance = 2000000;
inline uint64_t async_time_distance(uint64_t a, uint64_t b)
{
	return a > b ? a - b : b - a;
}

// Steps of the video tick: frame selection of asynchronous sources and the queued media controls.
void source_async_tick(vuk_source *source);
void source_run_media_actions(vuk_source *source);
// The render-time take of the current frame, once per frame interval.
void source_async_render_update(vuk_source *source);

// Frame records: made zeroed over one plane buffer; a count of 0 destroys them.
EXPORT bool async_format_has_planes(enum video_format format);
// The planes the source frame's format carries, with the destination's line counts.
void source_frame_copy_planes(vuk_source_frame *dst, const vuk_source_frame *src);
vuk_source_frame *source_frame_create(enum video_format format, uint32_t width, uint32_t height);
void source_frame_destroy(vuk_source_frame *frame);
void source_frame_addref(vuk_source_frame *frame);
// True when that was the last count and the frame is gone.
bool source_frame_release(vuk_source_frame *frame);
// Everything but the destination's planes, size, format, count and previous-frame flag.
void source_frame_copy_data(vuk_source_frame *dst, const vuk_source_frame *src);

// The frame cache, under the frame mutex: the take copies a delivered frame into a free entry
// (null when the queue was full); the flush drops cache, queue and the current frames.
vuk_source_frame *source_cache_take(vuk_source *source, const vuk_source_frame *frame);
void source_cache_flush(vuk_source *source);
void source_return_to_cache(vuk_source *source, vuk_source_frame *frame);
bool source_async_prepare_textures(vuk_source *source, const vuk_source_frame *frame);

// Conversion kinds of asynchronous frames: frames of one kind share a texture layout.
enum async_conversion_kind {
	ASYNC_KIND_NONE,
	ASYNC_KIND_NV12,
	ASYNC_KIND_420,
	ASYNC_KIND_420_PQ,
	ASYNC_KIND_420_ALPHA,
	ASYNC_KIND_422,
	ASYNC_KIND_422_16,
	ASYNC_KIND_422_ALPHA,
	ASYNC_KIND_PACKED_422,
	ASYNC_KIND_444,
	ASYNC_KIND_444_16,
	ASYNC_KIND_444_ALPHA,
	ASYNC_KIND_444_ALPHA_16,
	ASYNC_KIND_PACKED_444_ALPHA,
	ASYNC_KIND_GREY,
	ASYNC_KIND_LIMITED_RGB,
	ASYNC_KIND_BGR3,
	ASYNC_KIND_420_10,
	ASYNC_KIND_P010,
	ASYNC_KIND_V210,
	ASYNC_KIND_R10L,
};
EXPORT async_conversion_kind async_conversion_kind_of(enum video_format format, bool full_range, uint8_t trc);
// The format of the conversion target, or of the single texture without conversion.
EXPORT enum gs_color_format async_final_format(enum video_format format, uint8_t trc);
// The channel textures a kind converts from; false for the kind that needs no conversion.
EXPORT bool async_channel_layout_of(enum video_format format, bool full_range, uint8_t trc, uint32_t width,
				    uint32_t height, async_channel_layout *layout);
// The technique of the format-conversion effect for a frame; null for formats it cannot convert.
EXPORT const char *async_conversion_technique(enum video_format format, bool full_range, uint8_t trc);

// The upload: textures (re)made for a frame's layout, one texture set filled from a frame, the
// render-time take, the draw of the current picture, and the set's release.
void source_async_create_texture_set(vuk_source *source, async_texture_set *set);
void source_async_destroy_texture_set(async_texture_set *set);
void source_async_upload(vuk_source *source, const vuk_source_frame *frame, async_texture_set *set);
void source_async_draw(vuk_source *source);
// The picture a set shows: the target's texture, else texture 0.
EXPORT gs_texture *async_texture_set_picture(const async_texture_set &set);
// True when `picture` already holds this frame's conversion, as `kept` proves; otherwise keeps what
// the picture is about to be made from.
bool async_converted_already(async_converted_frame &kept, const vuk_source_frame *frame,
			     const async_channel_layout &channels, const void *picture);

// Deinterlacing: the pair choice of the tick (under the frame mutex), the render-time update of
// the previous picture, and the draw of both fields.
void source_deinterlace_choose_pair(vuk_source *source, uint64_t now);
void source_deinterlace_render_update(vuk_source *source);
void source_deinterlace_draw(vuk_source *source);
// The core's effect of a mode, loaded on first use; null for 0, unknown modes and failed loads.
EXPORT gs_effect *deinterlace_effect_for_mode(enum vuk_deinterlace_mode mode);
// The previous-frame textures in the current layout, with the graphics context held.
void source_deinterlace_create_textures(vuk_source *source);
// The async path's draw for the mode: deinterlaced when a mode is set.
void source_async_draw_picture(vuk_source *source);
