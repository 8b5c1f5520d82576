// The queue lives in POSIX shared memory under the name the filter's reader opens; the slots are
// fixed at creation, so a reader may keep their offsets for as long as the mapping exists.
#include "video-queue-writer.hpp"

#include "kernel-objects.h"
#include "video-queue-layout.h"

#include "libvuk/media-io/video-io.h"
#include "libvuk/util/base.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

VideoQueueWriter::~VideoQueueWriter()
{
	Close();
}

video_queue_header &VideoQueueWriter::Header() const
{
	return *reinterpret_cast<video_queue_header *>(memory);
}

bool VideoQueueWriter::Open(uint32_t frame_width, uint32_t frame_height, uint64_t frame_interval)
{
	Close();
	const uint64_t frame_size = static_cast<uint64_t>(frame_width) * frame_height * 3 / 2;
	const uint64_t slot_size = VIDEO_QUEUE_SLOT_HEADER_SIZE + frame_size;
	const uint64_t total = sizeof(video_queue_header) + slot_size * VIDEO_QUEUE_SLOTS;
	if (frame_width == 0 || frame_height == 0 || total > UINT32_MAX) {
		blog(LOG_WARNING, "Virtual camera: a %ux%u picture does not fit the video queue", frame_width,
		     frame_height);
		return false;
	}
	name = shared_memory_name(L"" VIDEO_QUEUE_NAME);
	shm_unlink(name.c_str());
	const int descriptor = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
	if (descriptor < 0) {
		blog(LOG_WARNING, "Virtual camera: shm_open failed for '%s': %s", name.c_str(), strerror(errno));
		return false;
	}
	void *mapping = MAP_FAILED;
	if (ftruncate(descriptor, static_cast<off_t>(total)) == 0)
		mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
	close(descriptor);
	if (mapping == MAP_FAILED) {
		blog(LOG_WARNING, "Virtual camera: cannot map the video queue '%s': %s", name.c_str(), strerror(errno));
		shm_unlink(name.c_str());
		return false;
	}
	memory = static_cast<uint8_t *>(mapping);
	size = total;
	width = frame_width;
	height = frame_height;
	video_queue_header &header = Header();
	header.width = width;
	header.height = height;
	header.frame_interval = frame_interval;
	for (uint32_t i = 0; i < VIDEO_QUEUE_SLOTS; i++)
		header.slot_offsets[i] = static_cast<uint32_t>(sizeof(video_queue_header) + slot_size * i);
	// Readers take the slots only once the state says the queue is ready.
	__atomic_store_n(&header.state, static_cast<uint32_t>(VIDEO_QUEUE_READY), __ATOMIC_RELEASE);
	return true;
}

void VideoQueueWriter::Write(const video_data &frame)
{
	if (!memory)
		return;
	video_queue_header &header = Header();
	const uint32_t next = __atomic_load_n(&header.write_index, __ATOMIC_RELAXED) + 1;
	uint8_t *slot = memory + header.slot_offsets[next % VIDEO_QUEUE_SLOTS] + VIDEO_QUEUE_SLOT_HEADER_SIZE;
	for (uint32_t row = 0; row < height; row++)
		std::memcpy(slot + static_cast<size_t>(row) * width,
			    frame.data[0] + static_cast<size_t>(row) * frame.linesize[0], width);
	uint8_t *chroma = slot + static_cast<size_t>(width) * height;
	for (uint32_t row = 0; row < height / 2; row++)
		std::memcpy(chroma + static_cast<size_t>(row) * width,
			    frame.data[1] + static_cast<size_t>(row) * frame.linesize[1], width);
	__atomic_store_n(&header.write_index, next, __ATOMIC_RELEASE);
}

void VideoQueueWriter::Close()
{
	if (!memory)
		return;
	__atomic_store_n(&Header().state, static_cast<uint32_t>(VIDEO_QUEUE_STOPPING), __ATOMIC_RELEASE);
	munmap(memory, size);
	// A reader that mapped the queue keeps its view; the name is free for the next run.
	shm_unlink(name.c_str());
	memory = nullptr;
	size = 0;
}
