// The bytes of an FLV stream with several H.264 video tracks: the file header, the script, audio and
// video tags, the first video track as plain AVC tags and every further one as an enhanced
// multitrack tag, so that a server that knows only the plain form still reads a whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The tag types of FLV.
constexpr uint8_t flv_audio_tag = 8;
constexpr uint8_t flv_video_tag = 9;
constexpr uint8_t flv_script_tag = 18;

enum class avc_packet_kind {
	// The avcC decoder configuration record.
	sequence_start,
	// Length-prefixed NAL units.
	coded_frames,
	sequence_end,
};

// What onMetaData says of the stream: its first video track and its audio, 0 when absent.
struct flv_metadata {
	double width = 0, height = 0, frame_rate = 0, video_kbps = 0;
	double audio_kbps = 0, sample_rate = 0;
	bool has_video = false, has_audio = false, stereo = false;
};

// "FLV", version 1, audio and video present, and the first PreviousTagSize.
std::vector<uint8_t> flv_file_header();
// Appends one tag and its PreviousTagSize; the stream id is always 0.
void append_flv_tag(std::vector<uint8_t> &out, uint8_t type, int64_t timestamp_ms, const std::vector<uint8_t> &body);
// The body of a video tag of a track: plain AVC for track 0, enhanced multitrack for the others.
std::vector<uint8_t> avc_video_body(size_t track, avc_packet_kind kind, bool keyframe, int32_t composition_ms,
				    const uint8_t *data, size_t size);
// The body of an AAC audio tag: the AudioSpecificConfig or a raw frame.
std::vector<uint8_t> aac_audio_body(bool config, const uint8_t *data, size_t size);
// The body of the onMetaData script tag.
std::vector<uint8_t> flv_metadata_body(const flv_metadata &metadata);
