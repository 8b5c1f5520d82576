/* The output type record that modules register, and the output calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "vuk-modules.h"
#include "util/signal.h"
#include "util/proc.h"
#include "media-io/video-io.h"
#include "media-io/audio-io.h"

VUK_C_BEGIN

#define VUK_OUTPUT_VIDEO (1 << 0)
#define VUK_OUTPUT_AUDIO (1 << 1)
#define VUK_OUTPUT_AV (VUK_OUTPUT_VIDEO | VUK_OUTPUT_AUDIO)
#define VUK_OUTPUT_ENCODED (1 << 2)
#define VUK_OUTPUT_SERVICE (1 << 3)
#define VUK_OUTPUT_MULTI_TRACK (1 << 4)
#define VUK_OUTPUT_CAN_PAUSE (1 << 5)
#define VUK_OUTPUT_MULTI_TRACK_VIDEO (1 << 6)

#define MAX_OUTPUT_VIDEO_ENCODERS 10
#define MAX_OUTPUT_AUDIO_ENCODERS 6

/* The code a run ends with, carried by the "stop" signal. */
#define VUK_OUTPUT_SUCCESS 0
#define VUK_OUTPUT_BAD_PATH -1
#define VUK_OUTPUT_CONNECT_FAILED -2
#define VUK_OUTPUT_INVALID_STREAM -3
#define VUK_OUTPUT_ERROR -4
#define VUK_OUTPUT_DISCONNECTED -5
#define VUK_OUTPUT_UNSUPPORTED -6
#define VUK_OUTPUT_NO_SPACE -7
#define VUK_OUTPUT_ENCODE_ERROR -8
#define VUK_OUTPUT_HDR_DISABLED -9

struct video_data;
struct audio_data;
struct vuk_encoder_packet;
struct encoder_packet_timing;
struct cea708_caption_data;

/* Delay flags: keep the delayed stream across a reconnect by growing the delay. */
#define VUK_OUTPUT_DELAY_PRESERVE (1 << 0)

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
	void *reserved;
	uint64_t (*get_total_bytes)(void *data);
	int (*get_frames_dropped)(void *data);
	void *type_data;
	void (*free_type_data)(void *type_data);
	float (*get_congestion)(void *data);
	int (*get_connect_time_ms)(void *data);
	const char *supported_video_codecs;
	const char *supported_audio_codecs;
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
EXPORT void *vuk_output_get_type_data(vuk_output *output);
EXPORT signal_handler *vuk_output_get_signal_handler(const vuk_output *output);
EXPORT proc_handler *vuk_output_get_proc_handler(const vuk_output *output);
/* The module that registered the output type, loaded or disabled; null for none. */
EXPORT vuk_module *vuk_output_get_module(const char *id);
EXPORT enum vuk_module_load_state vuk_output_load_state(const char *id);

/* Type queries by id. */
EXPORT const char *vuk_output_get_display_name(const char *id);
EXPORT uint32_t vuk_get_output_flags(const char *id);
EXPORT vuk_data *vuk_output_defaults(const char *id);
EXPORT vuk_properties *vuk_get_output_properties(const char *id);
EXPORT const char *vuk_get_output_supported_video_codecs(const char *id);
EXPORT const char *vuk_get_output_supported_audio_codecs(const char *id);
/* Calls back with every SERVICE output type that speaks the protocol, until the callback answers false. */
EXPORT void vuk_enum_output_types_with_protocol(const char *protocol, void *data,
						bool (*enum_cb)(void *data, const char *id));

/* Type, settings and state of one output. */
EXPORT uint32_t vuk_output_get_flags(const vuk_output *output);
EXPORT bool vuk_output_can_pause(const vuk_output *output);
EXPORT vuk_data *vuk_output_get_settings(const vuk_output *output);
EXPORT void vuk_output_update(vuk_output *output, vuk_data *settings);
EXPORT vuk_properties *vuk_output_properties(const vuk_output *output);
EXPORT bool vuk_output_active(const vuk_output *output);
EXPORT bool vuk_output_reconnecting(const vuk_output *output);
EXPORT const char *vuk_output_get_supported_video_codecs(const vuk_output *output);
EXPORT const char *vuk_output_get_supported_audio_codecs(const vuk_output *output);
EXPORT const char *vuk_output_get_protocols(const vuk_output *output);

/* Raw media and mixes. */
EXPORT void vuk_output_set_media(vuk_output *output, video_t *video, audio_t *audio);
EXPORT video_t *vuk_output_video(const vuk_output *output);
EXPORT audio_t *vuk_output_audio(const vuk_output *output);
EXPORT void vuk_output_set_mixer(vuk_output *output, size_t mixer_idx);
EXPORT size_t vuk_output_get_mixer(const vuk_output *output);
EXPORT void vuk_output_set_mixers(vuk_output *output, size_t mixers);
EXPORT size_t vuk_output_get_mixers(const vuk_output *output);

/* Encoder tracks: video 0 to 9, audio 0 to 5. */
EXPORT void vuk_output_set_video_encoder(vuk_output *output, vuk_encoder *encoder);
EXPORT void vuk_output_set_video_encoder2(vuk_output *output, vuk_encoder *encoder, size_t idx);
EXPORT void vuk_output_set_audio_encoder(vuk_output *output, vuk_encoder *encoder, size_t idx);
EXPORT vuk_encoder *vuk_output_get_video_encoder(const vuk_output *output);
EXPORT vuk_encoder *vuk_output_get_video_encoder2(const vuk_output *output, size_t idx);
EXPORT vuk_encoder *vuk_output_get_audio_encoder(const vuk_output *output, size_t idx);

EXPORT void vuk_output_set_service(vuk_output *output, vuk_service *service);
EXPORT vuk_service *vuk_output_get_service(const vuk_output *output);

/* Sizes and conversions. */
EXPORT void vuk_output_set_preferred_size(vuk_output *output, uint32_t width, uint32_t height);
EXPORT void vuk_output_set_preferred_size2(vuk_output *output, uint32_t width, uint32_t height, size_t idx);
EXPORT uint32_t vuk_output_get_width(const vuk_output *output);
EXPORT uint32_t vuk_output_get_height(const vuk_output *output);
EXPORT uint32_t vuk_output_get_width2(const vuk_output *output, size_t idx);
EXPORT uint32_t vuk_output_get_height2(const vuk_output *output, size_t idx);
EXPORT void vuk_output_set_video_conversion(vuk_output *output, const struct video_scale_request *conversion);
EXPORT void vuk_output_set_audio_conversion(vuk_output *output, const struct audio_convert_request *conversion);
EXPORT const struct video_scale_request *vuk_output_get_video_conversion(vuk_output *output);

/* Statistics and the last error. */
EXPORT uint64_t vuk_output_get_total_bytes(const vuk_output *output);
EXPORT int vuk_output_get_frames_dropped(const vuk_output *output);
EXPORT int vuk_output_get_total_frames(const vuk_output *output);
EXPORT float vuk_output_get_congestion(vuk_output *output);
EXPORT int vuk_output_get_connect_time_ms(vuk_output *output);
EXPORT void vuk_output_set_last_error(vuk_output *output, const char *message);
EXPORT const char *vuk_output_get_last_error(vuk_output *output);

/* Called with each interleaved packet just before the type gets it; the newest added runs first. */
typedef void (*vuk_output_packet_callback)(vuk_output *output, struct vuk_encoder_packet *packet,
					   struct encoder_packet_timing *timing, void *param);
EXPORT void vuk_output_add_packet_callback(vuk_output *output, vuk_output_packet_callback packet_cb, void *param);
EXPORT void vuk_output_remove_packet_callback(vuk_output *output, vuk_output_packet_callback packet_cb, void *param);

/* Asked before each reconnect, with the code the run would end with; false refuses it. */
typedef bool (*vuk_output_reconnect_callback)(void *data, vuk_output *output, int code);
EXPORT void vuk_output_set_reconnect_callback(vuk_output *output, vuk_output_reconnect_callback callback, void *param);

/* A run: the type's start may begin data capture, from its own thread if it likes (flags are
 * ignored, pass 0), and ends it with vuk_output_end_data_capture. */
EXPORT bool vuk_output_start(vuk_output *output);
EXPORT void vuk_output_stop(vuk_output *output);
EXPORT void vuk_output_force_stop(vuk_output *output);
EXPORT bool vuk_output_can_begin_data_capture(vuk_output *output, uint32_t flags);
EXPORT bool vuk_output_initialize_encoders(vuk_output *output, uint32_t flags);
EXPORT bool vuk_output_begin_data_capture(vuk_output *output, uint32_t flags);
EXPORT void vuk_output_end_data_capture(vuk_output *output);

/* The type's report that delivery ended; a disconnect may start a reconnect cycle instead. */
EXPORT void vuk_output_signal_stop(vuk_output *output, int code);
/* A retry limit of 0 turns reconnecting off; the delay of the first retry is in seconds. */
EXPORT void vuk_output_set_reconnect_settings(vuk_output *output, int retry_count, int retry_sec);

/* A delay in seconds for encoded outputs, in force from the next start. */
EXPORT void vuk_output_set_delay(vuk_output *output, uint32_t delay_sec, uint32_t flags);
EXPORT uint32_t vuk_output_get_delay(const vuk_output *output);
EXPORT uint32_t vuk_output_get_active_delay(const vuk_output *output);

/* Pausing cuts a window out of the media on video frame boundaries. */
EXPORT bool vuk_output_pause(vuk_output *output, bool pause);
EXPORT bool vuk_output_paused(const vuk_output *output);
EXPORT uint64_t vuk_output_get_pause_offset(vuk_output *output);

/* Captions for the video tracks: cc_data triplets, or a text shown for its duration in seconds. */
EXPORT void vuk_output_caption(vuk_output *output, const struct cea708_caption_data *captions);
EXPORT void vuk_output_output_caption_text1(vuk_output *output, const char *text);
EXPORT void vuk_output_output_caption_text2(vuk_output *output, const char *text, double display_duration);

VUK_C_END
