// Raw consumers of the main pipeline: video frames from the main mix's output, counted on the
// mix so that video reads as active, and audio blocks from the core audio output.
#include "core/vuk-core-internal.hpp"

bool vuk_add_raw_video_callback2(const video_scale_request *conversion, uint32_t frame_rate_divisor,
				 void (*callback)(void *param, video_data *frame), void *param)
{
	if (!vuk)
		return false;
	video_t *video = vuk_get_video();
	video_mix *mix = find_video_mix_by_output(video);
	if (!video_output_connect2(video, conversion, frame_rate_divisor, callback, param))
		return false;
	if (mix)
		mix->raw_active++;
	return true;
}

bool vuk_add_raw_video_callback(const video_scale_request *conversion, void (*callback)(void *param, video_data *frame),
				void *param)
{
	return vuk_add_raw_video_callback2(conversion, 1, callback, param);
}

bool vuk_remove_raw_video_callback(void (*callback)(void *param, video_data *frame), void *param)
{
	if (!vuk)
		return false;
	video_t *video = vuk_get_video();
	video_mix *mix = find_video_mix_by_output(video);
	if (!video_output_disconnect2(video, callback, param))
		return false;
	if (mix)
		mix->raw_active--;
	return true;
}

bool vuk_add_raw_audio_callback(size_t mix_idx, const audio_convert_request *conversion,
				audio_output_callback_t callback, void *param)
{
	return vuk && audio_output_connect(vuk_get_audio(), mix_idx, conversion, callback, param);
}

void vuk_remove_raw_audio_callback(size_t mix_idx, audio_output_callback_t callback, void *param)
{
	if (vuk)
		audio_output_disconnect(vuk_get_audio(), mix_idx, callback, param);
}
