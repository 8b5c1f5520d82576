// The codec-string prefixes the MoQ source decodes.
#include "module/decoder-codecs.hpp"

#include <cctype>

namespace vuk_moq {
namespace {

struct CodecPrefix {
	std::string_view prefix;
	AVCodecID id;
};

// Prefixes must be in lower case: the match lowers only the codec string's characters, so a
// capital letter here would never match.
constexpr CodecPrefix prefixes[] = {
	{"h264", AV_CODEC_ID_H264}, {"avc", AV_CODEC_ID_H264},  {"hevc", AV_CODEC_ID_HEVC}, {"h265", AV_CODEC_ID_HEVC},
	{"hev1", AV_CODEC_ID_HEVC}, {"hvc1", AV_CODEC_ID_HEVC}, {"vp9", AV_CODEC_ID_VP9},   {"vp09", AV_CODEC_ID_VP9},
	{"av1", AV_CODEC_ID_AV1},   {"av01", AV_CODEC_ID_AV1},  {"vp8", AV_CODEC_ID_VP8},
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
	// Guards the loop below, which reads text up to the prefix's length; an empty codec string
	// fails here for every entry.
	if (text.size() < prefix.size())
		return false;
	// The cast keeps bytes above 127 from reaching std::tolower as negative values, which is
	// undefined behaviour.
	for (size_t i = 0; i < prefix.size(); i++)
		if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
			return false;
	return true;
}

} // namespace

AVCodecID decoder_codec_id(std::string_view codec)
{
	// The first match wins: "AVC1.64001f" fails "h264" at its first letter, then matches "avc".
	for (const CodecPrefix &entry : prefixes)
		if (starts_with_ignoring_case(codec, entry.prefix))
			return entry.id;
	return AV_CODEC_ID_NONE;
}

} // namespace vuk_moq
