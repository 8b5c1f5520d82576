// Texture encoding of a video mix: the pool of shared two-plane textures, the queue the graphics
// thread fills and the thread that hands each frame to the mix's texture encoders.
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"
#include "util/threading.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <vector>

struct video_mix;

struct gpu_tex_frame {
	gs_texture *texture;
	gs_texture *texture_uv;
	uint32_t handle;
	uint64_t timestamp;
	uint64_t lock_key;
	int count;
	// The producer released its keyed lock and must acquire it again before writing.
	bool released;
};

// A mix's side of texture encoding; the queues hold at most the pool, so they never grow.
struct mix_gpu_encode {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<gpu_tex_frame> queue;
	std::vector<gpu_tex_frame> available;
	std::vector<vuk_encoder *> encoders;
	os_sem *semaphore = nullptr;
	os_event *inactive = nullptr;
	pthread_t thread = {};
	bool thread_started = false;
	std::atomic<bool> stop{false};
};

constexpr size_t GPU_ENCODE_POOL_SIZE = 10;

// With the mix's GPU encoder mutex held.
EXPORT bool mix_start_gpu_encode(video_mix *mix);
// Inside the graphics context with the mutex held, after the thread was joined.
EXPORT void mix_free_gpu_encode(video_mix *mix);
// Ends the thread after the last texture encoder left.
EXPORT void mix_stop_gpu_encode(video_mix *mix);
EXPORT void *vuk_gpu_encode_thread(void *param);
// Graphics-thread side: queues the converted frame for count intervals.
EXPORT void output_gpu_encoders(video_mix *mix, bool raw_active, struct frame_info info);
// Joins the thread and frees the pool; also for a mix destroyed with encoders left.
EXPORT void mix_end_gpu_encode(video_mix *mix);
// Texture-path encoder start and stop on a mix.
EXPORT bool vuk_mix_add_gpu_encoder(video_mix *mix, vuk_encoder *encoder);
EXPORT void vuk_mix_remove_gpu_encoder(video_mix *mix, vuk_encoder *encoder);
// Whether the encoder's pause record lets a frame at timestamp through.
EXPORT bool vuk_encoder_pause_passes(vuk_encoder *encoder, uint64_t timestamp);
EXPORT void send_off_encoder_packet(vuk_encoder *encoder, bool success, bool received,
				    struct vuk_encoder_packet *packet);
