// The encoder's internal calls between its files: instance lifetime, media, the packet road and
// groups.
#pragma once

#include "core/vuk-core-internal.hpp"
#include "vuk-encoder-pause-internal.hpp"
#include "vuk-encoder.h"
#include "util/platform.h"

#include <algorithm>

// Encoders that start together on one frame; each member is held by one strong reference.
struct vuk_encoder_group {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	bool destroy_on_stop;
	std::vector<vuk_encoder *> members;
	size_t num_encoders_started;
	uint64_t start_timestamp;
};

struct vuk_encoder_receiver {
	vuk_encoder_packet_callback new_packet;
	void *param;
	bool sent_first_packet;
};

// One plane's queued audio: a ring of bytes that grows by doubling.
struct vuk_audio_queue {
	uint8_t *data;
	size_t capacity;
	size_t start;
	size_t size;
};

struct vuk_encoder {
	vuk_context_data context;
	struct vuk_encoder_info info;
	struct vuk_encoder_info orig_info;
	pthread_mutex_t init_mutex;

	uint32_t sample_rate;
	size_t plane_count;
	size_t block_size;
	size_t frame_size;
	size_t frame_size_bytes;
	size_t mixer_idx;

	uint32_t gpu_scale_type;
	uint32_t scaled_width;
	uint32_t scaled_height;
	uint32_t preferred_format;
	uint32_t preferred_colorspace;
	uint32_t preferred_range;

	std::atomic<bool> active;
	std::atomic<bool> paused;
	bool initialized;
	bool owns_info_id;

	uint32_t timebase_num;
	uint32_t timebase_den;
	uint32_t frame_rate_divisor;
	uint32_t frame_rate_divisor_counter;
	video_t *divided_video;
	uint32_t encoded_frames;

	pthread_mutex_t roi_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<encoder_roi> roi;
	uint32_t roi_increment;

	int64_t next_pts;
	vuk_audio_queue audio_queues[MAX_AV_PLANES];
	uint8_t *audio_frames[MAX_AV_PLANES];
	// Set by the first frame or block; the first data seen.
	bool first_received;
	std::vector<vuk_weak_encoder *> partner_encoders;
	int64_t first_dts_usec;
	uint64_t first_audio_ts;
	// 0 until the encoder took its first frame.
	uint64_t start_ts;
	struct vuk_encoder_group *encoder_group;

	pthread_mutex_t outputs_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<vuk_output *> outputs;

	void *media;
	video_t *media_before_mix;
	pthread_mutex_t callbacks_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	std::vector<vuk_encoder_receiver> receivers;
	std::vector<encoder_packet_timing> packet_timings;
	struct vuk_encoder_pause pause;

	const char *encode_profile_name;
	char *last_error;
	std::atomic<bool> reconfigure_requested;
};

const vuk_encoder_info *find_encoder_type(const char *id);
void vuk_encoder_destroy(vuk_encoder *encoder);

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
