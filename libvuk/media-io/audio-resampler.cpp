// The audio resampler over libswresample's channel-layout interface, with a mono upmix to every speaker.
#include "audio-resampler.h"
#include "util/base.h"
#include "util/bmem.h"

#include <iterator>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// Wraps one libswresample context together with the buffer it converts into. Creation translates
// both formats and layouts, sets a matrix for mono input and then initialises the context; each
// conversion enlarges the buffer if needed and returns pointers into it. Those planes are
// therefore overwritten by the next call and gone after destroy. There is no lock, so calls on one
// resampler must not overlap.
struct audio_resampler {
	SwrContext *context;
	int input_freq;
	AVSampleFormat input_format;

	// The planes lie in a single allocation that starts at entry 0, so freeing entry 0 frees them
	// all.
	uint8_t *output_buffer[MAX_AV_PLANES];
	AVSampleFormat output_format;
	// Capacity in frames per channel, not in bytes.
	int output_size;
	uint32_t output_ch;
	uint32_t output_freq;
	uint32_t output_planes;

	AVChannelLayout input_layout;
	AVChannelLayout output_layout;
};

namespace {

AVSampleFormat sample_format(audio_format format)
{
	switch (format) {
	case AUDIO_FORMAT_U8BIT:
		return AV_SAMPLE_FMT_U8;
	case AUDIO_FORMAT_16BIT:
		return AV_SAMPLE_FMT_S16;
	case AUDIO_FORMAT_32BIT:
		return AV_SAMPLE_FMT_S32;
	case AUDIO_FORMAT_FLOAT:
		return AV_SAMPLE_FMT_FLT;
	case AUDIO_FORMAT_U8BIT_PLANAR:
		return AV_SAMPLE_FMT_U8P;
	case AUDIO_FORMAT_16BIT_PLANAR:
		return AV_SAMPLE_FMT_S16P;
	case AUDIO_FORMAT_32BIT_PLANAR:
		return AV_SAMPLE_FMT_S32P;
	case AUDIO_FORMAT_FLOAT_PLANAR:
		return AV_SAMPLE_FMT_FLTP;
	case AUDIO_FORMAT_UNKNOWN:
		break;
	}
	// An unknown format is treated as interleaved 16-bit.
	return AV_SAMPLE_FMT_S16;
}

// Five channels are 4.1 here (front left, right, centre, low frequency, back centre), not 5.0.
void channel_layout(AVChannelLayout *layout, uint32_t channels)
{
	if (channels == 5) {
		const AVChannelLayout four_one = AV_CHANNEL_LAYOUT_4POINT1;
		*layout = four_one;
		return;
	}
	av_channel_layout_default(layout, int(channels));
}

// Coefficient of the single input channel per output channel; low frequency stays silent except
// in 5.1.
const double *mono_upmix(uint32_t channels)
{
	static const double two[] = {1, 1};
	static const double three[] = {1, 1, 0};
	static const double four[] = {1, 1, 1, 1};
	static const double five[] = {1, 1, 1, 0, 1};
	static const double six[] = {1, 1, 1, 1, 1, 1};
	static const double seven[] = {1, 1, 1, 0, 1, 1, 1};
	static const double eight[] = {1, 1, 1, 0, 1, 1, 1, 1};
	// Indexed by the output channel count. Counts of 0 and 1 have no matrix, as mono to mono needs
	// no upmix, and counts above eight return null.
	static const double *const table[] = {nullptr, nullptr, two, three, four, five, six, seven, eight};
	return channels < std::size(table) ? table[channels] : nullptr;
}

// Also used when creation fails halfway: the zeroed fields make the libav calls do nothing for
// parts that were not made.
void free_resampler(audio_resampler *rs)
{
	swr_free(&rs->context);
	av_freep(&rs->output_buffer[0]);
	av_channel_layout_uninit(&rs->input_layout);
	av_channel_layout_uninit(&rs->output_layout);
	bfree(rs);
}

} // namespace

extern "C" {

audio_resampler_t *audio_resampler_create(const resampler_format *dst, const resampler_format *src)
{
	auto *rs = static_cast<audio_resampler *>(bzalloc(sizeof(audio_resampler)));
	rs->input_freq = int(src->samples_per_sec);
	rs->input_format = sample_format(src->format);
	rs->output_freq = dst->samples_per_sec;
	rs->output_format = sample_format(dst->format);
	rs->output_ch = get_audio_channels(dst->speakers);
	rs->output_planes = uint32_t(is_audio_planar(dst->format) ? rs->output_ch : 1);
	const uint32_t input_ch = get_audio_channels(src->speakers);
	channel_layout(&rs->input_layout, input_ch);
	channel_layout(&rs->output_layout, rs->output_ch);

	if (swr_alloc_set_opts2(&rs->context, &rs->output_layout, rs->output_format, int(rs->output_freq),
				&rs->input_layout, rs->input_format, rs->input_freq, 0, nullptr) < 0 ||
	    !rs->context) {
		blog(LOG_ERROR, "swr_alloc_set_opts failed");
		free_resampler(rs);
		return nullptr;
	}

	// The matrix has to be set between allocation and swr_init. It has one column, hence the
	// stride of 1. A failure is logged and creation goes on with the library's own mix.
	if (input_ch == 1 && rs->output_ch > 1) {
		const double *matrix = mono_upmix(rs->output_ch);
		if (!matrix || swr_set_matrix(rs->context, matrix, 1) < 0)
			blog(LOG_DEBUG, "swr_set_matrix failed for mono upmix\n");
	}

	const int ret = swr_init(rs->context);
	if (ret != 0) {
		blog(LOG_ERROR, "avresample_open failed: error code %d", ret);
		free_resampler(rs);
		return nullptr;
	}
	return rs;
}

void audio_resampler_destroy(audio_resampler_t *rs)
{
	if (rs)
		free_resampler(rs);
}

bool audio_resampler_resample(audio_resampler_t *rs, uint8_t *output[], uint32_t *out_frames, uint64_t *ts_offset,
			      const uint8_t *const input[], uint32_t in_frames)
{
	if (!rs)
		return false;
	// Frames still held from earlier calls, counted at the input rate so that they can be added to
	// in_frames.
	const int64_t delay = swr_get_delay(rs->context, rs->input_freq);
	// Rounded up so that the buffer has room for the last partial frame: 16 held and 1024 new
	// frames from 48000 to 44100 Hz give 955.5, so 956.
	const int estimated = int(av_rescale_rnd(delay + int64_t(in_frames), int64_t(rs->output_freq),
						 int64_t(rs->input_freq), AV_ROUND_UP));
	*ts_offset = uint64_t(swr_get_delay(rs->context, 1000000000));

	// The buffer grows and never shrinks, so calls of a steady size soon stop allocating.
	if (estimated > rs->output_size) {
		av_freep(&rs->output_buffer[0]);
		av_samples_alloc(rs->output_buffer, nullptr, int(rs->output_ch), estimated, rs->output_format, 0);
		rs->output_size = estimated;
	}

	// The result is the number of frames written, which may be below the estimate while the filter
	// holds some back.
	const int ret = swr_convert(rs->context, rs->output_buffer, rs->output_size,
				    const_cast<const uint8_t **>(input), int(in_frames));
	if (ret < 0) {
		blog(LOG_ERROR, "swr_convert failed: %d", ret);
		return false;
	}
	// Entries beyond the output's planes are not touched, so the caller should null them
	// beforehand.
	for (uint32_t i = 0; i < rs->output_planes; i++)
		output[i] = rs->output_buffer[i];
	*out_frames = uint32_t(ret);
	return true;
}

} // extern "C"
