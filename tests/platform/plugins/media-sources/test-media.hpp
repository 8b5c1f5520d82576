// Small media files made at test time with libavformat and libavcodec: runs of single-colour
// pictures and a sine, for the media source to play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct colour_run {
	uint8_t r, g, b;
	int frames;
};

struct test_media {
	std::string container = "matroska";
	// libavcodec's encoder name and the pixel format it is given.
	std::string video_codec = "ffv1";
	std::string pixel_format = "yuv420p";
	int width = 64, height = 64, fps = 10;
	std::vector<colour_run> runs;
	// No audio stream when zero.
	double audio_seconds = 0.0;
	double tone_hz = 440.0;
	int sample_rate = 48000;
	int channels = 2;
};

// False when any step fails; the failure is written to the test's output.
bool write_test_media(const std::string &path, const test_media &media);
