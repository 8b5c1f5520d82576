// What one output answers: names and handlers, its type's flags and codecs, settings and
// properties, its state, statistics and last error.
#include "core/vuk-typed-object-internal.hpp"
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

// Returns the first error text in slot order, or null when no encoder has one. Taking the array by
// reference lets count be deduced, so the video and audio arrays may differ in length. Empty slots
// are skipped, and the text stays the encoder's own.
template <size_t count> const char *first_encoder_error(vuk_encoder *const (&encoders)[count])
{
	for (vuk_encoder *encoder : encoders)
		if (encoder && encoder->last_error)
			return encoder->last_error;
	return nullptr;
}

} // namespace

const char *vuk_output_get_name(const vuk_output *output)
{
	// The conditional reads output only after vuk_output_valid has accepted it; a rejected output
	// gives null. The other getters here follow the same pattern, each with its own fallback
	// value.
	return vuk_output_valid(output, "vuk_output_get_name") ? output->context.name : nullptr;
}

const char *vuk_output_get_id(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_id") ? output->info.id : nullptr;
}

void *vuk_output_get_type_data(vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_type_data") ? output->info.type_data : nullptr;
}

signal_handler *vuk_output_get_signal_handler(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_signal_handler") ? output->context.signals : nullptr;
}

proc_handler *vuk_output_get_proc_handler(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_proc_handler") ? output->context.procs : nullptr;
}

uint32_t vuk_output_get_flags(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_flags") ? output->info.flags : 0;
}

bool vuk_output_can_pause(const vuk_output *output)
{
	// The && keeps the flags from being read on a rejected output, which counts as not pausable.
	return vuk_output_valid(output, "vuk_output_can_pause") && (output->info.flags & VUK_OUTPUT_CAN_PAUSE) != 0;
}

vuk_data *vuk_output_get_settings(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_settings") ? typed_object_settings(output) : nullptr;
}

void vuk_output_update(vuk_output *output, vuk_data *settings)
{
	if (vuk_output_valid(output, "vuk_output_update"))
		typed_object_update(output, settings);
}

vuk_properties *vuk_output_properties(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_properties") ? typed_object_properties(output) : nullptr;
}

bool vuk_output_active(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_active") && output_running(output);
}

bool vuk_output_reconnecting(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_reconnecting") && output->reconnecting;
}

const char *vuk_output_get_supported_video_codecs(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_supported_video_codecs") ? output->info.supported_video_codecs
										 : nullptr;
}

const char *vuk_output_get_supported_audio_codecs(const vuk_output *output)
{
	return vuk_output_valid(output, "vuk_output_get_supported_audio_codecs") ? output->info.supported_audio_codecs
										 : nullptr;
}

const char *vuk_output_get_protocols(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_protocols"))
		return nullptr;
	// Protocols are reported only for a type with the service flag; any other type gives null even
	// if it filled the field in.
	return (output->info.flags & VUK_OUTPUT_SERVICE) ? output->info.protocols : nullptr;
}

uint64_t vuk_output_get_total_bytes(const vuk_output *output)
{
	// The type may leave its statistics callbacks out; a missing one reads as 0 bytes.
	if (!vuk_output_valid(output, "vuk_output_get_total_bytes") || !output->info.get_total_bytes)
		return 0;
	return output->info.get_total_bytes(output->context.data);
}

int vuk_output_get_frames_dropped(const vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_frames_dropped") || !output->info.get_frames_dropped)
		return 0;
	return output->info.get_frames_dropped(output->context.data);
}

int vuk_output_get_total_frames(const vuk_output *output)
{
	// Counted by the output itself, not asked of the type: forward_encoded_packet and
	// send_interleaved add one for each video packet.
	return vuk_output_valid(output, "vuk_output_get_total_frames") ? output->total_frames : 0;
}

float vuk_output_get_congestion(vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_congestion") || !output->info.get_congestion)
		return 0.0f;
	const float congestion = output->info.get_congestion(output->context.data);
	// Clamped to 0..1 whatever the type reports: 1.3 becomes 1 and -0.2 becomes 0.
	return congestion < 0.0f ? 0.0f : congestion > 1.0f ? 1.0f : congestion;
}

int vuk_output_get_connect_time_ms(vuk_output *output)
{
	// -1 rather than 0 marks an unknown time, so it can be told from a connection made in under a
	// millisecond.
	if (!vuk_output_valid(output, "vuk_output_get_connect_time_ms") || !output->info.get_connect_time_ms)
		return -1;
	return output->info.get_connect_time_ms(output->context.data);
}

void vuk_output_set_last_error(vuk_output *output, const char *message)
{
	if (!vuk_output_valid(output, "vuk_output_set_last_error"))
		return;
	// The output owns its copy of the text. Replacing it frees the old one, so a pointer obtained
	// earlier from vuk_output_get_last_error must not be used after this. A null message just
	// clears the error.
	bfree(output->last_error);
	output->last_error = message ? bstrdup(message) : nullptr;
}

// The output's own error comes first, then the video encoders', then the audio encoders'; null
// means that none is set. The pointer is borrowed from the object that holds the text.
const char *vuk_output_get_last_error(vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_get_last_error"))
		return nullptr;
	if (output->last_error)
		return output->last_error;
	if (const char *error = first_encoder_error(output->video_encoders))
		return error;
	return first_encoder_error(output->audio_encoders);
}
