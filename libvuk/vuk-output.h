/* The output type record that modules register, and the output calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "util/signal.h"

VUK_C_BEGIN

#define VUK_OUTPUT_VIDEO (1 << 0)
#define VUK_OUTPUT_AUDIO (1 << 1)
#define VUK_OUTPUT_AV (VUK_OUTPUT_VIDEO | VUK_OUTPUT_AUDIO)
#define VUK_OUTPUT_ENCODED (1 << 2)
#define VUK_OUTPUT_SERVICE (1 << 3)
#define VUK_OUTPUT_MULTI_TRACK (1 << 4)
#define VUK_OUTPUT_CAN_PAUSE (1 << 5)
#define VUK_OUTPUT_MULTI_TRACK_VIDEO (1 << 6)

struct video_data;
struct audio_data;
struct vuk_encoder_packet;

/* 192 bytes. */
struct vuk_output_info {
	const char *id;
	uint32_t flags;
	const char *(*get_name)(void *type_data);
	void *(*create)(vuk_data *settings, vuk_output *output);
	void (*destroy)(void *data);
	bool (*start)(void *data);
	void (*stop)(void *data, uint64_t ts);
	void (*raw_video)(void *data, struct video_data *frame);
	void (*raw_audio)(void *data, struct audio_data *frames);
	void (*encoded_packet)(void *data, struct vuk_encoder_packet *packet);
	void (*update)(void *data, vuk_data *settings);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	void *unused1;
	uint64_t (*get_total_bytes)(void *data);
	int (*get_dropped_frames)(void *data);
	void *type_data;
	void (*free_type_data)(void *type_data);
	float (*get_congestion)(void *data);
	int (*get_connect_time_ms)(void *data);
	const char *encoded_video_codecs;
	const char *encoded_audio_codecs;
	void (*raw_audio2)(void *data, size_t idx, struct audio_data *frames);
	const char *protocols;
};

EXPORT void vuk_register_output_s(const struct vuk_output_info *info, size_t size);
#define vuk_register_output(info) vuk_register_output_s(info, sizeof(struct vuk_output_info))

EXPORT vuk_output *vuk_output_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data);
EXPORT void vuk_output_release(vuk_output *output);
EXPORT vuk_output *vuk_output_get_ref(vuk_output *output);
EXPORT vuk_weak_output *vuk_output_get_weak_output(vuk_output *output);
EXPORT void vuk_weak_output_addref(vuk_weak_output *weak);
EXPORT void vuk_weak_output_release(vuk_weak_output *weak);
EXPORT vuk_output *vuk_weak_output_get_output(vuk_weak_output *weak);
EXPORT bool vuk_weak_output_references_output(vuk_weak_output *weak, vuk_output *output);
EXPORT const char *vuk_output_get_name(const vuk_output *output);
EXPORT const char *vuk_output_get_id(const vuk_output *output);
EXPORT signal_handler *vuk_output_get_signal_handler(const vuk_output *output);
/* The module that registered the output type, loaded or disabled; null for none. */
EXPORT vuk_module *vuk_output_get_module(const char *id);

VUK_C_END
