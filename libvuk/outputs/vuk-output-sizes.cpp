// An output's picture size and the conversions its raw media are delivered in: the preferred size
// goes to the track's encoder, raw outputs scale through the pipe's conversion.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

bool takes_video(const vuk_output *output, const char *operation)
{
	// Callers run vuk_output_valid first, because this check reads the output's flags.
	if (output_has_video(output))
		return true;
	log_output_misuse(output, operation, " non-video");
	return false;
}

// Callers check idx against MAX_OUTPUT_VIDEO_ENCODERS first, since it indexes the slots here
// unchecked.
void set_preferred_size(vuk_output *output, uint32_t width, uint32_t height, size_t idx)
{
	if (output->active) {
		blog(LOG_WARNING, "output '%s': Cannot set the preferred resolution while the output is active",
		     output->context.name);
		return;
	}
	// Track 0's size is kept on the output as well, so it can be set before an encoder is there:
	// vuk_output_set_video_encoder2 hands it to the encoder later put in slot 0. For a higher
	// track the size goes only to an encoder already in the slot; with an empty slot it is
	// dropped.
	if (idx == 0) {
		output->scaled_width = width;
		output->scaled_height = height;
	}
	if (output_is_encoded(output) && output->video_encoders[idx])
		vuk_encoder_set_scaled_size(output->video_encoders[idx], width, height);
}

// An encoded output answers with its encoder's size, or 0 for an empty slot. A raw output ignores
// idx and decides each dimension by itself: with a scaled size of 1280x0 on a 1920x1080 root pipe,
// the width is 1280 and the height 1080.
uint32_t track_size(const vuk_output *output, size_t idx, bool width)
{
	if (output_is_encoded(output)) {
		vuk_encoder *encoder = output->video_encoders[idx];
		if (!encoder)
			return 0;
		return width ? vuk_encoder_get_width(encoder) : vuk_encoder_get_height(encoder);
	}
	const uint32_t scaled = width ? output->scaled_width : output->scaled_height;
	if (scaled)
		return scaled;
	video_t *root = encoder_root_video(output->video);
	if (!root)
		return 0;
	return width ? video_output_get_width(root) : video_output_get_height(root);
}

uint32_t size_of(const vuk_output *output, const char *operation, size_t idx, bool width)
{
	// The order matters: takes_video reads the output, so validity comes first, and track_size
	// indexes the slots, so the range check must have passed. A refused call reads as size 0.
	if (!vuk_output_valid(output, operation) || !takes_video(output, operation) || idx >= MAX_OUTPUT_VIDEO_ENCODERS)
		return 0;
	return track_size(output, idx, width);
}

} // namespace

void vuk_output_set_preferred_size2(vuk_output *output, uint32_t width, uint32_t height, size_t idx)
{
	if (!vuk_output_valid(output, "vuk_output_set_preferred_size2") ||
	    !takes_video(output, "vuk_output_set_preferred_size2") || idx >= MAX_OUTPUT_VIDEO_ENCODERS)
		return;
	set_preferred_size(output, width, height, idx);
}

void vuk_output_set_preferred_size(vuk_output *output, uint32_t width, uint32_t height)
{
	if (vuk_output_valid(output, "vuk_output_set_preferred_size") &&
	    takes_video(output, "vuk_output_set_preferred_size"))
		set_preferred_size(output, width, height, 0);
}

uint32_t vuk_output_get_width(const vuk_output *output)
{
	return size_of(output, "vuk_output_get_width", 0, true);
}

uint32_t vuk_output_get_height(const vuk_output *output)
{
	return size_of(output, "vuk_output_get_height", 0, false);
}

uint32_t vuk_output_get_width2(const vuk_output *output, size_t idx)
{
	return size_of(output, "vuk_output_get_width2", idx, true);
}

uint32_t vuk_output_get_height2(const vuk_output *output, size_t idx)
{
	return size_of(output, "vuk_output_get_height2", idx, false);
}

void vuk_output_set_video_conversion(vuk_output *output, const struct video_scale_request *conversion)
{
	const char *operation = "vuk_output_set_video_conversion";
	if (!vuk_output_valid(output, operation) || !vuk_ptr_valid(conversion, operation, "conversion") ||
	    !output_is_raw_with(output, operation, VUK_OUTPUT_VIDEO))
		return;
	// The request is copied, so the caller's struct need not outlive the call. The flag below
	// tells this explicit request from one that vuk_output_get_video_conversion derives into the
	// same field.
	output->video_conversion = *conversion;
	output->video_conversion_set = true;
}

void vuk_output_set_audio_conversion(vuk_output *output, const struct audio_convert_request *conversion)
{
	const char *operation = "vuk_output_set_audio_conversion";
	if (!vuk_output_valid(output, operation) || !vuk_ptr_valid(conversion, operation, "conversion") ||
	    !output_is_raw_with(output, operation, VUK_OUTPUT_AUDIO))
		return;
	output->audio_conversion = *conversion;
	output->audio_conversion_set = true;
}

const struct video_scale_request *vuk_output_get_video_conversion(vuk_output *output)
{
	const char *operation = "vuk_output_get_video_conversion";
	if (!vuk_output_valid(output, operation) || !output_is_raw_with(output, operation, VUK_OUTPUT_VIDEO))
		return nullptr;
	video_scale_request &conversion = output->video_conversion;
	if (output->video_conversion_set) {
		// A zero dimension stands for the output's own size. It is filled into the stored request,
		// so later calls return the filled value too.
		if (!conversion.width)
			conversion.width = vuk_output_get_width(output);
		if (!conversion.height)
			conversion.height = vuk_output_get_height(output);
		return &conversion;
	}
	// Without a pipe there is nothing to convert from.
	video_t *root = encoder_root_video(output->video);
	// Without an explicit request, both preferred dimensions are needed to derive one.
	if (!root || !output->scaled_width || !output->scaled_height)
		return nullptr;
	// On a 1920x1080 root, a preferred 1920x1080 gives null, meaning no conversion, while 1280x720
	// goes on to build a request.
	if (output->scaled_width == video_output_get_width(root) &&
	    output->scaled_height == video_output_get_height(root))
		return nullptr;
	// video_conversion_set stays false, so the request is derived again on the next call and
	// follows a changed preferred size.
	conversion.format = video_output_get_format(output->video);
	conversion.width = output->scaled_width;
	conversion.height = output->scaled_height;
	conversion.range = VIDEO_RANGE_DEFAULT;
	// The pointer leads into the output itself, so it must not be used after the output is gone.
	return &conversion;
}
