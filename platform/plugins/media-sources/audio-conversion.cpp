// The sample formats and speaker layouts the core takes from libavcodec's; double and 64-bit
// samples, and channel counts without a speaker layout (down to stereo), go through libswresample.
#include "audio-conversion.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Describes a decoded frame as an audio block for the core, without copying where the core can
// read it directly. convert maps the sample format and channel count; if either has no match,
// convert_samples turns the sound into planar float through a resampler and buffer kept between
// calls. The sample rate stays the same on both paths.
audio_format core_audio_format(int format)
{
	switch (format) {
	case AV_SAMPLE_FMT_U8:
		return AUDIO_FORMAT_U8BIT;
	case AV_SAMPLE_FMT_S16:
		return AUDIO_FORMAT_16BIT;
	case AV_SAMPLE_FMT_S32:
		return AUDIO_FORMAT_32BIT;
	case AV_SAMPLE_FMT_FLT:
		return AUDIO_FORMAT_FLOAT;
	case AV_SAMPLE_FMT_U8P:
		return AUDIO_FORMAT_U8BIT_PLANAR;
	case AV_SAMPLE_FMT_S16P:
		return AUDIO_FORMAT_16BIT_PLANAR;
	case AV_SAMPLE_FMT_S32P:
		return AUDIO_FORMAT_32BIT_PLANAR;
	case AV_SAMPLE_FMT_FLTP:
		return AUDIO_FORMAT_FLOAT_PLANAR;
	default:
		return AUDIO_FORMAT_UNKNOWN;
	}
}

// The core's layouts are libavutil's default orders for their channel counts (five is 4.1).
speaker_layout core_speakers(int channels)
{
	switch (channels) {
	case 1:
		return SPEAKERS_MONO;
	case 2:
		return SPEAKERS_STEREO;
	case 3:
		return SPEAKERS_2POINT1;
	case 4:
		return SPEAKERS_4POINT0;
	case 5:
		return SPEAKERS_4POINT1;
	case 6:
		return SPEAKERS_5POINT1;
	case 8:
		return SPEAKERS_7POINT1;
	default:
		return SPEAKERS_UNKNOWN;
	}
}

void layout_of(AVChannelLayout *layout, int channels)
{
	// libavutil's default for five channels is 5.0, which has no LFE channel, so 4.1 is named
	// outright.
	if (channels == 5) {
		const AVChannelLayout four_one = AV_CHANNEL_LAYOUT_4POINT1;
		*layout = four_one;
	} else {
		av_channel_layout_default(layout, channels);
	}
}

} // namespace

audio_converter::~audio_converter()
{
	swr_free(&resampler);
	// The samples of all planes share one allocation that starts at the first plane, and the array
	// of plane pointers is a second one, so both are freed, samples first.
	if (buffer)
		av_freep(&buffer[0]);
	av_freep(&buffer);
}

bool audio_converter::convert_samples(const AVFrame *frame, speaker_layout speakers)
{
	const int channels = static_cast<int>(get_audio_channels(speakers));
	// The resampler is rebuilt when the input changes. The output layout needs no check of its
	// own, since convert derives it from the channel count alone.
	if (!resampler || resampler_format != frame->format || resampler_rate != frame->sample_rate ||
	    resampler_channels != frame->ch_layout.nb_channels) {
		swr_free(&resampler);
		AVChannelLayout output = {};
		layout_of(&output, channels);
		AVChannelLayout input = {};
		// Such a frame knows how many channels it has but not their positions, so the default
		// layout for that count stands in.
		if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
			av_channel_layout_default(&input, frame->ch_layout.nb_channels);
		else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
			return false;
		const int result =
			swr_alloc_set_opts2(&resampler, &output, AV_SAMPLE_FMT_FLTP, frame->sample_rate, &input,
					    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
		av_channel_layout_uninit(&input);
		if (result < 0 || swr_init(resampler) < 0) {
			// Freed so that the next call starts afresh instead of using a half-configured
			// resampler.
			swr_free(&resampler);
			return false;
		}
		resampler_format = frame->format;
		resampler_rate = frame->sample_rate;
		resampler_channels = frame->ch_layout.nb_channels;
	}
	// An upper bound that includes samples still held inside the resampler.
	const int wanted = swr_get_out_samples(resampler, frame->nb_samples);
	if (wanted <= 0)
		return false;
	// The buffer is kept while it is large enough: one of 1024 frames also serves a request for
	// 960.
	if (!buffer || wanted > buffer_frames || channels != buffer_channels) {
		if (buffer)
			av_freep(&buffer[0]);
		av_freep(&buffer);
		if (av_samples_alloc_array_and_samples(&buffer, nullptr, channels, wanted, AV_SAMPLE_FMT_FLTP, 0) < 0)
			return false;
		buffer_frames = wanted;
		buffer_channels = channels;
	}
	// This can be fewer frames than the buffer holds, so the block's length is taken from here.
	converted_frames = swr_convert(resampler, buffer, buffer_frames,
				       const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
	return converted_frames > 0;
}

bool audio_converter::convert(const AVFrame *frame, vuk_source_audio_input &out)
{
	out = {};
	const int channels = frame->ch_layout.nb_channels;
	if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || channels <= 0)
		return false;
	audio_format format = core_audio_format(frame->format);
	speaker_layout speakers = core_speakers(channels);
	if (format != AUDIO_FORMAT_UNKNOWN && speakers != SPEAKERS_UNKNOWN) {
		const size_t planes = get_audio_planes(format, speakers);
		// Interleaved sound fills a single plane, planar sound one per channel. Nothing is copied,
		// so the block is valid only as long as the frame's data.
		for (size_t plane = 0; plane < planes && plane < MAX_AV_PLANES; plane++)
			out.data[plane] = frame->extended_data[plane];
		out.frames = static_cast<uint32_t>(frame->nb_samples);
	} else {
		// Seven channels are mixed to 5.1 and, say, ten to stereo. A known layout in an unreadable
		// sample format keeps its speakers.
		if (speakers == SPEAKERS_UNKNOWN)
			speakers = channels == 7 ? SPEAKERS_5POINT1 : SPEAKERS_STEREO;
		if (!convert_samples(frame, speakers)) {
			// One warning per converter, as a stream that fails would otherwise log on each frame.
			if (!warned)
				blog(LOG_WARNING, "[media-sources] Cannot play sound of %d channels in format '%s'",
				     channels, av_get_sample_fmt_name(AVSampleFormat(frame->format)));
			warned = true;
			return false;
		}
		format = AUDIO_FORMAT_FLOAT_PLANAR;
		for (size_t plane = 0; plane < get_audio_channels(speakers); plane++)
			out.data[plane] = buffer[plane];
		out.frames = static_cast<uint32_t>(converted_frames);
	}
	out.format = format;
	out.speakers = speakers;
	out.samples_per_sec = static_cast<uint32_t>(frame->sample_rate);
	return true;
}
