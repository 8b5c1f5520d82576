// The video output record: plain data, so that a frame-rate-divided copy can be made by copying it.
#pragma once

#include "profile-name-internal.hpp"
#include "video-io.h"
#include "util/darray.h"
#include "util/threading.h"

#include <pthread.h>

struct video_input {
	struct video_scale_request conversion;
	video_scaler_t *scaler;
	struct video_frame frames[3];
	size_t current_frame;
	uint32_t frame_rate_divisor;
	uint32_t frame_rate_divisor_counter;
	video_output_callback callback;
	void *param;
};

struct cached_frame_info {
	struct video_frame frame;
	uint64_t timestamp;
	int skipped;
	int count;
};

struct video_output {
	struct video_output_info info;

	pthread_t thread;
	pthread_mutex_t data_mutex;
	bool stop;

	os_sem *update_semaphore;
	uint64_t frame_time;
	int32_t skipped_frames;
	int32_t total_frames;

	bool thread_started;
	bool mutexes_ready;

	pthread_mutex_t input_mutex;
	DARRAY(struct video_input) inputs;

	size_t available_frames;
	size_t first_added;
	size_t last_added;
	struct cached_frame_info cache[MAX_CACHE_SIZE];

	struct video_output *parent;
	bool raw_active;
	int32_t gpu_refs;

	media_profile_name profile_name;
};

// For texture encoders, which count frames on the pipe without being its consumers.
VUK_C_BEGIN
EXPORT void video_output_log_skipped_frames(video_t *video);
EXPORT void video_output_reset_frame_counts(video_t *video);
VUK_C_END
