// What libavformat reads back from a recording: its streams, their packets and the container's
// duration, and the boxes of an MP4 or MOV, for the tests to check against what was recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct probed_packet {
	int64_t pts = 0;
	int64_t dts = 0;
	int64_t duration = 0;
	bool keyframe = false;
	std::vector<uint8_t> bytes;
};

struct probed_stream {
	std::string codec;      // libavcodec's name: "h264", "aac", "opus"
	std::string media_type; // "video" or "audio"
	double start_seconds = 0.0;
	int time_base_num = 0, time_base_den = 0;
	std::vector<probed_packet> packets;

	double seconds(int64_t ticks) const { return double(ticks) * time_base_num / time_base_den; }
	// From the first packet's decode time to the end of the last, in seconds: a cut in decode
	// order may keep a reference picture shown after the cut, which this leaves out.
	double decoded_seconds() const;
	// The largest step between consecutive decode times, in seconds.
	double largest_dts_step() const;
};

struct probed_file {
	bool opened = false;
	std::string format_name;
	double duration_seconds = 0.0;
	double start_seconds = 0.0;
	std::vector<probed_stream> streams;

	const probed_stream *first(const std::string &media_type) const;
	size_t count(const std::string &media_type) const;
};

probed_file probe_media_file(const std::string &path);

// A decoded picture's luma plane, its presentation time in seconds from the stream's start and
// its pixel format's name.
struct decoded_luma {
	const uint8_t *data = nullptr;
	int linesize = 0, width = 0, height = 0;
	double seconds = 0.0;
	const char *pixel_format = nullptr;
	uint8_t at(int x, int y) const { return data[size_t(y) * size_t(linesize) + size_t(x)]; }
};

// Decodes the file's first video stream and hands every picture to the reader in presentation
// order; false when the file or its video could not be decoded.
bool decode_video_pictures(const std::string &path, const std::function<void(const decoded_luma &)> &reader);

struct media_box {
	std::string type; // "ftyp", "moov", "moof", "mdat"...
	uint64_t end = 0; // the offset of the byte after it
};

// An MP4 or MOV file's top-level boxes in order, up to the first box cut short.
std::vector<media_box> top_level_boxes(const std::string &path);
