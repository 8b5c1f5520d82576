// The muxers and encoders of the linked FFmpeg that the custom output offers: formats, the codecs
// each format can hold, and the default codec entries.
#pragma once

#include <QMetaType>

#include <vector>

struct AVCodecTag;

enum class FFmpegCodecType { AUDIO = 0, VIDEO = 1, OTHER = 2 };

// The texts point into FFmpeg's static tables and are never freed.
struct FFmpegFormat {
	const char *name = nullptr;
	const char *longName = nullptr;
	const char *mimeType = nullptr;
	const char *extensions = nullptr;
	int audioCodec = 0;
	int videoCodec = 0;
	const AVCodecTag *const *codecTags = nullptr;

	bool HasAudio() const { return audioCodec != 0; }
	bool HasVideo() const { return videoCodec != 0; }
};

struct FFmpegCodec {
	const char *name = nullptr;
	const char *longName = nullptr;
	int id = 0;
	FFmpegCodecType type = FFmpegCodecType::AUDIO;
};

Q_DECLARE_METATYPE(FFmpegFormat)
Q_DECLARE_METATYPE(FFmpegCodec)

// Every muxer except the output devices, in FFmpeg's order.
std::vector<FFmpegFormat> GetFFmpegFormats();
// The encoders the format's tag table holds, or every encoder when compatibility is ignored.
std::vector<FFmpegCodec> GetFormatCodecs(const FFmpegFormat &format, bool ignoreCompatibility);
// The encoder of the format's default codec of that type; named after the format when FFmpeg has
// no encoder for it, and empty (no name, id 0) when the format has no default of that type.
FFmpegCodec GetFormatDefaultCodec(const FFmpegFormat &format, FFmpegCodecType type);
// Both missing or empty, or both present and the same bytes.
bool FFmpegNamesEqual(const char *a, const char *b);
// Whether FFmpeg's muxer for the file extension holds the named codec.
bool FFmpegMuxerHoldsCodec(const char *extension, const char *codecName);
