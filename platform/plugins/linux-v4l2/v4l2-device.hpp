// What a video device offers (its name, pixel formats, frame sizes and rates) and a stream of its
// frames through memory-mapped buffers, all through the device calls of a v4l2_system.
#pragma once

#include "v4l2-system.hpp"

#include "libvuk/media-io/media-formats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct v4l2_frame_rate {
	uint32_t numerator = 0, denominator = 0; // frames per second as a fraction
	bool operator==(const v4l2_frame_rate &) const = default;
};

struct v4l2_offered_size {
	uint32_t width = 0, height = 0;
	std::vector<v4l2_frame_rate> rates;
};

struct v4l2_offered_format {
	uint32_t fourcc = 0;
	std::string description;
	std::vector<v4l2_offered_size> sizes;
};

struct v4l2_device_info {
	std::string path;
	std::string name;
};

// The capture devices among the nodes (metadata and output nodes are left out).
std::vector<v4l2_device_info> v4l2_list_devices(v4l2_system &system);
// The formats of a device that the program can show, with their sizes and rates; empty when the
// device cannot be opened.
std::vector<v4l2_offered_format> v4l2_list_formats(v4l2_system &system, const std::string &path);
// The program's format for a device's pixel format, or VIDEO_FORMAT_NONE.
video_format v4l2_video_format(uint32_t fourcc);

struct v4l2_request {
	std::string path;
	uint32_t fourcc = 0;            // 0: the device's first usable format
	uint32_t width = 0, height = 0; // 0: the format's first size
	v4l2_frame_rate rate;           // 0/0: the device's own choice
	bool operator==(const v4l2_request &) const = default;
};

struct v4l2_frame {
	const uint8_t *data;
	size_t size;
	uint32_t width, height, linesize;
	video_format format;
	uint64_t timestamp; // the device's, in nanoseconds
};

class v4l2_stream {
      public:
	// Null (errno set, and the reason logged) when the device cannot give the request.
	static std::unique_ptr<v4l2_stream> open(std::shared_ptr<v4l2_system> system, const v4l2_request &request);
	~v4l2_stream();
	v4l2_stream(const v4l2_stream &) = delete;
	v4l2_stream &operator=(const v4l2_stream &) = delete;

	enum class result { frame, timeout, failed };
	// Waits up to the time for a frame and hands it to the sink before giving its buffer back.
	result next_frame(int timeout_ms, const std::function<void(const v4l2_frame &)> &sink);

	uint32_t fourcc() const { return chosen_fourcc; }
	uint32_t width() const { return frame_width; }
	uint32_t height() const { return frame_height; }

      private:
	struct mapped_buffer {
		void *address;
		size_t length;
	};
	v4l2_stream(std::shared_ptr<v4l2_system> system, int fd) : system(std::move(system)), fd(fd) {}
	bool start(const v4l2_request &request);

	std::shared_ptr<v4l2_system> system;
	int fd;
	std::vector<mapped_buffer> buffers;
	bool streaming = false;
	uint32_t chosen_fourcc = 0, frame_width = 0, frame_height = 0, linesize = 0;
};
