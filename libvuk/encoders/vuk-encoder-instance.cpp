// The type's instance of an encoder: initialisation with its media known, rerouting to another type
// from inside create, and shutdown.
#include "vuk-encoder-internal.hpp"

namespace {

// Only the thread running a type's create inside initialisation may reroute.
thread_local bool reroute_allowed = false;

bool same_codec(const char *a, const char *b)
{
	// Case is ignored, so H264 matches h264, and two null codecs match.
	return strcasecmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

bool vuk_encoder_initialize_internal(vuk_encoder *encoder)
{
	// encoder_shutdown below takes this lock again on the same thread, so the mutex has to be
	// recursive.
	mutex_lock lock(&encoder->init_mutex);
	if (!encoder->media) {
		blog(LOG_ERROR, "vuk_encoder_initialize_internal: encoder '%s' has no media set",
		     encoder->context.name);
		return false;
	}
	if (encoder->active || encoder->initialized)
		return true;
	// A failed earlier attempt, such as one refused by encoder_init_audio, can leave an instance
	// behind. It is destroyed before a new one is made.
	encoder_shutdown(encoder);
	attach_encoder_video_mix(encoder);
	if (encoder->orig_info.create) {
		// An earlier reroute may have replaced info, so each attempt starts from the original
		// type; create can then reroute again.
		encoder->info = encoder->orig_info;
		reroute_allowed = true;
		encoder->context.data = encoder->orig_info.create(encoder->context.settings, encoder);
		reroute_allowed = false;
	}
	if (!encoder->context.data)
		return false;
	// This comes after create because it asks the new instance for its format and frame size.
	if (encoder->orig_info.type == VUK_ENCODER_AUDIO && !encoder_init_audio(encoder))
		return false;
	encoder->initialized = true;
	return true;
}

void *vuk_encoder_create_rerouted(vuk_encoder *encoder, const char *reroute_id)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_reroute", "encoder") ||
	    !vuk_ptr_valid(reroute_id, "vuk_encoder_reroute", "reroute_id"))
		return nullptr;
	if (!reroute_allowed)
		return nullptr;
	const vuk_encoder_info *info = find_encoder_type(reroute_id);
	if (!info || info->type != encoder->orig_info.type || !same_codec(info->codec, encoder->orig_info.codec))
		return nullptr;
	// Set before create so that the later destroy call goes to the type that made the instance.
	// The original create has to return this pointer for it to become the encoder's data.
	encoder->info = *info;
	return info->create ? info->create(encoder->context.settings, encoder) : nullptr;
}

void encoder_shutdown(vuk_encoder *encoder)
{
	mutex_lock lock(&encoder->init_mutex);
	if (encoder->context.data) {
		// Destroyed through info, not orig_info, because a reroute may have made the instance with
		// another type.
		encoder->info.destroy(encoder->context.data);
		encoder->context.data = nullptr;
		// These belong to one run; clearing them lets the next instance take its own first frame
		// and time origin.
		encoder->first_received = false;
		encoder->first_dts_usec = 0;
		encoder->start_ts = 0;
		encoder->frame_rate_divisor_counter = 0;
		detach_encoder_video_mix(encoder);
		for (vuk_weak_encoder *partner : encoder->partner_encoders)
			vuk_weak_encoder_release(partner);
		encoder->partner_encoders.clear();
	}
	bfree(encoder->last_error);
	encoder->last_error = nullptr;
}
