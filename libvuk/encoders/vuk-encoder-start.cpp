// Starting and stopping an encoder: receivers, the first connection to its media on the raw or the
// texture path, and the disconnection after the last receiver left.
#include "vuk-encoder-internal.hpp"
#include "vuk-gpu-encode-internal.hpp"
#include "media-io/video-io-internal.hpp"

namespace {

// Ties an encoder's connection to its media to its list of receivers. The first receiver resets
// the pause state and connects; removing the last one disconnects and shuts the encoder down.
// Audio connects to its mix, while video takes the texture path when texture_mix finds a suitable
// mix and the raw path otherwise. Both start and stop hold init_mutex and take callbacks_mutex
// inside it for the receiver list, and the active flag records whether there is a connection to
// undo.
video_t *media_pipe(const vuk_encoder *encoder)
{
	return static_cast<video_t *>(encoder->media);
}

// A null result selects the raw path: either the type takes no textures or the mix has neither an
// NV12 nor a P010 texture.
video_mix *texture_mix(const vuk_encoder *encoder)
{
	if (!(encoder->info.caps & VUK_ENCODER_CAP_PASS_TEXTURE))
		return nullptr;
	video_mix *mix = find_video_mix_by_output(media_pipe(encoder));
	return mix && (mix->using_nv12_tex || mix->using_p010_tex) ? mix : nullptr;
}

// Starts from the media's own format, which the encoder type may then change through its hook.
audio_convert_request audio_conversion(vuk_encoder *encoder)
{
	const audio_output_info *pipe = audio_output_get_info(static_cast<audio_t *>(encoder->media));
	audio_convert_request info = {pipe->samples_per_sec, pipe->format, pipe->speakers, false};
	if (encoder->info.get_audio_info)
		encoder->info.get_audio_info(encoder->context.data, &info);
	return info;
}

video_scale_request video_conversion(vuk_encoder *encoder)
{
	video_t *video = media_pipe(encoder);
	const video_output_info *pipe = video_output_get_info(video);
	video_scale_request info = {pipe->format, vuk_encoder_get_width(encoder), vuk_encoder_get_height(encoder),
				    pipe->range, pipe->colorspace};
	if (encoder->info.get_video_info)
		encoder->info.get_video_info(encoder->context.data, &info);
	// Runs after the type's hook so that its size cannot win: an encoder that scales by itself
	// receives frames at the media's full size.
	if (encoder->info.caps & VUK_ENCODER_CAP_SCALING) {
		info.width = video_output_get_width(video);
		info.height = video_output_get_height(video);
	}
	return info;
}

bool connect_texture_path(vuk_encoder *encoder, video_mix *mix)
{
	gs_enter_context(vuk->video.context);
	const bool added = vuk_mix_add_gpu_encoder(mix, encoder);
	gs_leave_context();
	if (!added) {
		blog(LOG_ERROR, "encoder '%s': Could not start GPU encoding for its video mix", encoder->context.name);
		vuk_encoder_set_last_error(encoder, "GPU encoding could not start.");
	}
	return added;
}

// On failure it returns before the group is told and before active is set, so there is no
// connection for a later stop to undo.
bool connect_encoder_media(vuk_encoder *encoder)
{
	if (encoder->orig_info.type == VUK_ENCODER_AUDIO) {
		const audio_convert_request info = audio_conversion(encoder);
		if (!audio_output_connect(static_cast<audio_t *>(encoder->media), encoder->mixer_idx, &info,
					  receive_audio, encoder))
			return false;
	} else if (video_mix *mix = texture_mix(encoder)) {
		if (!connect_texture_path(encoder, mix))
			return false;
	} else {
		const video_scale_request info = video_conversion(encoder);
		if (!video_output_connect2(media_pipe(encoder), &info, encoder->frame_rate_divisor, receive_video,
					   encoder))
			return false;
		// Only the raw path counts here; disconnecting lowers the same counter, so the two must
		// stay paired.
		if (video_mix *raw_mix = find_video_mix_by_output(media_pipe(encoder)))
			raw_mix->raw_active++;
	}
	encoder_group_member_started(encoder);
	encoder->active = true;
	return true;
}

// A receiver is identified by callback and param together, so one callback may be registered
// several times with different params.
bool has_receiver(const vuk_encoder *encoder, vuk_encoder_packet_callback new_packet, void *param)
{
	for (const vuk_encoder_receiver &receiver : encoder->receivers)
		if (receiver.new_packet == new_packet && receiver.param == param)
			return true;
	return false;
}

} // namespace

bool take_encoder_connection(vuk_encoder *encoder)
{
	// The exchange reads and clears in one step, so of two callers racing to disconnect only one
	// gets true and does the work.
	return encoder->active.exchange(false);
}

void remove_encoder_connection(vuk_encoder *encoder, bool shutdown)
{
	if (take_encoder_connection(encoder))
		disconnect_encoder_media(encoder, shutdown);
}

// Undoes connect_encoder_media along the same choice of path. It does not check active itself, so
// the caller must have taken the connection first.
void disconnect_encoder_media(vuk_encoder *encoder, bool shutdown)
{
	if (encoder->orig_info.type == VUK_ENCODER_AUDIO) {
		audio_output_disconnect(static_cast<audio_t *>(encoder->media), encoder->mixer_idx, receive_audio,
					encoder);
	} else if (video_mix *mix = texture_mix(encoder)) {
		vuk_mix_remove_gpu_encoder(mix, encoder);
	} else if (video_output_disconnect2(media_pipe(encoder), receive_video, encoder)) {
		if (video_mix *raw_mix = find_video_mix_by_output(media_pipe(encoder)))
			raw_mix->raw_active--;
	}
	encoder_group_member_stopped(encoder);
	// The shutdown is optional, but initialized is cleared either way.
	if (shutdown)
		encoder_shutdown(encoder);
	encoder->initialized = false;
}

void vuk_encoder_start(vuk_encoder *encoder, vuk_encoder_packet_callback new_packet, void *param)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_start", "encoder") ||
	    !vuk_ptr_valid(reinterpret_cast<const void *>(new_packet), "vuk_encoder_start", "new_packet"))
		return;
	mutex_lock lock(&encoder->init_mutex);
	if (!encoder->context.data || !encoder->media)
		return;
	bool first;
	{
		mutex_lock receivers_lock(&encoder->callbacks_mutex);
		if (has_receiver(encoder, new_packet, param))
			return;
		// Must be read before the push, since only the receiver that finds the list empty makes
		// the connection.
		first = encoder->receivers.empty();
		encoder->receivers.push_back({new_packet, param, false});
	}
	if (!first)
		return;
	// Everything from here to next_pts is reset before connecting, because frames may arrive as
	// soon as the connection exists and must not meet the pause offset of an earlier run.
	encoder->paused = false;
	{
		mutex_lock pause_lock(&encoder->pause.mutex);
		encoder->pause.last_video_ts = 0;
		encoder->pause.pause_start = 0;
		encoder->pause.pause_end = 0;
		encoder->pause.ts_offset = 0;
	}
	encoder->next_pts = 0;
	// A connection that cannot be made fails like an encoding error, so its outputs stop.
	if (!connect_encoder_media(encoder)) {
		encoder_fail(encoder);
		encoder->initialized = false;
	}
}

void vuk_encoder_stop(vuk_encoder *encoder, vuk_encoder_packet_callback new_packet, void *param)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_stop", "encoder") ||
	    !vuk_ptr_valid(reinterpret_cast<const void *>(new_packet), "vuk_encoder_stop", "new_packet"))
		return;
	vuk_encoder_group *group;
	{
		mutex_lock lock(&encoder->init_mutex);
		bool removed = false;
		bool last = false;
		{
			mutex_lock receivers_lock(&encoder->callbacks_mutex);
			for (auto it = encoder->receivers.begin(); it != encoder->receivers.end(); ++it) {
				if (it->new_packet == new_packet && it->param == param) {
					encoder->receivers.erase(it);
					removed = true;
					break;
				}
			}
			last = encoder->receivers.empty();
			encoder->packet_timings.clear();
		}
		// Both conditions matter: a stop with an unknown pair leaves the connection alone, even if
		// the list happens to be empty.
		if (removed && last)
			remove_encoder_connection(encoder, true);
		// Read under init_mutex but used after it is released, so the group is not examined with
		// this encoder's lock held.
		group = removed && last ? encoder->encoder_group : nullptr;
	}
	if (group)
		encoder_group_free_if_done(group);
}
