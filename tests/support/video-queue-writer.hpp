// A writer of the virtual camera's shared-memory video queue, as the virtual-camera output writes
// it, for tests of the reader and the filter.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel-objects.h"
#include "video-queue-layout.h"

namespace vuk_test {

class VideoQueueWriter {
      public:
	// Creates the queue in the test's object namespace with room for frames of this size; the
	// state stays 0 until set. extra_bytes pads the mapping after the slots.
	VideoQueueWriter(uint32_t width, uint32_t height, uint64_t frame_interval, size_t extra_bytes = 0)
	    : name(shared_memory_name(L"" VIDEO_QUEUE_NAME))
	{
		const size_t frame = static_cast<size_t>(width) * height * 3 / 2;
		const size_t slot = VIDEO_QUEUE_SLOT_HEADER_SIZE + frame;
		size = sizeof(video_queue_header) + slot * VIDEO_QUEUE_SLOTS + extra_bytes;
		shm_unlink(name.c_str());
		const int descriptor = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
		if (descriptor < 0 || ftruncate(descriptor, static_cast<off_t>(size)) != 0)
			throw std::runtime_error("cannot create the video queue " + name);
		memory = static_cast<uint8_t *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0));
		close(descriptor);
		if (memory == MAP_FAILED)
			throw std::runtime_error("cannot map the video queue " + name);
		header().width = width;
		header().height = height;
		header().frame_interval = frame_interval;
		for (int i = 0; i < VIDEO_QUEUE_SLOTS; i++)
			header().slot_offsets[i] =
				static_cast<uint32_t>(sizeof(video_queue_header) + slot * static_cast<size_t>(i));
		frame_size = frame;
	}

	~VideoQueueWriter()
	{
		munmap(memory, size);
		shm_unlink(name.c_str());
	}

	VideoQueueWriter(const VideoQueueWriter &) = delete;
	VideoQueueWriter &operator=(const VideoQueueWriter &) = delete;

	video_queue_header &header() { return *reinterpret_cast<video_queue_header *>(memory); }

	void set_state(uint32_t state) { __atomic_store_n(&header().state, state, __ATOMIC_RELEASE); }
	void set_write_index(uint32_t index) { __atomic_store_n(&header().write_index, index, __ATOMIC_RELEASE); }
	uint32_t write_index() { return __atomic_load_n(&header().write_index, __ATOMIC_ACQUIRE); }

	uint8_t *slot_frame(int slot) { return memory + header().slot_offsets[slot] + VIDEO_QUEUE_SLOT_HEADER_SIZE; }

	// Fills the next slot, then names it, as the writer must.
	void write_frame(const std::vector<uint8_t> &frame)
	{
		const uint32_t next = write_index() + 1;
		std::memcpy(slot_frame(static_cast<int>(next % VIDEO_QUEUE_SLOTS)), frame.data(),
			    std::min(frame.size(), frame_size));
		set_write_index(next);
	}

	size_t frame_bytes() const { return frame_size; }

      private:
	std::string name;
	size_t size = 0;
	size_t frame_size = 0;
	uint8_t *memory = nullptr;
};

} // namespace vuk_test
