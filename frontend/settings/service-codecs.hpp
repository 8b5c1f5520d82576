// Which codecs a stream service accepts, the streaming encoder lists that follow from it, and the
// H.264 or other-audio-codec encoder proposed when the chosen one does not fit.
#pragma once

#include "libvuk/vuk.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// No list accepts every codec.
using AcceptedCodecs = std::optional<std::vector<std::string>>;

bool CodecAccepted(const AcceptedCodecs &accepted, const char *codec);
// The service's own list, unless it is the custom server or has none: then the list of the first
// output type that speaks the protocol.
AcceptedCodecs AcceptedVideoCodecs(vuk_service *service, bool customEntry, const std::string &protocol);
AcceptedCodecs AcceptedAudioCodecs(vuk_service *service, bool customEntry, const std::string &protocol);

std::string FallbackVideoEncoderId(const std::string &id);
std::string FallbackAudioEncoderId(const std::string &id);
std::string FallbackSimpleVideoEncoder(const std::string &name);
// The simple mode's other audio codec.
std::string FallbackSimpleAudioCodec(const std::string &codec);
// The encoder type a simple audio codec name stands for, or empty when none is registered.
std::string SimpleAudioEncoderId(const std::string &codec);

// The Output page's current streaming encoders.
struct StreamEncoderChoice {
	bool advanced = false;
	std::string simpleVideo; // simple encoder name
	std::string simpleAudio; // "aac" or "opus"
	std::string advancedVideo;
	std::string advancedAudio;
};

struct EncoderEntry {
	QString text;
	std::string data;
	bool operator==(const EncoderEntry &) const = default;
};

struct StreamEncoderLists {
	std::vector<EncoderEntry> advancedVideo;
	std::vector<EncoderEntry> advancedAudio;
	std::vector<EncoderEntry> recordingVideo;
	std::vector<EncoderEntry> recordingAudio;
	std::vector<EncoderEntry> simpleVideo;
	std::vector<EncoderEntry> simpleAudio;
};

// The lists for the registered encoder types; the recording lists only unless streamOnly.
StreamEncoderLists BuildStreamEncoderLists(const AcceptedCodecs &video, const AcceptedCodecs &audio, bool streamOnly);
bool Listed(const std::vector<EncoderEntry> &list, const std::string &data);
