// One media file written through libavformat from the encoders' packets: the streams are described
// from an output's encoders, packets are re-dated from a base so that every file starts at zero.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

// What the container needs to know of one encoder's stream.
struct media_stream {
	vuk_encoder_type type = VUK_ENCODER_VIDEO;
	size_t track = 0;
	std::string codec;
	std::vector<uint8_t> extra_data;
	uint32_t width = 0, height = 0;
	uint32_t fps_num = 0, fps_den = 0;
	uint32_t sample_rate = 0, channels = 0, frame_size = 0, priming_samples = 0;
	int64_t bitrate = 0;
};

// Every stream of the output's encoders: its video track, then its audio tracks in order.
std::vector<media_stream> describe_output_streams(vuk_output *output);

class media_file_writer {
      public:
	media_file_writer() = default;
	media_file_writer(const media_file_writer &) = delete;
	media_file_writer &operator=(const media_file_writer &) = delete;
	~media_file_writer();

	// 0, or the output stop code that says why the file could not be made. A null format name
	// picks the container from the path's extension.
	int open(const std::string &path, const char *format_name, const std::string &muxer_settings,
		 const std::vector<media_stream> &streams);
	// Writes the packet dated from base_usec of its stream's time; 0 or a stop code.
	int write(const vuk_encoder_packet &packet, int64_t base_usec);
	// Writes the trailer and closes the file; 0 or a stop code.
	int close();

	bool is_open() const { return context != nullptr; }
	const std::string &path() const { return file_path; }
	uint64_t bytes_written() const;

      private:
	int stream_of(const vuk_encoder_packet &packet) const;

	AVFormatContext *context = nullptr;
	std::string file_path;
	std::vector<media_stream> descriptions;
	uint64_t bytes_before_close = 0;
};

// A packet's time on its stream's clock in microseconds: the core starts every stream of a run at zero.
int64_t packet_stream_usec(const vuk_encoder_packet &packet);
// The same for its presentation time.
int64_t packet_presentation_usec(const vuk_encoder_packet &packet);
