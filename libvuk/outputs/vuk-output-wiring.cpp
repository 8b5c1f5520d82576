// What an output is wired to: raw pipes and mixes, encoder tracks with their caption tracks, and
// the service; none of it changes while the output runs.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"

namespace {

// A strong reference unless the encoder is being destroyed.
vuk_encoder *take_encoder(vuk_encoder *encoder)
{
	return encoder ? vuk_encoder_get_ref(encoder) : nullptr;
}

// A filled slot holds one reference and one entry in the encoder's list of outputs; both are given
// up for the old encoder and taken for the new one. If the new encoder is null or no reference can
// be had, the slot ends up empty.
void put_in_slot(vuk_output *output, vuk_encoder **slot, vuk_encoder *encoder)
{
	if (*slot) {
		// The link is removed before the release, which may drop the last reference and end the
		// encoder.
		encoder_remove_output(*slot, output);
		vuk_encoder_release(*slot);
	}
	*slot = take_encoder(encoder);
	if (*slot)
		encoder_add_output(*slot, output);
}

} // namespace

void log_output_misuse(const vuk_output *output, const char *operation, const char *kind)
{
	// The kind completes the article: " raw" prints "a raw output" and "n encoded" prints "an
	// encoded output".
	blog(LOG_WARNING, "Output '%s': Tried to use %s on a%s output", output->context.name, operation, kind);
}

// A media_flag of 0 checks only that the output is raw, for callers that serve video and audio
// alike.
bool output_is_raw_with(const vuk_output *output, const char *operation, uint32_t media_flag)
{
	if (output_is_encoded(output)) {
		log_output_misuse(output, operation, "n encoded");
		return false;
	}
	if (media_flag && !(output->info.flags & media_flag)) {
		log_output_misuse(output, operation, media_flag == VUK_OUTPUT_VIDEO ? " non-video" : " non-audio");
		return false;
	}
	return true;
}

bool output_is_encoded_with(const vuk_output *output, const char *operation, uint32_t media_flag)
{
	if (!output_is_encoded(output)) {
		log_output_misuse(output, operation, " raw");
		return false;
	}
	if (media_flag && !(output->info.flags & media_flag)) {
		log_output_misuse(output, operation, media_flag == VUK_OUTPUT_VIDEO ? " non-video" : " non-audio");
		return false;
	}
	return true;
}

output_caption_track *create_caption_track(void)
{
	// Zeroed memory leaves the text list empty from the start. If the mutex cannot be made the
	// result is null, so users of caption_tracks must test each entry.
	output_caption_track *track = static_cast<output_caption_track *>(bzalloc(sizeof(output_caption_track)));
	if (pthread_mutex_init(&track->mutex, nullptr) != 0) {
		bfree(track);
		return nullptr;
	}
	circbuf_init(&track->cc_data);
	return track;
}

// For a track in use the caller holds its mutex, as output_stop_internal does; the function takes
// no lock itself.
void free_caption_texts(output_caption_track *track)
{
	while (caption_text_entry *entry = track->text_head) {
		track->text_head = entry->next;
		bfree(entry);
	}
	// The tail would otherwise point at a freed entry.
	track->text_tail = nullptr;
}

// Null is accepted because vuk_output_set_video_encoder2 also passes the track of an empty slot.
// The mutex is destroyed here, so no other thread may still be using the track.
void free_caption_track(output_caption_track *track)
{
	if (!track)
		return;
	free_caption_texts(track);
	circbuf_free(&track->cc_data);
	pthread_mutex_destroy(&track->mutex);
	bfree(track);
}

void vuk_output_set_media(vuk_output *output, video_t *video, audio_t *audio)
{
	if (!vuk_output_valid(output, "vuk_output_set_media") || !output_is_raw_with(output, "vuk_output_set_media", 0))
		return;
	// Only the pipes the output's flags ask for are stored; the other argument is ignored. They
	// are kept as plain pointers with no reference taken, so they must stay alive while the output
	// uses them.
	if (output_has_video(output))
		output->video = video;
	if (output_has_audio(output))
		output->audio = audio;
}

video_t *vuk_output_video(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_video"))
		return nullptr;
	if (!output_is_encoded(output))
		return output->video;
	// An encoded output has no pipe of its own to report and answers with that of its first video
	// encoder.
	vuk_encoder *encoder = vuk_output_get_video_encoder(output);
	return encoder ? vuk_encoder_video(encoder) : nullptr;
}

audio_t *vuk_output_audio(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_audio"))
		return nullptr;
	if (!output_is_encoded(output))
		return output->audio;
	// The first filled slot speaks for all audio tracks.
	for (vuk_encoder *encoder : output->audio_encoders)
		if (encoder)
			return vuk_encoder_audio(encoder);
	return nullptr;
}

void vuk_output_set_mixer(vuk_output *output, size_t mixer_idx)
{
	if (!vuk_output_valid(output, "vuk_output_set_mixer") || !output_is_raw_with(output, "vuk_output_set_mixer", 0))
		return;
	// The mask keeps the shift count within 0 to 63: mixer 2 gives mask 4, and 65 wraps to 1 and
	// gives mask 2.
	if (!output->active)
		output->mixer_mask = size_t(1) << (mixer_idx & 63);
}

size_t vuk_output_get_mixer(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_mixer"))
		return 0;
	// The lowest set bit wins, so a mask of 6 (mixers 1 and 2) returns 1. An empty mask returns 0,
	// the same answer as mixer 0.
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		if (output->mixer_mask & (size_t(1) << i))
			return i;
	return 0;
}

void vuk_output_set_mixers(vuk_output *output, size_t mixers)
{
	if (!vuk_output_valid(output, "vuk_output_set_mixers") ||
	    !output_is_raw_with(output, "vuk_output_set_mixers", 0))
		return;
	if (!output->active)
		output->mixer_mask = mixers;
}

size_t vuk_output_get_mixers(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_mixers") ? output->mixer_mask : 0;
}

void vuk_output_set_video_encoder2(vuk_output *output, vuk_encoder *encoder, size_t idx)
{
	const char *operation = "vuk_output_set_video_encoder2";
	if (!vuk_output_valid(output, operation) || !output_is_encoded_with(output, operation, VUK_OUTPUT_VIDEO))
		return;
	if (encoder && vuk_encoder_get_type(encoder) != VUK_ENCODER_VIDEO) {
		blog(LOG_WARNING, "vuk_output_set_video_encoder: encoder passed is not a video encoder");
		return;
	}
	if (output->active) {
		blog(LOG_WARNING, "%s: tried to set video encoder on output \"%s\" while the output is still active!",
		     operation, output->context.name);
		return;
	}
	// Without the multi-track flag only slot 0 can be set, and a higher idx is ignored without a
	// log line.
	const size_t tracks = (output->info.flags & VUK_OUTPUT_MULTI_TRACK_VIDEO) ? MAX_OUTPUT_VIDEO_ENCODERS : 1;
	// Setting the same encoder again returns early, which keeps its reference and its caption
	// track with the pending texts.
	if (idx >= tracks || output->video_encoders[idx] == encoder)
		return;
	put_in_slot(output, &output->video_encoders[idx], encoder);
	// Caption tracks run parallel to the encoder slots, so a new encoder starts with a fresh one.
	// The slot is tested rather than the argument, because put_in_slot can leave it empty.
	free_caption_track(output->caption_tracks[idx]);
	output->caption_tracks[idx] = output->video_encoders[idx] ? create_caption_track() : nullptr;
	// Passes on a preferred size that may have been set before this encoder was; both dimensions
	// must be known.
	if (idx == 0 && output->video_encoders[0] && output->scaled_width && output->scaled_height)
		vuk_encoder_set_scaled_size(output->video_encoders[0], output->scaled_width, output->scaled_height);
}

void vuk_output_set_video_encoder(vuk_output *output, vuk_encoder *encoder)
{
	if (vuk_output_valid(output, "vuk_output_set_video_encoder"))
		vuk_output_set_video_encoder2(output, encoder, 0);
}

void vuk_output_set_audio_encoder(vuk_output *output, vuk_encoder *encoder, size_t idx)
{
	const char *operation = "vuk_output_set_audio_encoder";
	if (!vuk_output_valid(output, operation) || !output_is_encoded_with(output, operation, VUK_OUTPUT_AUDIO))
		return;
	if (encoder && vuk_encoder_get_type(encoder) != VUK_ENCODER_AUDIO) {
		blog(LOG_WARNING, "vuk_output_set_audio_encoder: encoder passed is not an audio encoder");
		return;
	}
	if (output->active) {
		blog(LOG_WARNING,
		     "%s: tried to set audio encoder %d on output \"%s\" while the output is still active!", operation,
		     static_cast<int>(idx), output->context.name);
		return;
	}
	// The same slot rule as for video, but with the flag for multiple audio tracks.
	const size_t tracks = (output->info.flags & VUK_OUTPUT_MULTI_TRACK) ? MAX_OUTPUT_AUDIO_ENCODERS : 1;
	if (idx >= tracks || output->audio_encoders[idx] == encoder)
		return;
	put_in_slot(output, &output->audio_encoders[idx], encoder);
}

vuk_encoder *vuk_output_get_video_encoder2(const vuk_output *output, size_t idx)
{
	if (!vuk_output_valid(output, "vuk_output_get_video_encoder2") || idx >= MAX_OUTPUT_VIDEO_ENCODERS)
		return nullptr;
	// The caller gets the slot's pointer without a reference of its own.
	return output->video_encoders[idx];
}

vuk_encoder *vuk_output_get_video_encoder(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_video_encoder"))
		return nullptr;
	// This need not be slot 0: with slot 0 empty and slot 1 filled it returns slot 1, where
	// vuk_output_get_video_encoder2 with idx 0 gives null.
	for (vuk_encoder *encoder : output->video_encoders)
		if (encoder)
			return encoder;
	return nullptr;
}

vuk_encoder *vuk_output_get_audio_encoder(const vuk_output *output, size_t idx)
{
	if (!vuk_output_valid(output, "vuk_output_get_audio_encoder") || idx >= MAX_OUTPUT_AUDIO_ENCODERS)
		return nullptr;
	return output->audio_encoders[idx];
}

// Empties the slots that hold this encoder and releases the reference put_in_slot took for each.
// Unlike put_in_slot, it leaves the encoder's own list of outputs alone.
void vuk_output_remove_encoder_internal(vuk_output *output, vuk_encoder *encoder)
{
	const bool video = vuk_encoder_get_type(encoder) == VUK_ENCODER_VIDEO;
	vuk_encoder **slots = video ? output->video_encoders : output->audio_encoders;
	const size_t count = video ? MAX_OUTPUT_VIDEO_ENCODERS : MAX_OUTPUT_AUDIO_ENCODERS;
	for (size_t i = 0; i < count; i++) {
		// The scan goes on after a match, so an encoder set on several tracks is released once per
		// slot. After a release the pointer is only compared, unless another slot still holds a
		// reference.
		if (slots[i] != encoder)
			continue;
		slots[i] = nullptr;
		vuk_encoder_release(encoder);
	}
}

void vuk_output_set_service(vuk_output *output, vuk_service *service)
{
	if (!vuk_output_valid(output, "vuk_output_set_service"))
		return;
	if (!(output->info.flags & VUK_OUTPUT_SERVICE)) {
		log_output_misuse(output, "vuk_output_set_service", " non-service");
		return;
	}
	// A null service is ignored, so this call cannot unlink the current one. Neither side may be
	// active while the link changes.
	if (output->active || !service || service->active)
		return;
	// A service belongs to one output at a time, so its former output loses it. If that is this
	// very output, its service becomes null here, the next check is skipped, and the link is made
	// again below.
	if (service->output)
		service->output->service = nullptr;
	// The previous service would otherwise keep pointing here and clear the new link when destroyed.
	if (output->service)
		output->service->output = nullptr;
	output->service = service;
	service->output = output;
}

vuk_service *vuk_output_get_service(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_service") ? output->service : nullptr;
}
