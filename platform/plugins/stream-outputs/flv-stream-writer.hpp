// An FLV stream written tag by tag into libavformat's RTMP protocol, which turns the byte stream into
// RTMP messages: it carries every video track of the output, which libavformat's FLV muxer cannot.
#pragma once

#include "stream-output.hpp"

#include <cstdint>
#include <vector>

struct AVIOContext;

class flv_stream_writer final : public stream_writer {
      public:
	flv_stream_writer() = default;
	~flv_stream_writer() override;
	flv_stream_writer(const flv_stream_writer &) = delete;
	flv_stream_writer &operator=(const flv_stream_writer &) = delete;

	int open(const media_destination &destination, const std::vector<media_stream> &streams) override;
	int write(const vuk_encoder_packet &packet) override;
	int close() override;
	int open_error() const override { return last_open_error; }
	uint64_t bytes_written() const override;

      private:
	struct video_track {
		size_t track = 0;
		// Annex B packets become length-prefixed ones; avcC packets go as they are.
		bool annex_b = false;
		std::vector<uint8_t> decoder_record;
	};

	video_track *video_of(size_t track);
	// Writes the tag and sends it on at once: the protocol makes a message of each whole tag.
	int send_tag(uint8_t type, int64_t timestamp_ms, const std::vector<uint8_t> &body);

	AVIOContext *io = nullptr;
	std::string log_name;
	std::vector<video_track> video;
	bool has_audio = false;
	// The sequence ends go at the newest time sent, never back in time.
	int64_t newest_ms = 0;
	// Added to every time: B-frames start the video's decode times below zero, and FLV's are
	// unsigned. Set by the first packet, as the core gives the earliest first.
	int64_t time_offset_ms = 0;
	bool offset_known = false;
	uint64_t bytes_before_close = 0;
	int last_open_error = 0;
};

// The FLV writer when the output has more than one video track, or null.
std::unique_ptr<stream_writer> multitrack_flv_writer_for(const std::vector<media_stream> &streams);
