// FLV tags byte by byte. A further video track is an enhanced tag in the multitrack form:
//   UB[1] IsExHeader = 1, UB[3] FrameType (1 key, 2 inter), UB[4] VideoPacketType = 6 (Multitrack);
//   UB[4] AvMultitrackType = 0 (OneTrack), UB[4] the inner VideoPacketType (0 SequenceStart,
//   1 CodedFrames, 2 SequenceEnd, 3 CodedFramesX); FOURCC "avc1"; UI8 track id; then the body, which
//   for CodedFrames starts with an SI24 composition time offset (CodedFramesX has none: it is 0).
#include "flv-tags.hpp"

#include <cstring>

namespace {

constexpr uint8_t avc_codec_id = 7;
constexpr uint8_t key_frame_type = 1;
constexpr uint8_t inter_frame_type = 2;
constexpr uint8_t ex_header_bit = 0x80;
constexpr uint8_t multitrack_packet_type = 6;
constexpr uint8_t one_track = 0;
// Enhanced packet types.
constexpr uint8_t sequence_start_type = 0;
constexpr uint8_t coded_frames_type = 1;
constexpr uint8_t sequence_end_type = 2;
constexpr uint8_t coded_frames_x_type = 3;
// AAC's sound format byte: FLV fixes its rate, size and channel bits whatever the stream is.
constexpr uint8_t aac_sound_byte = 0xAF;

void put24(std::vector<uint8_t> &out, uint32_t value)
{
	out.push_back(static_cast<uint8_t>(value >> 16));
	out.push_back(static_cast<uint8_t>(value >> 8));
	out.push_back(static_cast<uint8_t>(value));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
	out.push_back(static_cast<uint8_t>(value >> 24));
	put24(out, value);
}

void put_amf_name(std::vector<uint8_t> &out, const std::string &name)
{
	out.push_back(static_cast<uint8_t>(name.size() >> 8));
	out.push_back(static_cast<uint8_t>(name.size()));
	out.insert(out.end(), name.begin(), name.end());
}

void put_amf_number(std::vector<uint8_t> &out, const std::string &name, double value)
{
	put_amf_name(out, name);
	out.push_back(0x00);
	uint64_t bits = 0;
	std::memcpy(&bits, &value, sizeof(bits));
	put32(out, static_cast<uint32_t>(bits >> 32));
	put32(out, static_cast<uint32_t>(bits));
}

void put_amf_bool(std::vector<uint8_t> &out, const std::string &name, bool value)
{
	put_amf_name(out, name);
	out.push_back(0x01);
	out.push_back(value ? 1 : 0);
}

uint8_t enhanced_type_of(avc_packet_kind kind, int32_t composition_ms)
{
	switch (kind) {
	case avc_packet_kind::sequence_start:
		return sequence_start_type;
	case avc_packet_kind::sequence_end:
		return sequence_end_type;
	case avc_packet_kind::coded_frames:
		break;
	}
	return composition_ms ? coded_frames_type : coded_frames_x_type;
}

} // namespace

std::vector<uint8_t> flv_file_header()
{
	return {'F', 'L', 'V', 0x01, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
}

void append_flv_tag(std::vector<uint8_t> &out, uint8_t type, int64_t timestamp_ms, const std::vector<uint8_t> &body)
{
	const uint32_t timestamp = static_cast<uint32_t>(timestamp_ms);
	out.push_back(type);
	put24(out, static_cast<uint32_t>(body.size()));
	// The low 24 bits, then the high 8 as the extension.
	put24(out, timestamp & 0xFFFFFF);
	out.push_back(static_cast<uint8_t>((timestamp >> 24) & 0x7F));
	put24(out, 0);
	out.insert(out.end(), body.begin(), body.end());
	put32(out, static_cast<uint32_t>(11 + body.size()));
}

std::vector<uint8_t> avc_video_body(size_t track, avc_packet_kind kind, bool keyframe, int32_t composition_ms,
				    const uint8_t *data, size_t size)
{
	const bool coded = kind == avc_packet_kind::coded_frames;
	const uint8_t frame_type = !coded || keyframe ? key_frame_type : inter_frame_type;
	std::vector<uint8_t> body;
	body.reserve(size + 12);
	if (track == 0) {
		body.push_back(static_cast<uint8_t>(frame_type << 4 | avc_codec_id));
		body.push_back(static_cast<uint8_t>(kind));
		put24(body, coded ? static_cast<uint32_t>(composition_ms) & 0xFFFFFF : 0);
	} else {
		const uint8_t inner = enhanced_type_of(kind, composition_ms);
		body.push_back(static_cast<uint8_t>(ex_header_bit | frame_type << 4 | multitrack_packet_type));
		body.push_back(static_cast<uint8_t>(one_track << 4 | inner));
		body.insert(body.end(), {'a', 'v', 'c', '1'});
		body.push_back(static_cast<uint8_t>(track));
		if (inner == coded_frames_type)
			put24(body, static_cast<uint32_t>(composition_ms) & 0xFFFFFF);
	}
	if (size)
		body.insert(body.end(), data, data + size);
	return body;
}

std::vector<uint8_t> aac_audio_body(bool config, const uint8_t *data, size_t size)
{
	std::vector<uint8_t> body = {aac_sound_byte, static_cast<uint8_t>(config ? 0 : 1)};
	if (size)
		body.insert(body.end(), data, data + size);
	return body;
}

std::vector<uint8_t> flv_metadata_body(const flv_metadata &metadata)
{
	std::vector<uint8_t> body = {0x02};
	put_amf_name(body, "onMetaData");
	// An ECMA array; its count is only a hint to readers.
	body.push_back(0x08);
	const uint32_t count = (metadata.has_video ? 5 : 0) + (metadata.has_audio ? 5 : 0);
	put32(body, count);
	if (metadata.has_video) {
		put_amf_number(body, "width", metadata.width);
		put_amf_number(body, "height", metadata.height);
		put_amf_number(body, "videodatarate", metadata.video_kbps);
		put_amf_number(body, "framerate", metadata.frame_rate);
		put_amf_number(body, "videocodecid", avc_codec_id);
	}
	if (metadata.has_audio) {
		put_amf_number(body, "audiodatarate", metadata.audio_kbps);
		put_amf_number(body, "audiosamplerate", metadata.sample_rate);
		put_amf_number(body, "audiosamplesize", 16);
		put_amf_bool(body, "stereo", metadata.stereo);
		put_amf_number(body, "audiocodecid", 10);
	}
	body.insert(body.end(), {0x00, 0x00, 0x09});
	return body;
}
