// One media file or stream written through libavformat from the encoders' packets: the streams are
// described from an output's encoders, packets are re-dated from a base so that every file starts at
// zero.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVDictionary;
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
	// An encoder of this process whose parameters the stream takes whole, in place of the above.
	const AVCodecContext *encoder = nullptr;
};

// The options of a "key=value key=value" text; words without a key are left out.
AVDictionary *parse_option_words(const std::string &words);

// Every stream of the output's encoders: its video track (or every video track), then its audio
// tracks in order.
std::vector<media_stream> describe_output_streams(vuk_output *output, bool every_video_track = false);

// Where and how a writer writes: a file path or a protocol's address.
struct media_destination {
	std::string url;
	// What log lines call the destination: a stream's address without its key.
	std::string log_name;
	// Null picks the container from the address's extension.
	const char *format_name = nullptr;
	// The muxer's options, "key=value" separated by spaces.
	std::string muxer_settings;
	// Options of the protocol that carries the bytes.
	std::vector<std::pair<std::string, std::string>> protocol_options;
	// Asked while connecting or writing blocks: non-zero gives up.
	int (*interrupt)(void *param) = nullptr;
	void *interrupt_param = nullptr;
};

// The destination's protocol options, with those that make every TLS layer verify its peer.
AVDictionary *protocol_options_of(const media_destination &destination);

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
	int open(const media_destination &destination, const std::vector<media_stream> &streams);
	// Writes the packet dated from base_usec of its stream's time; 0 or a stop code.
	int write(const vuk_encoder_packet &packet, int64_t base_usec);
	// Writes the trailer and closes the file; 0 or a stop code.
	int close();

	bool is_open() const { return context != nullptr; }
	const std::string &path() const { return file_path; }
	// The libavformat error of the last open that failed, 0 when none did.
	int open_error() const { return last_open_error; }
	uint64_t bytes_written() const;

      private:
	int stream_of(const vuk_encoder_packet &packet) const;

	AVFormatContext *context = nullptr;
	std::string file_path;
	std::string log_name;
	std::vector<media_stream> descriptions;
	uint64_t bytes_before_close = 0;
	// Muxers that open their own files have no byte stream to measure: the packets count instead.
	uint64_t packet_bytes = 0;
	int last_open_error = 0;
};

// A packet's time on its stream's clock in microseconds: the core starts every stream of a run at zero.
int64_t packet_stream_usec(const vuk_encoder_packet &packet);
// The same for its presentation time.
int64_t packet_presentation_usec(const vuk_encoder_packet &packet);
