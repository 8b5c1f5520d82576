// Raw video and audio encoded by libavcodec with the encoders a setting names, written by the
// container writer: one video stream and one audio stream per mix.
#pragma once

#include "support/media-file-writer.hpp"

#include "libvuk/vuk.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct recorder_settings {
	std::string url;
	std::string format_name;
	std::string muxer_settings;
	// Encoder names win over ids; neither picks the container's own default codec.
	std::string video_encoder, video_settings;
	std::string audio_encoder, audio_settings;
	int video_encoder_id = 0, audio_encoder_id = 0;
	int gop_size = 0;
	int64_t video_bitrate_kbps = 0, audio_bitrate_kbps = 0;
	uint32_t width = 0, height = 0, fps_num = 0, fps_den = 0;
	video_format format = VIDEO_FORMAT_NONE;
	video_colorspace colorspace = VIDEO_CS_DEFAULT;
	video_range_type range = VIDEO_RANGE_DEFAULT;
	uint32_t sample_rate = 0, channels = 0;
	size_t audio_tracks = 0;
};

class raw_media_recorder {
      public:
	raw_media_recorder();
	~raw_media_recorder();
	raw_media_recorder(const raw_media_recorder &) = delete;
	raw_media_recorder &operator=(const raw_media_recorder &) = delete;

	// Opens the encoders and the file; 0 or the output stop code.
	int open(const recorder_settings &settings);
	// What the core is to deliver, after a successful open.
	video_scale_request video_request() const;
	audio_convert_request audio_request() const;

	// 0 or a stop code; frames before the first picture are left out, so every stream starts with it.
	int write_video(const video_data &frame);
	int write_audio(size_t track, const audio_data &frames);
	// Drains the encoders, writes the trailer; 0 or a stop code.
	int close();
	uint64_t bytes_written() const;

      private:
	struct track;
	int encode(track &encoder, struct AVFrame *frame);
	int drain_audio(track &audio, bool final);

	mutable std::mutex mutex;
	std::unique_ptr<track> video;
	std::vector<std::unique_ptr<track>> audio;
	media_file_writer writer;
	std::string url;
	video_format core_video_format = VIDEO_FORMAT_NONE;
	audio_format core_audio_format = AUDIO_FORMAT_UNKNOWN;
	video_colorspace colorspace = VIDEO_CS_DEFAULT;
	video_range_type range = VIDEO_RANGE_DEFAULT;
	uint32_t sample_rate = 0, channels = 0;
	uint64_t first_video_ns = 0;
	bool started = false;
	bool open_ok = false;
};
