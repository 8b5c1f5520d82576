// The writing side of the virtual camera's shared-memory video queue: created at a frame size,
// fed NV12 frames, and marked stopping before it goes so that readers let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct video_data;
struct video_queue_header;

class VideoQueueWriter {
      public:
	VideoQueueWriter() = default;
	~VideoQueueWriter();
	VideoQueueWriter(const VideoQueueWriter &) = delete;
	VideoQueueWriter &operator=(const VideoQueueWriter &) = delete;

	// Replaces any queue of the same name; false when the shared memory cannot be made.
	bool Open(uint32_t width, uint32_t height, uint64_t frame_interval);
	// Copies the frame into the slot after the newest, then publishes it.
	void Write(const video_data &frame);
	void Close();

      private:
	video_queue_header &Header() const;

	std::string name;
	uint8_t *memory = nullptr;
	size_t size = 0;
	uint32_t width = 0;
	uint32_t height = 0;
};
