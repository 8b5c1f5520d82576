// What an encoder reads: its video pipe or audio mix, the scaled size and GPU scaling, the frame-rate
// divisor with its divided pipe record, preferred formats, and the audio geometry of initialisation.
#include "vuk-encoder-internal.hpp"
#include "media-io/video-io-internal.hpp"

namespace {

bool is_video(const vuk_encoder *encoder)
{
	return encoder->orig_info.type == VUK_ENCODER_VIDEO;
}

// The kind check of a getter or setter: warns naming the call, as the caller named its kind.
bool of_kind(const vuk_encoder *encoder, const char *function, enum vuk_encoder_type kind)
{
	if (!vuk_ptr_valid(encoder, function, "encoder"))
		return false;
	if (encoder->orig_info.type == kind)
		return true;
	// The suffix completes the article: " video" gives "a video encoder" and "n audio" gives "an
	// audio encoder".
	blog(LOG_WARNING, "%s: encoder '%s' is not a%s encoder", function, encoder->context.name,
	     kind == VUK_ENCODER_VIDEO ? " video" : "n audio");
	return false;
}

// A video setter allowed only before the encoder runs and before its settings are frozen.
bool video_setter_allowed(const vuk_encoder *encoder, const char *function, const char *what)
{
	if (!of_kind(encoder, function, VUK_ENCODER_VIDEO))
		return false;
	// The setters return without a change when this is false. A stopped encoder is still refused
	// while it counts as initialized, since its instance was created with the old values.
	if (encoder->active) {
		blog(LOG_WARNING, "encoder '%s': Cannot %s while the encoder is active", encoder->context.name, what);
		return false;
	}
	if (encoder->initialized) {
		blog(LOG_WARNING, "encoder '%s': Cannot %s after the encoder has been initialized",
		     encoder->context.name, what);
		return false;
	}
	return true;
}

video_t *encoder_pipe(const vuk_encoder *encoder)
{
	// An audio encoder's media is an audio_t, so it yields null here instead of a wrongly typed
	// pointer.
	return is_video(encoder) ? static_cast<video_t *>(encoder->media) : nullptr;
}

void free_divided_video(vuk_encoder *encoder)
{
	// Only the record itself is freed: it is a shallow copy, and whatever it points to belongs to
	// the pipe it was copied from.
	bfree(encoder->divided_video);
	encoder->divided_video = nullptr;
}

// A record that only describes the divided rate: no thread, no frames.
void make_divided_video(vuk_encoder *encoder, video_t *video)
{
	free_divided_video(encoder);
	// A divisor of 1 needs no record, and vuk_encoder_video then hands out the pipe itself. The
	// old record is dropped first, so going back from 2 to 1 leaves none behind.
	if (!video || encoder->frame_rate_divisor <= 1)
		return;
	video_t *divided = video_output_alloc();
	*divided = *video;
	// The link back to the real pipe lets encoder_root_video climb from this record to the source
	// of the frames.
	divided->parent = video;
	// Multiplying the denominator divides the rate without rounding: 60/1 with divisor 2 becomes
	// 60/2, which is 30 frames a second.
	divided->info.fps_den *= encoder->frame_rate_divisor;
	encoder->divided_video = divided;
}

size_t bytes_per_sample(enum audio_format format)
{
	// Formats beyond the last one listed count as 0 bytes and are not looked up. The zero carries
	// into the frame size, where encoder_init_audio refuses it.
	return format > AUDIO_FORMAT_FLOAT_PLANAR ? 0 : get_audio_bytes_per_channel(format);
}

} // namespace

video_t *encoder_root_video(video_t *video)
{
	// A pipe without a parent is returned unchanged, and null stays null.
	while (video && video->parent)
		video = video->parent;
	return video;
}

void encoder_set_video_internal(vuk_encoder *encoder, video_t *video)
{
	// The divided record copies the previous pipe, so it goes before the media changes, also when
	// the new video is null.
	free_divided_video(encoder);
	encoder->media = video;
	if (!video) {
		encoder->timebase_num = 0;
		encoder->timebase_den = 0;
		return;
	}
	const video_output_info *info = video_output_get_info(video);
	// The time base is the frame rate turned over: 30000/1001 frames a second gives 1001/30000. It
	// stays undivided here; do_encode and receive_video apply the divisor themselves.
	encoder->timebase_num = info->fps_den;
	encoder->timebase_den = info->fps_num;
	make_divided_video(encoder, video);
}

void vuk_encoder_set_video(vuk_encoder *encoder, video_t *video)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_set_video", "encoder"))
		return;
	if (!is_video(encoder)) {
		blog(LOG_WARNING, "vuk_encoder_set_video: encoder '%s' is not a video encoder", encoder->context.name);
		return;
	}
	if (encoder->active) {
		blog(LOG_WARNING, "encoder '%s': Cannot apply a new video_t object while the encoder is active",
		     encoder->context.name);
		return;
	}
	if (encoder->initialized) {
		blog(LOG_WARNING,
		     "encoder '%s': Cannot apply a new video_t object after the encoder has been initialized",
		     encoder->context.name);
		return;
	}
	// The internal call makes none of these checks, so its callers must make sure themselves that
	// the encoder is idle.
	encoder_set_video_internal(encoder, video);
}

void vuk_encoder_set_audio(vuk_encoder *encoder, audio_t *audio)
{
	if (!of_kind(encoder, "vuk_encoder_set_audio", VUK_ENCODER_AUDIO))
		return;
	if (encoder->active) {
		blog(LOG_WARNING, "encoder '%s': Cannot apply a new audio_t object while the encoder is active",
		     encoder->context.name);
		return;
	}
	encoder->media = audio;
	// One tick is one sample: a 48000 Hz mix gives 1/48000. Without a mix both parts are 0, a time
	// base with which no packet can be distributed.
	encoder->timebase_num = audio ? 1 : 0;
	encoder->timebase_den = audio ? audio_output_get_sample_rate(audio) : 0;
}

video_t *vuk_encoder_video(const vuk_encoder *encoder)
{
	if (!of_kind(encoder, "vuk_encoder_video", VUK_ENCODER_VIDEO))
		return nullptr;
	// Callers see the divided rate when there is one; vuk_encoder_parent_video gives the undivided
	// pipe.
	return encoder->divided_video ? encoder->divided_video : encoder_pipe(encoder);
}

video_t *vuk_encoder_parent_video(const vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_parent_video", VUK_ENCODER_VIDEO) ? encoder_pipe(encoder) : nullptr;
}

audio_t *vuk_encoder_audio(const vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_audio", VUK_ENCODER_AUDIO) ? static_cast<audio_t *>(encoder->media)
									: nullptr;
}

void vuk_encoder_set_scaled_size(vuk_encoder *encoder, uint32_t width, uint32_t height)
{
	if (!video_setter_allowed(encoder, "vuk_encoder_set_scaled_size", "set the scaled resolution"))
		return;
	video_t *video = encoder_pipe(encoder);
	// Both dimensions must match to turn scaling off: 1920x1080 on a 1920x1080 pipe stores 0x0,
	// which means unscaled. With no pipe set yet there is nothing to compare, and the size is
	// stored as given.
	if (video && video_output_get_width(video) == width && video_output_get_height(video) == height) {
		blog(LOG_WARNING, "encoder '%s': Scaled resolution matches output resolution, scaling disabled",
		     encoder->context.name);
		width = height = 0;
	}
	encoder->scaled_width = width;
	encoder->scaled_height = height;
}

void vuk_encoder_set_gpu_scale_type(vuk_encoder *encoder, enum vuk_scale_type gpu_scale_type)
{
	if (video_setter_allowed(encoder, "vuk_encoder_set_gpu_scale_type", "enable GPU scaling"))
		encoder->gpu_scale_type = static_cast<uint32_t>(gpu_scale_type);
}

bool vuk_encoder_set_frame_rate_divisor(vuk_encoder *encoder, uint32_t divisor)
{
	if (!video_setter_allowed(encoder, "vuk_encoder_set_frame_rate_divisor", "set frame rate divisor"))
		return false;
	// Zero is refused before it is stored, since it would make the denominator of the divided rate
	// 0.
	if (divisor == 0) {
		blog(LOG_WARNING, "encoder '%s': Cannot set frame rate divisor to 0", encoder->context.name);
		return false;
	}
	// Stored first, because make_divided_video reads it. If no pipe is set yet, no record is made
	// now; encoder_set_video_internal makes it once the pipe arrives.
	encoder->frame_rate_divisor = divisor;
	make_divided_video(encoder, encoder_pipe(encoder));
	return true;
}

void vuk_encoder_set_preferred_video_format(vuk_encoder *encoder, enum video_format format)
{
	// The preference setters ignore a null or audio encoder without a warning, and unlike the size
	// setters they accept changes while the encoder is active.
	if (encoder && is_video(encoder))
		encoder->preferred_format = static_cast<uint32_t>(format);
}

void vuk_encoder_set_preferred_color_space(vuk_encoder *encoder, enum video_colorspace colorspace)
{
	if (encoder && is_video(encoder))
		encoder->preferred_colorspace = static_cast<uint32_t>(colorspace);
}

void vuk_encoder_set_preferred_range(vuk_encoder *encoder, enum video_range_type range)
{
	if (encoder && is_video(encoder))
		encoder->preferred_range = static_cast<uint32_t>(range);
}

enum video_format vuk_encoder_get_preferred_video_format(const vuk_encoder *encoder)
{
	return encoder && is_video(encoder) ? static_cast<video_format>(encoder->preferred_format) : VIDEO_FORMAT_NONE;
}

enum video_colorspace vuk_encoder_get_preferred_color_space(const vuk_encoder *encoder)
{
	return encoder && is_video(encoder) ? static_cast<video_colorspace>(encoder->preferred_colorspace)
					    : VIDEO_CS_DEFAULT;
}

enum video_range_type vuk_encoder_get_preferred_range(const vuk_encoder *encoder)
{
	return encoder && is_video(encoder) ? static_cast<video_range_type>(encoder->preferred_range)
					    : VIDEO_RANGE_DEFAULT;
}

uint32_t vuk_encoder_get_width(const vuk_encoder *encoder)
{
	if (!of_kind(encoder, "vuk_encoder_get_width", VUK_ENCODER_VIDEO))
		return 0;
	// A scaled width of 0 means unscaled, so the width of the pipe is reported.
	return encoder->scaled_width ? encoder->scaled_width : video_output_get_width(encoder_pipe(encoder));
}

uint32_t vuk_encoder_get_height(const vuk_encoder *encoder)
{
	if (!of_kind(encoder, "vuk_encoder_get_height", VUK_ENCODER_VIDEO))
		return 0;
	return encoder->scaled_height ? encoder->scaled_height : video_output_get_height(encoder_pipe(encoder));
}

bool vuk_encoder_scaling_enabled(const vuk_encoder *encoder)
{
	// One non-zero dimension is enough, and the encoder's kind is not checked; an audio encoder
	// reports false as long as its sizes are 0.
	return vuk_ptr_valid(encoder, "vuk_encoder_scaling_enabled", "encoder") &&
	       (encoder->scaled_width || encoder->scaled_height);
}

bool vuk_encoder_gpu_scaling_enabled(vuk_encoder *encoder)
{
	// This looks at the scale type alone, so it can be true while no scaled size is set.
	return of_kind(encoder, "vuk_encoder_gpu_scaling_enabled", VUK_ENCODER_VIDEO) && encoder->gpu_scale_type != 0;
}

enum vuk_scale_type vuk_encoder_get_scale_type(vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_get_scale_type", VUK_ENCODER_VIDEO)
		       ? static_cast<vuk_scale_type>(encoder->gpu_scale_type)
		       : VUK_SCALE_DISABLE;
}

uint32_t vuk_encoder_get_frame_rate_divisor(const vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_get_frame_rate_divisor", VUK_ENCODER_VIDEO) ? encoder->frame_rate_divisor
											 : 0;
}

uint32_t vuk_encoder_get_sample_rate(const vuk_encoder *encoder)
{
	if (!of_kind(encoder, "vuk_encoder_get_sample_rate", VUK_ENCODER_AUDIO))
		return 0;
	// Once initialised, the rate the encoder asked for wins, and it can differ from that of the
	// mix. Before that the mix's rate is the best answer, or 0 without a mix.
	if (encoder->sample_rate)
		return encoder->sample_rate;
	return encoder->media ? audio_output_get_sample_rate(static_cast<audio_t *>(encoder->media)) : 0;
}

size_t vuk_encoder_get_frame_size(const vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_get_frame_size", VUK_ENCODER_AUDIO) ? encoder->frame_size : 0;
}

size_t vuk_encoder_get_mixer_index(const vuk_encoder *encoder)
{
	return of_kind(encoder, "vuk_encoder_get_mixer_index", VUK_ENCODER_AUDIO) ? encoder->mixer_idx : 0;
}

bool vuk_encoder_video_tex_active(const vuk_encoder *encoder, enum video_format format)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_video_tex_active", "encoder"))
		return false;
	video_mix *mix = find_video_mix_by_output(encoder_pipe(encoder));
	if (!mix)
		return false;
	// Only NV12 and P010 have a texture flag on the mix; other formats report false even when the
	// mix was found.
	if (format == VIDEO_FORMAT_NV12)
		return mix->using_nv12_tex;
	if (format == VIDEO_FORMAT_P010)
		return mix->using_p010_tex;
	return false;
}

bool encoder_init_audio(vuk_encoder *encoder)
{
	audio_t *audio = static_cast<audio_t *>(encoder->media);
	const audio_output_info *pipe = audio_output_get_info(audio);
	// The request starts as the mix's own format. A type with get_audio_info may change it to what
	// it can encode; one without it takes the mix as it is.
	audio_convert_request info = {pipe->samples_per_sec, pipe->format, pipe->speakers, false};
	if (encoder->info.get_audio_info)
		encoder->info.get_audio_info(encoder->context.data, &info);

	const uint32_t channels = get_audio_channels(info.speakers);
	const bool planar = is_audio_planar(info.format);
	encoder->sample_rate = info.samples_per_sec;
	// Planar audio has one plane per channel, interleaved audio a single plane for them all.
	encoder->plane_count = planar ? channels : 1;
	// A block is one sample moment within one plane. Stereo planar float has 2 planes with 4-byte
	// blocks; interleaved 16-bit stereo has 1 plane, also with 4-byte blocks.
	encoder->block_size = (planar ? 1 : channels) * bytes_per_sample(info.format);
	// Unlike get_audio_info this callback is not optional for an audio type. It counts samples per
	// channel, so 1024 with 4-byte blocks makes 4096 bytes per plane.
	encoder->frame_size = encoder->info.get_frame_size(encoder->context.data);
	encoder->frame_size_bytes = encoder->frame_size * encoder->block_size;
	// Buffers from an earlier initialisation may have another size, so they go before the new
	// sizes are judged, and a refusal leaves none behind.
	free_encoder_audio_buffers(encoder);
	// Nothing could ever fill a frame of these: the receive loop would not end.
	if (!encoder->frame_size_bytes || !encoder->sample_rate) {
		blog(LOG_ERROR, "encoder '%s': Unusable audio conversion (sample rate %u, %zu bytes per frame)",
		     encoder->context.name, encoder->sample_rate, encoder->frame_size_bytes);
		vuk_encoder_set_last_error(encoder, "The encoder's audio format cannot be encoded.");
		return false;
	}
	// The second bound keeps a layout with more channels than MAX_AV_PLANES inside the array.
	for (size_t plane = 0; plane < encoder->plane_count && plane < MAX_AV_PLANES; plane++)
		encoder->audio_frames[plane] = static_cast<uint8_t *>(bzalloc(encoder->frame_size_bytes));
	return true;
}

void free_encoder_audio_buffers(vuk_encoder *encoder)
{
	// This goes over the whole array and not plane_count, because encoder_init_audio has by now
	// overwritten the count that the old buffers were made with.
	for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
		bfree(encoder->audio_queues[plane].data);
		// Capacity, start and size go back to 0 with the data, so the queue does not claim room in
		// freed memory.
		encoder->audio_queues[plane] = {};
		bfree(encoder->audio_frames[plane]);
		encoder->audio_frames[plane] = nullptr;
	}
}
