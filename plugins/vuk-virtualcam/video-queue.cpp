// The queue reader. The writer is another process, so the header is outside input: whenever the
// queue is seen ready, the frame size it gives is checked against the slots and the view, and the
// size and rate are kept as checked.
#include "video-queue.h"

#include <new>

#include "kernel-objects.h"
#include "video-queue-layout.h"

struct video_queue {
	HANDLE mapping = nullptr;
	const uint8_t *view = nullptr;
	size_t view_size = 0;
	bool ready = false;
	uint32_t slot_offsets[VIDEO_QUEUE_SLOTS] = {};
	const uint8_t *frames[VIDEO_QUEUE_SLOTS] = {};
	video_queue_info info{};
	uint32_t last_write_index = 0;
	uint32_t repeat_count = 0;
};

namespace {

constexpr uint32_t stalled_reads = 10;
constexpr uint64_t largest_frame_pixels = 16384ull * 16384;

const video_queue_header &header_of(const video_queue *queue)
{
	return *reinterpret_cast<const video_queue_header *>(queue->view);
}

uint32_t load_shared(const uint32_t &field)
{
	return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

// The frame size and rate the header gives, when each of the three slots holds such a frame.
bool read_fitting_info(const video_queue *queue, video_queue_info *info)
{
	const video_queue_header &header = header_of(queue);
	*info = {header.width, header.height, header.frame_interval};
	const uint64_t pixels = static_cast<uint64_t>(info->width) * info->height;
	if (info->width == 0 || info->height == 0 || pixels > largest_frame_pixels)
		return false;
	const uint64_t slot_size = VIDEO_QUEUE_SLOT_HEADER_SIZE + pixels * 3 / 2;
	for (const uint32_t offset : queue->slot_offsets) {
		if (offset < sizeof(video_queue_header) || offset + slot_size > queue->view_size)
			return false;
	}
	return true;
}

} // namespace

video_queue *video_queue_open_reader()
{
	HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"" VIDEO_QUEUE_NAME);
	if (!mapping)
		return nullptr;
	const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
	MEMORY_BASIC_INFORMATION region{};
	if (!view || !VirtualQuery(view, &region, sizeof(region)) || region.RegionSize < sizeof(video_queue_header)) {
		if (view)
			UnmapViewOfFile(view);
		CloseHandle(mapping);
		return nullptr;
	}
	auto *queue = new (std::nothrow) video_queue;
	if (!queue) {
		UnmapViewOfFile(view);
		CloseHandle(mapping);
		return nullptr;
	}
	queue->mapping = mapping;
	queue->view = static_cast<const uint8_t *>(view);
	queue->view_size = region.RegionSize;
	return queue;
}

uint32_t video_queue_state(video_queue *queue)
{
	const video_queue_header &header = header_of(queue);
	const uint32_t state = load_shared(header.state);
	if (state != VIDEO_QUEUE_READY)
		return state;
	// The writer keeps its slots where they are while the mapping exists.
	if (!queue->ready) {
		for (int i = 0; i < VIDEO_QUEUE_SLOTS; i++)
			queue->slot_offsets[i] = header.slot_offsets[i];
	}
	video_queue_info info;
	if (!read_fitting_info(queue, &info))
		return 0;
	if (!queue->ready) {
		for (int i = 0; i < VIDEO_QUEUE_SLOTS; i++)
			queue->frames[i] = queue->view + queue->slot_offsets[i] + VIDEO_QUEUE_SLOT_HEADER_SIZE;
		queue->ready = true;
	}
	queue->info = info;
	return state;
}

video_queue_info video_queue_get_info(const video_queue *queue)
{
	return queue->info;
}

const uint8_t *video_queue_read(video_queue *queue, bool *close_now)
{
	*close_now = false;
	const video_queue_header &header = header_of(queue);
	if (!queue->ready || load_shared(header.state) == VIDEO_QUEUE_STOPPING) {
		*close_now = true;
		return nullptr;
	}
	const uint32_t write_index = load_shared(header.write_index);
	if (write_index == queue->last_write_index) {
		if (++queue->repeat_count >= stalled_reads) {
			*close_now = true;
			return nullptr;
		}
	} else {
		queue->repeat_count = 0;
		queue->last_write_index = write_index;
	}
	return queue->frames[write_index % VIDEO_QUEUE_SLOTS];
}

void video_queue_close(video_queue *queue)
{
	if (!queue)
		return;
	UnmapViewOfFile(queue->view);
	CloseHandle(queue->mapping);
	delete queue;
}
