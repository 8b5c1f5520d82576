// Texture encoders joining and leaving a mix, and their pause check.
#include "vuk-encoder-internal.hpp"
#include "vuk-encoder.h"
#include "media-io/video-io-internal.hpp"
#include "util/profiler.h"

bool vuk_mix_add_gpu_encoder(video_mix *mix, vuk_encoder *encoder)
{
	mix_gpu_encode &gpu = mix->gpu;
	mutex_lock lock(&gpu.mutex);
	// A thread left running by an encoder that failed on it still has its pool.
	if (!gpu.thread_started && !mix_start_gpu_encode(mix)) {
		mix_stop_gpu_encode(mix);
		gs_enter_context(vuk->video.context);
		mix_free_gpu_encode(mix);
		gs_leave_context();
		return false;
	}
	gpu.encoders.push_back(encoder);
	mix->gpu_encoder_active++;
	if (mix->video && __atomic_fetch_add(&mix->video->gpu_refs, 1, __ATOMIC_RELAXED) == 0 &&
	    !video_output_stopped(mix->video))
		video_output_reset_frame_counts(mix->video);
	return true;
}

void vuk_mix_remove_gpu_encoder(video_mix *mix, vuk_encoder *encoder)
{
	mix_gpu_encode &gpu = mix->gpu;
	bool last;
	{
		mutex_lock lock(&gpu.mutex);
		if (!std::erase(gpu.encoders, encoder))
			return;
		last = gpu.encoders.empty();
	}
	mix->gpu_encoder_active--;
	if (mix->video && __atomic_sub_fetch(&mix->video->gpu_refs, 1, __ATOMIC_RELAXED) == 0 &&
	    !video_output_stopped(mix->video))
		video_output_log_skipped_frames(mix->video);
	// An encoder failing on the thread itself leaves it running: it can neither wait for nor join itself.
	if (gpu.thread_started && pthread_equal(pthread_self(), gpu.thread))
		return;
	// The thread holds its own references: only a frame already begun may still use the encoder.
	if (gpu.inactive)
		os_event_wait(gpu.inactive);
	if (last)
		mix_end_gpu_encode(mix);
}

void mix_end_gpu_encode(video_mix *mix)
{
	mix_stop_gpu_encode(mix);
	gs_enter_context(vuk->video.context);
	{
		mutex_lock lock(&mix->gpu.mutex);
		mix_free_gpu_encode(mix);
	}
	gs_leave_context();
}

bool vuk_encoder_pause_passes(vuk_encoder *encoder, uint64_t timestamp)
{
	vuk_encoder_pause &pause = encoder->pause;
	mutex_lock lock(&pause.mutex);
	pause.last_video_ts = timestamp;
	if (!pause.pause_start)
		return true;
	if (timestamp == pause.pause_end) {
		pause.pause_start = 0;
		pause.pause_end = 0;
		return true;
	}
	return timestamp < pause.pause_start;
}
