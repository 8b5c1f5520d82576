// Video mixes of their own for encoders that scale or convert on the GPU: one per view, scale type
// and picture, shared by every encoder that asks for the same and destroyed when the last leaves.
#include "vuk-encoder-internal.hpp"
#include "media-io/video-io-internal.hpp"

namespace {

// Gives a video encoder a mix with the size, format, colorspace and range it asks for. Attaching
// fills unset wishes from the current video, then joins an equal mix or creates one, and points
// the encoder at that mix's video. Detaching restores the earlier media and destroys the mix when
// its encoder_refs reach zero. The reference counts and the search are guarded by mixes_mutex, and
// changes to the list also take mixes_list_mutex inside it.
struct wanted_picture {
	uint32_t width;
	uint32_t height;
	uint32_t format;
	uint32_t colorspace;
	uint32_t range;
};

// Zero means no wish, field by field: a scaled width of 1280 with height 0 on a 1920x1080 video
// gives 1280x1080.
wanted_picture wanted_for(const vuk_encoder *encoder, video_t *video)
{
	const video_output_info &info = video->info;
	return {encoder->scaled_width ? encoder->scaled_width : video_output_get_width(video),
		encoder->scaled_height ? encoder->scaled_height : video_output_get_height(video),
		encoder->preferred_format ? encoder->preferred_format : static_cast<uint32_t>(info.format),
		encoder->preferred_colorspace ? encoder->preferred_colorspace : static_cast<uint32_t>(info.colorspace),
		encoder->preferred_range ? encoder->preferred_range : static_cast<uint32_t>(info.range)};
}

bool mix_matches(const video_mix *mix, const vuk_view *view, uint32_t scale_type, const wanted_picture &wanted)
{
	if (mix->view != view || static_cast<uint32_t>(mix->ovi.scale_type) != scale_type || !mix->video)
		return false;
	const video_output_info &info = mix->video->info;
	return info.width == wanted.width && info.height == wanted.height &&
	       static_cast<uint32_t>(info.format) == wanted.format &&
	       static_cast<uint32_t>(info.colorspace) == wanted.colorspace &&
	       static_cast<uint32_t>(info.range) == wanted.range;
}

// With the mixes lock held: joins an equal mix when there is one.
bool join_equal_mix(vuk_encoder *encoder, const vuk_view *view, const wanted_picture &wanted)
{
	for (video_mix *mix : vuk->video.state.mixes) {
		if (!mix_matches(mix, view, encoder->gpu_scale_type, wanted))
			continue;
		mix->encoder_refs++;
		vuk_encoder_set_video(encoder, mix->video);
		return true;
	}
	return false;
}

} // namespace

// Each early return leaves the encoder on its present media, including when the new mix cannot be
// created.
void attach_encoder_video_mix(vuk_encoder *encoder)
{
	video_t *video =
		encoder->orig_info.type == VUK_ENCODER_VIDEO ? static_cast<video_t *>(encoder->media) : nullptr;
	if (!video || !encoder->gpu_scale_type)
		return;
	if (!encoder->scaled_width && !encoder->scaled_height && !encoder->preferred_format &&
	    !encoder->preferred_colorspace && !encoder->preferred_range)
		return;
	const wanted_picture wanted = wanted_for(encoder, video);
	video_mix *current = find_video_mix_by_output(video);
	if (!current)
		return;
	// Remembered only when the current mix is not an encoder's own, so detaching does not lead
	// back to a mix that may be gone.
	if (!current->encoder_only)
		encoder->media_before_mix = video;

	vuk_video_state &state = vuk->video.state;
	{
		// The lock is dropped before the mix is created, which is why the search is repeated below
		// before the new mix is listed.
		mutex_lock lock(&state.mixes_mutex);
		if (join_equal_mix(encoder, current->view, wanted))
			return;
	}

	vuk_video_info ovi = current->ovi;
	ovi.output_width = wanted.width;
	ovi.output_height = wanted.height;
	ovi.output_format = static_cast<int32_t>(wanted.format);
	ovi.colorspace = static_cast<int32_t>(wanted.colorspace);
	ovi.range = static_cast<int32_t>(wanted.range);
	ovi.gpu_conversion = true;
	ovi.scale_type = static_cast<int32_t>(encoder->gpu_scale_type);
	video_mix *mix = video_mix_create(&ovi);
	if (!mix)
		return;
	mix->encoder_only = true;
	// Counts this encoder; later ones add themselves in join_equal_mix.
	mix->encoder_refs = 1;
	mix->view = current->view;

	mutex_lock lock(&state.mixes_mutex);
	// Another encoder may have made an equal mix meanwhile.
	if (join_equal_mix(encoder, current->view, wanted)) {
		// This mix was never put in the list, so no other encoder can have joined it.
		video_mix_destroy(mix);
		return;
	}
	{
		mutex_lock list_lock(&state.mixes_list_mutex);
		state.mixes.push_back(mix);
	}
	vuk_encoder_set_video(encoder, mix->video);
}

void detach_encoder_video_mix(vuk_encoder *encoder)
{
	if (encoder->orig_info.type != VUK_ENCODER_VIDEO || !encoder->media || !vuk)
		return;
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (auto it = state.mixes.begin(); it != state.mixes.end(); ++it) {
		video_mix *mix = *it;
		if (mix->video != encoder->media)
			continue;
		if (!mix->encoder_only)
			return;
		// The encoder must leave the mix's video before the mix can be destroyed below.
		encoder_set_video_internal(encoder, encoder->media_before_mix);
		if (--mix->encoder_refs == 0) {
			mutex_lock list_lock(&state.mixes_list_mutex);
			// Erasing invalidates the iterator, which is harmless because the function returns
			// without another step of the loop.
			state.mixes.erase(it);
			video_mix_destroy(mix);
		}
		return;
	}
}
