// The encoder's internal calls between its files: instance lifetime, media, the packet road and
// groups.
#pragma once

#include "core/vuk-internal.hpp"
#include "vuk-encoder.h"
#include "util/platform.h"

#include <algorithm>

// Instance lifetime (vuk-encoder-instance.cpp).
EXPORT bool vuk_encoder_initialize_internal(vuk_encoder *encoder);
EXPORT void encoder_shutdown(vuk_encoder *encoder);

// Media input (vuk-encoder-media.cpp, vuk-encoder-video-mix.cpp).
void encoder_set_video_internal(vuk_encoder *encoder, video_t *video);
void attach_encoder_video_mix(vuk_encoder *encoder);
// Gives a GPU-scaling encoder's own mix back; with the init lock held.
void detach_encoder_video_mix(vuk_encoder *encoder);
bool encoder_init_audio(vuk_encoder *encoder);
void free_encoder_audio_buffers(vuk_encoder *encoder);
video_t *encoder_root_video(video_t *video);

// Connection to the media (vuk-encoder-start.cpp).
// The encoding thread after an error and the stop of the last receiver may both end the connection:
// whoever takes it (clearing active) disconnects, the other leaves the encoder alone.
EXPORT void remove_encoder_connection(vuk_encoder *encoder, bool shutdown);
bool take_encoder_connection(vuk_encoder *encoder);
// Only by the one that took the connection.
void disconnect_encoder_media(vuk_encoder *encoder, bool shutdown);

// Packets (vuk-encoder-packets.cpp, vuk-encoder-audio.cpp).
EXPORT void receive_video(void *param, struct video_data *frame);
EXPORT void receive_audio(void *param, size_t mix_idx, struct audio_data *data);
EXPORT bool do_encode(vuk_encoder *encoder, struct encoder_raw_frame *frame, const uint64_t *frame_ts);
// Whether the pause drops the block; trims it when the pause starts or ends inside it.
EXPORT bool audio_pause_check(vuk_encoder_pause *pause, struct audio_data *data, size_t sample_rate, size_t block_size);
EXPORT void copy_encoder_packet(struct vuk_encoder_packet *dst, const struct vuk_encoder_packet *src);
void clear_encoder_audio(vuk_encoder *encoder);
// Outputs add themselves under the outputs lock and leave through this.
EXPORT void encoder_add_output(vuk_encoder *encoder, vuk_output *output);
EXPORT void encoder_remove_output(vuk_encoder *encoder, vuk_output *output);
// Other encoders of the same output; the first is the audio's paired video.
EXPORT void encoder_add_partner(vuk_encoder *encoder, vuk_encoder *partner);

// Groups (vuk-encoder-groups.cpp).
void encoder_group_member_started(vuk_encoder *encoder);
void encoder_group_member_stopped(vuk_encoder *encoder);
// After the last receiver left: frees a group told to destroy itself once idle.
void encoder_group_free_if_done(vuk_encoder_group *group);

// The error path: outputs told by a null packet, receivers dropped; the caller disconnects.
void encoder_fail(vuk_encoder *encoder);
// The waits before an encoder's first frame, shared by the raw and the texture path: true drops the
// frame at timestamp.
EXPORT bool encoder_waits_for_group(vuk_encoder *encoder, uint64_t timestamp);
EXPORT bool encoder_waits_for_partners(vuk_encoder *encoder, uint64_t timestamp);
