// Texture encoders joining and leaving a mix, their pause check and the hand-over of their
// packets to the receivers.
#include "vuk-internal.hpp"
#include "vuk-encoder.h"
#include "media-io/video-io-internal.hpp"
#include "util/profiler.h"

bool vuk_mix_add_gpu_encoder(video_mix *mix, vuk_encoder *encoder)
{
	mix_gpu_encode &gpu = mix->gpu;
	mutex_lock lock(&gpu.mutex);
	if (gpu.encoders.empty() && !mix_start_gpu_encode(mix)) {
		mix_stop_gpu_encode(mix);
		gs_enter_context(vuk->video.context);
		mix_free_gpu_encode(mix);
		gs_leave_context();
		return false;
	}
	gpu.encoders.push_back(encoder);
	mix->gpu_encoder_active++;
	if (mix->video)
		mix->video->gpu_refs++;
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
	if (mix->video)
		mix->video->gpu_refs--;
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

void send_off_encoder_packet(vuk_encoder *encoder, bool success, bool received, encoder_packet *packet)
{
	mutex_lock lock(&encoder->callbacks_mutex);
	if (!success) {
		blog(LOG_ERROR, "Error encoding with encoder '%s'", encoder->context.name);
		// A failed encoder feeds nobody until it is started again.
		encoder->receivers.clear();
		return;
	}
	if (!received)
		return;
	for (auto receiver = encoder->receivers.rbegin(); receiver != encoder->receivers.rend(); ++receiver) {
		profile_start("send_packet");
		receiver->new_packet(receiver->param, packet);
		profile_end("send_packet");
	}
}
