// A media file or stream opened with libavformat: its best video and audio streams decoded and
// handed out one frame at a time in presentation order, and seeking within it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "input-protocols.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct av_frame_deleter {
	void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using av_frame_ptr = std::unique_ptr<AVFrame, av_frame_deleter>;

enum class media_kind { video, audio };

struct decoded_frame {
	media_kind kind = media_kind::video;
	av_frame_ptr frame;
	// From the start of the media, in nanoseconds.
	int64_t position_ns = 0;
	int64_t end_ns = 0;
};

struct media_open_request {
	input_address input;
	// A libavformat input format name; empty lets libavformat probe.
	std::string format;
	// Set by another thread to give up a blocking open or read.
	const std::atomic<bool> *cancel = nullptr;
	// An open or read that gets no data for this long gives up; zero waits for ever.
	std::chrono::seconds stall_limit{0};
};

// Why `media_file::next` has no more frames.
enum class input_end { finished, failed, stalled, cancelled };

std::string av_error_text(int error);

class media_file {
      public:
	~media_file();
	media_file(const media_file &) = delete;
	media_file &operator=(const media_file &) = delete;

	// Null with the reason in `error` when the input cannot be opened or has nothing to play.
	static std::unique_ptr<media_file> open(const media_open_request &request, std::string &error);

	bool has_video() const { return video.context != nullptr; }
	bool has_audio() const { return audio.context != nullptr; }
	// Zero when the container does not say.
	int64_t duration_ns() const { return duration; }

	// The next frame of either stream, the earlier first; false at the end of the media.
	bool next(decoded_frame &out);
	// Frames before the position are decoded and left out, so the next frame is the one at it.
	bool seek(int64_t position_ns);

	input_end end_reason() const { return end; }
	// What went wrong, when the end is not `finished`.
	const std::string &end_text() const { return end_message; }

      private:
	struct stream_decoder {
		media_kind kind = media_kind::video;
		int index = -1;
		AVCodecContext *context = nullptr;
		AVRational time_base = {1, 1};
		int64_t frame_duration_ns = 0;
		int64_t next_position_ns = 0;
		bool finished = false;
		std::deque<decoded_frame> frames;
	};

	media_file() = default;
	static int interrupted(void *opaque);
	void watch_for_stall();
	std::string failure_text(int result) const;
	void record_end(int result);
	bool open_decoder(stream_decoder &decoder, AVMediaType type, std::string &error);
	bool wants_packets() const;
	bool read_packet();
	void decode(stream_decoder &decoder, const AVPacket *packet);
	void finish_all();
	stream_decoder *earliest();

	AVFormatContext *format = nullptr;
	stream_decoder video, audio;
	int64_t start_ns = 0;
	int64_t duration = 0;
	int64_t skip_before_ns = 0;
	AVPacket *packet = nullptr;
	AVFrame *scratch = nullptr;

	const std::atomic<bool> *cancel = nullptr;
	std::chrono::seconds stall_limit{0};
	std::chrono::steady_clock::time_point stall_deadline;
	int64_t bytes_seen = 0;
	bool stalled = false;
	input_end end = input_end::finished;
	std::string end_message;
};
