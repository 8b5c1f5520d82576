// The muxers and encoders of the linked FFmpeg that the custom output offers.
#include "settings/ffmpeg-formats.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace {

// FFmpeg's registered muxers and encoders are walked and copied into plain structures that keep
// codec ids as integers. A format's tag table then decides which encoders are offered for it, and
// its default ids lead to the default entries.
FFmpegCodecType CodecType(AVMediaType type)
{
	switch (type) {
	case AVMEDIA_TYPE_VIDEO:
		return FFmpegCodecType::VIDEO;
	case AVMEDIA_TYPE_AUDIO:
		return FFmpegCodecType::AUDIO;
	default:
		return FFmpegCodecType::OTHER;
	}
}

bool IsOutputDevice(const AVOutputFormat *muxer)
{
	// A muxer without a private class has no category to check and counts as a file format.
	const AVClass *privateClass = muxer->priv_class;
	if (!privateClass)
		return false;
	const AVClassCategory category = privateClass->category;
	return category == AV_CLASS_CATEGORY_DEVICE_VIDEO_OUTPUT || category == AV_CLASS_CATEGORY_DEVICE_AUDIO_OUTPUT ||
	       category == AV_CLASS_CATEGORY_DEVICE_OUTPUT;
}

} // namespace

std::vector<FFmpegFormat> GetFFmpegFormats()
{
	std::vector<FFmpegFormat> formats;
	// A null state starts the walk, and FFmpeg advances it on each call.
	void *state = nullptr;
	while (const AVOutputFormat *muxer = av_muxer_iterate(&state)) {
		if (IsOutputDevice(muxer))
			continue;
		formats.push_back({muxer->name, muxer->long_name, muxer->mime_type, muxer->extensions,
				   int(muxer->audio_codec), int(muxer->video_codec), muxer->codec_tag});
	}
	return formats;
}

std::vector<FFmpegCodec> GetFormatCodecs(const FFmpegFormat &format, bool ignoreCompatibility)
{
	std::vector<FFmpegCodec> codecs;
	void *state = nullptr;
	while (const AVCodec *codec = av_codec_iterate(&state)) {
		if (!av_codec_is_encoder(codec))
			continue;
		// Tag 0 means the format's tables do not list the codec; a format with no tables therefore
		// offers nothing unless compatibility is ignored.
		if (!ignoreCompatibility && av_codec_get_tag(format.codecTags, codec->id) == 0)
			continue;
		codecs.push_back({codec->name, codec->long_name, int(codec->id), CodecType(codec->type)});
	}
	return codecs;
}

FFmpegCodec GetFormatDefaultCodec(const FFmpegFormat &format, FFmpegCodecType type)
{
	// Id 0 is FFmpeg's "no codec", so the OTHER type also ends in an empty entry.
	const int id = type == FFmpegCodecType::AUDIO   ? format.audioCodec
		       : type == FFmpegCodecType::VIDEO ? format.videoCodec
							: 0;
	if (id == 0)
		return {};
	if (const AVCodec *encoder = avcodec_find_encoder(AVCodecID(id)))
		return {encoder->name, encoder->long_name, id, CodecType(encoder->type)};
	return {format.name, nullptr, id, type};
}

bool FFmpegNamesEqual(const char *a, const char *b)
{
	const bool aEmpty = !a || !*a;
	const bool bEmpty = !b || !*b;
	// Missing and empty count as the same, and strcmp never receives a null pointer.
	if (aEmpty || bEmpty)
		return aEmpty && bEmpty;
	return std::strcmp(a, b) == 0;
}

bool FFmpegMuxerHoldsCodec(const char *extension, const char *codecName)
{
	const AVOutputFormat *muxer = av_guess_format(extension, nullptr, nullptr);
	const AVCodecDescriptor *codec = avcodec_descriptor_get_by_name(codecName);
	// The query can also return a negative value when the muxer cannot tell, so only an exact 1
	// counts as yes.
	return muxer && codec && avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}
