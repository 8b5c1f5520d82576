// The graphics part of the core: base effects, frame clock and counters, the video mixes and
// the steps of the graphics thread that render them.
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"
#include "media-io/video-io.h"
#include "util/circbuf.h"
#include "encoders/vuk-gpu-encode-internal.hpp"
#include "vuk-mix-srgb-tables.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <vector>

// Stopped and freed by shutdown in this order, before the audio part.
void vuk_stop_video(void);
void vuk_free_video(void);
void vuk_free_graphics(void);

struct vuk_view;
class mix_cpu_output;
struct mix_cpu_output_deleter {
	EXPORT void operator()(mix_cpu_output *output) const;
};

// A frame the pacing produced: rendered at timestamp, standing for count intervals.
struct frame_info {
	uint64_t timestamp;
	int count;
};

enum vuk_base_effect_slot {
	BASE_EFFECT_DEFAULT,
	BASE_EFFECT_DEFAULT_RECT,
	BASE_EFFECT_OPAQUE,
	BASE_EFFECT_SOLID,
	BASE_EFFECT_REPEAT,
	BASE_EFFECT_FORMAT_CONVERSION,
	BASE_EFFECT_BICUBIC,
	BASE_EFFECT_LANCZOS,
	BASE_EFFECT_AREA,
	BASE_EFFECT_BILINEAR_LOWRES,
	BASE_EFFECT_PREMULTIPLIED_ALPHA,
	// Deinterlacing, one per mode from discard to yadif doubled; loaded on first use.
	BASE_EFFECT_DEINTERLACE_FIRST,
	BASE_EFFECT_DEINTERLACE_LAST = BASE_EFFECT_DEINTERLACE_FIRST + 7,
	BASE_EFFECT_COUNT,
};

// The effect in a slot, created from the core's data file on first use; null while that fails.
gs_effect *vuk_core_effect_load(vuk_base_effect_slot slot, const char *file);

struct video_mix {
	struct vuk_view *view;
	gs_stagesurface *active_copy_surfaces[2][3];
	gs_stagesurface *copy_surfaces[2][3];
	gs_texture *convert_textures[3];
	gs_texture *encode_textures[3];
	gs_stagesurface *encode_copy_surfaces[2];
	gs_texture *render_texture;
	gs_texture *output_texture;
	// The bicubic scale's rows, made on the first frame that scales with it.
	gs_texture *scale_rows_texture;
	// Only on a renderer that draws on the CPU, where a read-back is a copy and the scale and
	// conversion cost far more: the base picture staged in turns, so that a frame whose picture
	// equals the last one keeps the planes converted from it.
	gs_stagesurface *base_copy_surfaces[2];
	bool base_copied[2];
	// convert_textures hold the planes of last frame's base picture, at these levels.
	bool base_planes_current;
	float base_planes_levels[2];
	// On a renderer that draws on the CPU, the output stage of raw frames (vuk-mix-cpu-output.hpp)
	// for the formats it handles: the base picture staged at the next frame's start in the slot
	// after last_base_slot, converted unless the planes hold it already. A frame whose texture
	// encoders need the GPU's planes takes the GPU's stage.
	std::unique_ptr<mix_cpu_output, mix_cpu_output_deleter> cpu_output;
	int last_base_slot;
	// cpu_output's planes hold the picture of this serial, and whether it was staged in
	// last_base_slot (else it was read where it was drawn).
	bool cpu_planes_ready;
	uint64_t cpu_planes_serial;
	bool cpu_planes_staged;
	// Where the renderer lets the CPU read render targets where it drew them: the canvas whose
	// picture the CPU stage reads during this frame's draws, which go into the spare canvas.
	gs_texture *lent_render_texture;
	gs_texture *spare_render_texture;
	// A frame drawn for the CPU stage: its picture's serial and whether its key vouches for it.
	bool cpu_stage_pending;
	uint64_t cpu_stage_serial;
	bool cpu_stage_key_known;
	// The serial of the picture the CPU stage converted last, and whether the one staged now goes
	// straight into the output's frame: a new picture its key vouches for, most likely followed
	// by another (a moving one), is spared the copy from the planes; one shown again is converted
	// into the planes, which keep it for its repeats.
	uint64_t cpu_converted_serial;
	bool cpu_convert_into_frame;
	enum gs_color_space render_space;
	bool texture_rendered;
	// The graphics frame whose picture render_texture holds, and the last frame a display, a
	// projector or a screenshot showed it: a mix that no output, tap or view receives is not drawn.
	uint64_t drawn_frame;
	std::atomic<uint64_t> shown_frame;
	// Set while the view is drawn, so that a view showing its own mix does not draw it again.
	bool drawing;
	// Changes with every new picture drawn into render_texture, from a count of the whole core
	// so that a mix made again at the same address never repeats one: a display compares it to
	// tell whether the picture it shows changed.
	uint64_t picture_serial;
	// The picture key (vuk-view-picture-key.cpp) of what render_texture holds, known or not, and
	// this frame's, kept here to spare an allocation a frame.
	std::vector<uint64_t> drawn_picture_key;
	bool drawn_picture_known;
	std::vector<uint64_t> picture_key;
	bool textures_copied[2];
	// A raw frame's planes drawn and left to stage at the start of the next frame.
	bool stage_pending;
	gs_texture *const *stage_targets;
	gs_texture *stage_texture;
	gs_stagesurface *const *stage_surfaces;
	int stage_planes;
	bool texture_converted;
	bool using_nv12_tex;
	bool using_p010_tex;
	struct circbuf vframe_info_buffer;
	struct circbuf vframe_info_buffer_gpu;
	gs_stagesurface *mapped_surfaces[3];
	int cur_texture;
	std::atomic<long> raw_active;
	std::atomic<long> gpu_encoder_active;
	bool gpu_was_active;
	bool raw_was_active;
	bool was_active;
	video_t *video;
	struct vuk_video_info ovi;
	bool gpu_conversion;
	const char *conversion_techs[3];
	bool conversion_needed;
	float conversion_width_i;
	float conversion_height_i;
	float color_matrix[16];
	bool mix_audio;
	mix_gpu_encode gpu;
	// A mix made only for encoders that scale on the GPU, shared by those asking for the same.
	bool encoder_only;
	long encoder_refs;
};

// The part of the core record the video mixes and the graphics thread own.
struct vuk_video_state {
	gs_effect *effects[BASE_EFFECT_COUNT] = {};
	gs_samplerstate *point_sampler = nullptr;
	gs_texture *transparent_texture = nullptr;
	// Decoded frames the CPU converts as fast as the effect would: chosen at graphics start on a
	// software renderer, where the effect runs on the CPU too.
	bool frames_convert_on_the_cpu = false;

	std::atomic<uint64_t> video_time{0};
	uint64_t frame_interval = 0;
	uint64_t half_interval = 0;
	std::atomic<uint64_t> average_frame_time{0};
	std::atomic<double> active_fps{0.0};
	std::atomic<uint32_t> total_frames{0};
	std::atomic<uint32_t> lagged_frames{0};
	// Counts the graphics thread's frames from 1; mixes note in which one they drew and were shown.
	std::atomic<uint64_t> frame_serial{0};
	// The last picture serial given to a mix.
	std::atomic<uint64_t> picture_serials{0};

	pthread_t thread = {};
	bool thread_started = false;

	// Decided from the renderer's name when the graphics start: a renderer that shades on the CPU
	// pays far more for drawing the scale and conversion passes than a CPU loop does.
	bool renderer_draws_on_the_cpu = false;
	bool output_stage_on_the_cpu = false;
	// The device's own sRGB transfer for the CPU's scaling, drawn by the first that needs it.
	mix_srgb_tables srgb_tables = {};
	bool srgb_tables_ready = false;

	// Usable before the first reset: views and taps may ask for mixes at any time.
	pthread_mutex_t mixes_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	std::vector<video_mix *> mixes;
	// Taken inside the mixes lock by whatever adds, removes or destroys a mix, and alone by a
	// lookup: the graphics thread holds the mixes lock while it draws, and an encoder's start that
	// waited for that frame began the recording late on a loaded machine.
	pthread_mutex_t mixes_list_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

	// Encoders whose group may start: stamped with the next frame time by the pacing.
	pthread_mutex_t encoder_group_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<struct vuk_weak_ref *> ready_encoder_groups;
};

// The result of one pacing step: the next nominal frame time and how many intervals it spans.
struct frame_pacing_step {
	uint64_t video_time;
	int count;
};

// Where the next frame starts after a frame that began at old_time and ended at now: one interval
// later when on time, else whole intervals later so missed frames are skipped, not rendered.
EXPORT frame_pacing_step frame_pacing_next(uint64_t old_time, uint64_t now, uint64_t interval, bool slept);

// Encoder groups (vuk-encoder-groups.cpp): a started member asks for its group's start time,
// which the pacing sets once all members started; the list is dropped when video is freed.
EXPORT void vuk_encoder_group_ready(vuk_encoder *encoder);
EXPORT void vuk_stamp_encoder_groups(uint64_t video_time);
void vuk_free_ready_encoder_groups(void);

// The device's sRGB transfer, drawn once in the graphics context; the formulas where drawing it fails.
const mix_srgb_tables &device_srgb_tables();

// Graphics initialisation and the mixes.
int vuk_init_graphics(const struct vuk_video_info *ovi);
EXPORT gs_effect *vuk_core_effect(enum vuk_base_effect_slot slot);
EXPORT video_mix *video_mix_create(const struct vuk_video_info *ovi);
EXPORT void video_mix_destroy(video_mix *mix);
// Appends or removes under the mixes mutex.
EXPORT void vuk_video_mix_add(video_mix *mix);
EXPORT void vuk_video_mix_remove(video_mix *mix);
// The mix whose raw video pipe this is, under the mixes mutex; null for none.
EXPORT video_mix *find_video_mix_by_output(video_t *video);
// The conversion a mix's output format needs (vuk-video-mix-conversion.cpp).
EXPORT void mix_set_conversion_techniques(video_mix *mix);
EXPORT bool mix_plane_target(const video_mix *mix, int plane, uint32_t *width, uint32_t *height,
			     gs_color_format *format);
EXPORT gs_color_format mix_render_format(int32_t output_format);
EXPORT gs_color_space mix_render_space(int32_t output_format, int32_t colorspace);
EXPORT void mix_set_color_matrix(video_mix *mix);
// Where mixes made from now on do their raw output stage; tests compare the two on one renderer.
EXPORT void vuk_set_mix_output_stage_on_the_cpu(bool on_the_cpu);
// The effect that scales the render texture to the output size.
EXPORT gs_effect *mix_choose_scale_effect(const video_mix *mix);
int vuk_init_video(const struct vuk_video_info *ovi);
// Destroys every mix; warns of views never removed.
void vuk_free_video_mixes(void);
EXPORT video_mix *vuk_main_mix(void);
bool vuk_video_active_internal(void);

// The graphics thread and its frame; the loop's own state lives on the thread's stack.
struct graphics_loop_context {
	uint64_t last_tick_time = 0;
	uint64_t interval = 0;
	uint64_t frame_time_total = 0;
	uint64_t elapsed_total = 0;
	uint32_t frame_count = 0;
	const char *profile_name = nullptr;
};
void *vuk_graphics_thread(void *param);
// One frame; false once every mix output stopped.
EXPORT bool graphics_loop_frame(graphics_loop_context &loop);
// Tests drive the frames themselves: video then starts without a graphics thread.
EXPORT void vuk_set_graphics_thread_disabled(bool disabled);
EXPORT void vuk_mix_output_frame(video_mix *mix);
// Whether anything receives the mix this frame: an output, a raw tap, a GPU encoder, a display
// that showed it last frame, or the main mix's rendered callbacks.
EXPORT bool vuk_mix_received(const video_mix *mix);
// For a display, projector or screenshot about to show the mix: notes it as shown and, when its
// picture is older than last frame's (nothing received it), draws it now.
EXPORT void vuk_mix_prepare_to_show(video_mix *mix);
EXPORT void vuk_update_mix_activity(void);
EXPORT void vuk_render_displays(void);
// Pushes one frame_info per active mix after the pacing step.
EXPORT void vuk_queue_frame_infos(uint64_t timestamp, int count);

// Copies the staged planes of a converted frame into a video frame.
EXPORT void vuk_copy_converted_frame(struct video_frame *output, uint8_t *const input[3], const uint32_t in_linesize[3],
				     const struct video_output_info *info);

// Canvas mixes: a canvas's mix from its stored settings, and its removal.
bool vuk_canvas_create_mix(struct vuk_canvas *canvas);
void vuk_canvas_clear_mix(struct vuk_canvas *canvas);
