/* The encoder type record that modules register, and the encoder calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "util/signal.h"

/* A module describes an encoder type by filling vuk_encoder_info and registering it; programs then
   create encoders by that type's id, for video or for one audio mix, and hold them through strong
   or weak references. The encode callbacks fill an encoder_packet and say separately whether one
   came out. */
VUK_C_BEGIN

enum vuk_encoder_type {
	VUK_ENCODER_AUDIO = 0,
	VUK_ENCODER_VIDEO = 1,
};

/* The capabilities are separate bits of vuk_encoder_info::caps and combine with |: PASS_TEXTURE
   with ROI gives 2 + 16 = 18. */
#define VUK_ENCODER_CAP_DEPRECATED (1 << 0)
#define VUK_ENCODER_CAP_PASS_TEXTURE (1 << 1)
#define VUK_ENCODER_CAP_DYN_BITRATE (1 << 2)
#define VUK_ENCODER_CAP_INTERNAL (1 << 3)
#define VUK_ENCODER_CAP_ROI (1 << 4)
#define VUK_ENCODER_CAP_SCALING (1 << 5)

struct encoder_frame;
struct gs_texture;

/* What an encoder hands its receivers; the rest of the record comes with packet timing. */
struct encoder_packet {
	uint8_t *data;
	size_t size;
	int64_t pts;
	int64_t dts;
	/* Numerator and denominator of the unit that pts and dts count in: with 1/60, a pts of 120
	   stands for 2 seconds. */
	int32_t timebase_num;
	int32_t timebase_den;
	bool keyframe;
	vuk_encoder *encoder;
};

/* A shared two-plane texture as texture encoders receive it. */
struct encoder_texture {
	uint32_t handle;
	struct gs_texture *tex[4];
};
struct audio_convert_info;
struct video_scale_info;

/* 184 bytes. */
struct vuk_encoder_info {
	const char *id;
	enum vuk_encoder_type type;
	const char *codec;
	const char *(*get_name)(void *type_data);
	void *(*create)(vuk_data *settings, vuk_encoder *encoder);
	void (*destroy)(void *data);
	/* The return value means success and *received_packet means output. Success without a packet
	   sends the receivers nothing, while a failure makes send_off_encoder_packet clear them. */
	bool (*encode)(void *data, struct encoder_frame *frame, struct encoder_packet *packet, bool *received_packet);
	size_t (*get_frame_size)(void *data);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	bool (*update)(void *data, vuk_data *settings);
	bool (*get_extra_data)(void *data, uint8_t **extra_data, size_t *size);
	bool (*get_sei_data)(void *data, uint8_t **sei_data, size_t *size);
	void (*get_audio_info)(void *data, struct audio_convert_info *info);
	void (*get_video_info)(void *data, struct video_scale_info *info);
	void *type_data;
	void (*free_type_data)(void *type_data);
	uint32_t caps;
	/* This and get_properties2 also get type_data, so one function can serve several registered
	   types. */
	void (*get_defaults2)(vuk_data *settings, void *type_data);
	vuk_properties *(*get_properties2)(void *data, void *type_data);
	bool (*encode_texture)(void *data, uint32_t handle, int64_t pts, uint64_t lock_key, uint64_t *next_key,
			       struct encoder_packet *packet, bool *received_packet);
	/* Takes an encoder_texture in place of the bare handle, which adds up to four texture
	   pointers; the other parameters match encode_texture. */
	bool (*encode_texture2)(void *data, struct encoder_texture *texture, int64_t pts, uint64_t lock_key,
				uint64_t *next_key, struct encoder_packet *packet, bool *received_packet);
	uint32_t (*get_priming_samples)(void *data);
};

EXPORT void vuk_register_encoder_s(const struct vuk_encoder_info *info, size_t size);
/* Passes the size the module was compiled with. Fields must therefore keep their order and new
   ones go at the end, or modules already built would have their callbacks read from the wrong
   places. */
#define vuk_register_encoder(info) vuk_register_encoder_s(info, sizeof(struct vuk_encoder_info))

EXPORT vuk_encoder *vuk_video_encoder_create(const char *id, const char *name, vuk_data *settings,
					     vuk_data *hotkey_data);
EXPORT vuk_encoder *vuk_audio_encoder_create(const char *id, const char *name, vuk_data *settings, size_t mixer_idx,
					     vuk_data *hotkey_data);
EXPORT void vuk_encoder_release(vuk_encoder *encoder);
EXPORT vuk_encoder *vuk_encoder_get_ref(vuk_encoder *encoder);
EXPORT vuk_weak_encoder *vuk_encoder_get_weak_encoder(vuk_encoder *encoder);
EXPORT void vuk_weak_encoder_addref(vuk_weak_encoder *weak);
EXPORT void vuk_weak_encoder_release(vuk_weak_encoder *weak);
/* Gives null once the encoder is gone, otherwise a strong reference that the caller must release. */
EXPORT vuk_encoder *vuk_weak_encoder_get_encoder(vuk_weak_encoder *weak);
EXPORT bool vuk_weak_encoder_references_encoder(vuk_weak_encoder *weak, vuk_encoder *encoder);
EXPORT const char *vuk_encoder_get_name(const vuk_encoder *encoder);
EXPORT const char *vuk_encoder_get_id(const vuk_encoder *encoder);
EXPORT enum vuk_encoder_type vuk_encoder_get_type(const vuk_encoder *encoder);
/* The module that registered the encoder type, loaded or disabled; null for none. */
EXPORT vuk_module *vuk_encoder_get_module(const char *id);

VUK_C_END
