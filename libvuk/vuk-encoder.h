/* The encoder type record that modules register, and the encoder calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "vuk-modules.h"
#include "util/signal.h"
#include "media-io/video-io.h"
#include "media-io/audio-io.h"

VUK_C_BEGIN

enum vuk_encoder_type {
	VUK_ENCODER_AUDIO = 0,
	VUK_ENCODER_VIDEO = 1,
};

#define VUK_ENCODER_CAP_DEPRECATED (1 << 0)
#define VUK_ENCODER_CAP_PASS_TEXTURE (1 << 1)
#define VUK_ENCODER_CAP_DYN_BITRATE (1 << 2)
#define VUK_ENCODER_CAP_INTERNAL (1 << 3)
#define VUK_ENCODER_CAP_ROI (1 << 4)
#define VUK_ENCODER_CAP_SCALING (1 << 5)

struct gs_texture;

/* One encoded packet. A packet that owns its bytes keeps them in a counted buffer, the signed
 * 32-bit count stored just before the first byte; packets straight from an encode call are not
 * counted. */
struct vuk_encoder_packet {
	uint8_t *data;
	size_t size;
	int64_t pts;
	int64_t dts;
	int32_t timebase_num;
	int32_t timebase_den;
	enum vuk_encoder_type type;
	bool keyframe;
	int64_t dts_usec;
	int64_t sys_dts_usec;
	int priority;
	int drop_priority;
	size_t track_idx;
	vuk_encoder *encoder;
};

/* What an encode call receives: one video frame, or frame-size audio frames in every plane. */
struct encoder_raw_frame {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint32_t frames;
	int64_t pts;
};

/* When a frame was captured and encoded, ns on the core clock; pts finds a packet's record. */
struct encoder_packet_timing {
	int64_t pts;
	uint64_t capture_time;
	uint64_t encode_request_time;
	uint64_t encode_complete_time;
	uint64_t interleave_request_time;
};

/* A region of interest in the encoder's input size before scaling. */
struct encoder_roi {
	uint32_t top;
	uint32_t bottom;
	uint32_t left;
	uint32_t right;
	float priority;
};

/* A shared two-plane texture as texture encoders receive it. */
struct encoder_texture {
	uint32_t handle;
	struct gs_texture *tex[4];
};
struct audio_convert_request;
struct video_scale_request;

/* 184 bytes. */
struct vuk_encoder_info {
	const char *id;
	enum vuk_encoder_type type;
	const char *codec;
	const char *(*get_name)(void *type_data);
	void *(*create)(vuk_data *settings, vuk_encoder *encoder);
	void (*destroy)(void *data);
	bool (*encode)(void *data, struct encoder_raw_frame *frame, struct vuk_encoder_packet *packet,
		       bool *received_packet);
	size_t (*get_frame_size)(void *data);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	bool (*update)(void *data, vuk_data *settings);
	bool (*get_extra_data)(void *data, uint8_t **extra_data, size_t *size);
	bool (*get_sei_data)(void *data, uint8_t **sei_data, size_t *size);
	void (*get_audio_info)(void *data, struct audio_convert_request *info);
	void (*get_video_info)(void *data, struct video_scale_request *info);
	void *type_data;
	void (*free_type_data)(void *type_data);
	uint32_t caps;
	void (*get_defaults2)(vuk_data *settings, void *type_data);
	vuk_properties *(*get_properties2)(void *data, void *type_data);
	bool (*encode_texture)(void *data, uint32_t handle, int64_t pts, uint64_t lock_key, uint64_t *next_key,
			       struct vuk_encoder_packet *packet, bool *received_packet);
	bool (*encode_texture2)(void *data, struct encoder_texture *texture, int64_t pts, uint64_t lock_key,
				uint64_t *next_key, struct vuk_encoder_packet *packet, bool *received_packet);
	uint32_t (*get_priming_samples)(void *data);
};

EXPORT void vuk_register_encoder_s(const struct vuk_encoder_info *info, size_t size);
#define vuk_register_encoder(info) vuk_register_encoder_s(info, sizeof(struct vuk_encoder_info))

typedef struct vuk_encoder_group vuk_encoder_group;
typedef void (*vuk_encoder_packet_callback)(void *param, struct vuk_encoder_packet *packet,
					    struct encoder_packet_timing *timing);

/* Creation, references and the type's queries by id. */
EXPORT vuk_encoder *vuk_video_encoder_create(const char *id, const char *name, vuk_data *settings,
					     vuk_data *hotkey_data);
EXPORT vuk_encoder *vuk_audio_encoder_create(const char *id, const char *name, vuk_data *settings, size_t mixer_idx,
					     vuk_data *hotkey_data);
EXPORT void vuk_encoder_release(vuk_encoder *encoder);
EXPORT vuk_encoder *vuk_encoder_get_ref(vuk_encoder *encoder);
EXPORT vuk_weak_encoder *vuk_encoder_get_weak_encoder(vuk_encoder *encoder);
EXPORT void vuk_weak_encoder_addref(vuk_weak_encoder *weak);
EXPORT void vuk_weak_encoder_release(vuk_weak_encoder *weak);
EXPORT vuk_encoder *vuk_weak_encoder_get_encoder(vuk_weak_encoder *weak);
EXPORT bool vuk_weak_encoder_references_encoder(vuk_weak_encoder *weak, vuk_encoder *encoder);
EXPORT const char *vuk_encoder_get_display_name(const char *id);
EXPORT const char *vuk_get_encoder_codec(const char *id);
EXPORT enum vuk_encoder_type vuk_get_encoder_type(const char *id);
EXPORT uint32_t vuk_get_encoder_caps(const char *id);
EXPORT vuk_data *vuk_encoder_defaults(const char *id);
EXPORT vuk_properties *vuk_get_encoder_properties(const char *id);
EXPORT vuk_module *vuk_encoder_get_module(const char *id);
EXPORT enum vuk_module_load_state vuk_encoder_load_state(const char *id);

/* One encoder's identity, settings and state. */
EXPORT const char *vuk_encoder_get_name(const vuk_encoder *encoder);
EXPORT void vuk_encoder_set_name(vuk_encoder *encoder, const char *name);
EXPORT const char *vuk_encoder_get_id(const vuk_encoder *encoder);
EXPORT const char *vuk_encoder_get_codec(const vuk_encoder *encoder);
EXPORT enum vuk_encoder_type vuk_encoder_get_type(const vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_caps(const vuk_encoder *encoder);
EXPORT void *vuk_encoder_get_type_data(vuk_encoder *encoder);
EXPORT vuk_data *vuk_encoder_get_settings(const vuk_encoder *encoder);
EXPORT vuk_data *vuk_encoder_get_defaults(const vuk_encoder *encoder);
EXPORT vuk_properties *vuk_encoder_properties(const vuk_encoder *encoder);
EXPORT void vuk_encoder_update(vuk_encoder *encoder, vuk_data *settings);
EXPORT bool vuk_encoder_get_extra_data(const vuk_encoder *encoder, uint8_t **extra_data, size_t *size);
EXPORT uint32_t vuk_encoder_get_priming_samples(const vuk_encoder *encoder);
EXPORT const char *vuk_encoder_get_last_error(vuk_encoder *encoder);
EXPORT void vuk_encoder_set_last_error(vuk_encoder *encoder, const char *message);
EXPORT bool vuk_encoder_active(const vuk_encoder *encoder);
EXPORT bool vuk_encoder_paused(const vuk_encoder *encoder);
/* Only inside the type's create during initialisation: hands the encoder to another type of the
 * same kind and codec and returns that type's instance. */
EXPORT void *vuk_encoder_create_rerouted(vuk_encoder *encoder, const char *reroute_id);

/* Media input and scaling, set before initialisation. */
EXPORT void vuk_encoder_set_video(vuk_encoder *encoder, video_t *video);
EXPORT void vuk_encoder_set_audio(vuk_encoder *encoder, audio_t *audio);
EXPORT video_t *vuk_encoder_video(const vuk_encoder *encoder);
EXPORT video_t *vuk_encoder_parent_video(const vuk_encoder *encoder);
EXPORT audio_t *vuk_encoder_audio(const vuk_encoder *encoder);
EXPORT void vuk_encoder_set_scaled_size(vuk_encoder *encoder, uint32_t width, uint32_t height);
EXPORT void vuk_encoder_set_gpu_scale_type(vuk_encoder *encoder, enum vuk_scale_type gpu_scale_type);
EXPORT bool vuk_encoder_set_frame_rate_divisor(vuk_encoder *encoder, uint32_t divisor);
EXPORT void vuk_encoder_set_preferred_video_format(vuk_encoder *encoder, enum video_format format);
EXPORT void vuk_encoder_set_preferred_color_space(vuk_encoder *encoder, enum video_colorspace colorspace);
EXPORT void vuk_encoder_set_preferred_range(vuk_encoder *encoder, enum video_range_type range);
EXPORT enum video_format vuk_encoder_get_preferred_video_format(const vuk_encoder *encoder);
EXPORT enum video_colorspace vuk_encoder_get_preferred_color_space(const vuk_encoder *encoder);
EXPORT enum video_range_type vuk_encoder_get_preferred_range(const vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_width(const vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_height(const vuk_encoder *encoder);
EXPORT bool vuk_encoder_scaling_enabled(const vuk_encoder *encoder);
EXPORT bool vuk_encoder_gpu_scaling_enabled(vuk_encoder *encoder);
EXPORT enum vuk_scale_type vuk_encoder_get_scale_type(vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_frame_rate_divisor(const vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_sample_rate(const vuk_encoder *encoder);
EXPORT size_t vuk_encoder_get_frame_size(const vuk_encoder *encoder);
EXPORT size_t vuk_encoder_get_mixer_index(const vuk_encoder *encoder);
EXPORT bool vuk_encoder_video_tex_active(const vuk_encoder *encoder, enum video_format format);

/* Start, stop and packets. */
EXPORT void vuk_encoder_start(vuk_encoder *encoder, vuk_encoder_packet_callback new_packet, void *param);
EXPORT void vuk_encoder_stop(vuk_encoder *encoder, vuk_encoder_packet_callback new_packet, void *param);
EXPORT void vuk_encoder_packet_ref(struct vuk_encoder_packet *dst, struct vuk_encoder_packet *src);
EXPORT void vuk_encoder_packet_release(struct vuk_encoder_packet *packet);
EXPORT uint32_t vuk_encoder_get_encoded_frames(const vuk_encoder *encoder);
EXPORT int64_t vuk_encoder_get_pause_offset(const vuk_encoder *encoder);
EXPORT bool vuk_encoder_add_roi(vuk_encoder *encoder, const struct encoder_roi *roi);
EXPORT void vuk_encoder_clear_roi(vuk_encoder *encoder);
EXPORT bool vuk_encoder_has_roi(const vuk_encoder *encoder);
EXPORT uint32_t vuk_encoder_get_roi_increment(const vuk_encoder *encoder);
EXPORT void vuk_encoder_enum_roi(vuk_encoder *encoder, void (*enum_proc)(void *param, struct encoder_roi *roi),
				 void *param);

/* Groups of video encoders that start on one frame. */
EXPORT vuk_encoder_group *vuk_encoder_group_create(void);
EXPORT bool vuk_encoder_set_group(vuk_encoder *encoder, vuk_encoder_group *group);
EXPORT void vuk_encoder_group_destroy(vuk_encoder_group *group);

VUK_C_END
