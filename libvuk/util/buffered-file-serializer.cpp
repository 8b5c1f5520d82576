// The buffered file writer: writers queue chunks under a short lock; the I/O thread gathers
// them into large writes and performs the seeks.
#include "buffered-file-serializer.h"
#include "buffered-file-serializer-hold-internal.hpp"

#include "base.h"
#include "bmem.h"
#include "circbuf.h"
#include "dstr.h"
#include "platform.h"
#include "mutex-lock-internal.hpp"
#include "threading.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Writers cut their data into chunks, tag each with its file position and queue it; a seek merely
// changes the position given to the next chunk. The I/O thread joins adjoining chunks in its own
// buffer and turns a jump in position into a real file seek. The mutex guards the queue and the
// current position, data_event wakes the I/O thread, and space_event wakes a writer waiting for
// room. Freeing the serializer sets stop and joins the thread, which first writes what is left
// unless an error ended it.
constexpr size_t default_max_bufsize = 256 * 1024 * 1024;
constexpr size_t default_chunk_size = 1024 * 1024;
constexpr size_t header_size = 16;
// Fewer gathered bytes than this wait for more, unless a seek, a full chunk or the stop forces a
// write.
constexpr size_t min_write_size = 65536;

struct buffered_file_output {
	dstr path;
	bool thread_started = false;
	std::atomic<bool> stop{false};
	// Set by the I/O thread and not cleared again; from then on writes return 0 and position calls
	// -1.
	std::atomic<bool> output_error{false};
	os_event *space_event = nullptr;
	os_event *data_event = nullptr;
	// Signalled unless a test holds the I/O thread back.
	os_event *io_released = nullptr;
	pthread_t thread;
	pthread_mutex_t mutex;
	FILE *file = nullptr;
	circbuf queue;
	// Where the next queued byte belongs, which may be far ahead of what has reached the file.
	int64_t cur_pos = 0;
	size_t max_bufsize = 0;
	size_t chunk_size = 0;
};

void wait_event(os_event *event)
{
	if (event)
		os_event_wait(event);
}

void signal_event(os_event *event)
{
	if (event)
		os_event_signal(event);
}

void reset_event(os_event *event)
{
	if (event)
		os_event_reset(event);
}

// Each chunk carries the file position it belongs at and its length, both 64-bit little-endian.
void push_header(circbuf *queue, uint64_t position, uint64_t length)
{
	uint8_t header[header_size];
	for (int i = 0; i < 8; i++) {
		// The lowest byte goes first: position 0x0102 is stored as 02 01 and six zero bytes.
		header[i] = static_cast<uint8_t>(position >> (8 * i));
		header[8 + i] = static_cast<uint8_t>(length >> (8 * i));
	}
	circbuf_push_back(queue, header, sizeof(header));
}

void peek_header(circbuf *queue, uint64_t &position, uint64_t &length)
{
	uint8_t header[header_size];
	// Only peeks, so gather can leave a chunk queued when it does not fit or follow on.
	circbuf_peek_front(queue, header, sizeof(header));
	position = 0;
	length = 0;
	for (int i = 7; i >= 0; i--) {
		position = (position << 8) | header[i];
		length = (length << 8) | header[8 + i];
	}
}

// Lives on the I/O thread's stack and owns the gather buffer; its destructor also closes the file,
// so joining the thread means the file is closed.
class io_thread {
      public:
	explicit io_thread(buffered_file_output *out)
	    : out(out), buffer(static_cast<uint8_t *>(bmalloc(out->chunk_size)))
	{
	}

	~io_thread()
	{
		bfree(buffer);
		fclose(out->file);
		out->file = nullptr;
	}

	io_thread(const io_thread &) = delete;
	io_thread &operator=(const io_thread &) = delete;

	void run()
	{
		for (;;) {
			wait_event(out->data_event);
			// One signal may stand for many chunks, so this loop goes on until gather finds too
			// little to write.
			for (;;) {
				wait_event(out->io_released);
				bool stop;
				if (!gather(stop))
					break;
				if (!write_gathered())
					return;
			}
			if (ended)
				return;
		}
	}

      private:
	buffered_file_output *out;
	uint8_t *buffer;
	size_t gathered = 0;
	// The file position just after the last gathered byte; a chunk with any other position is a
	// jump.
	uint64_t next_pos = 0;
	bool seek_pending = false;
	uint64_t seek_target = 0;
	bool must_flush = false;
	bool ended = false;

	// Moves queued chunks into the buffer. False when there is too little to write yet.
	bool gather(bool &stop)
	{
		// Held while copying but not during the disk write, so writers can go on queueing
		// meanwhile.
		mutex_lock lock(&out->mutex);
		stop = out->stop.load();

		while (out->queue.size) {
			uint64_t position, length;
			peek_header(&out->queue, position, length);

			if (position != next_pos) {
				// With an empty buffer the jump can be noted at once. Otherwise the gathered bytes
				// belong to the old position and go out first: after 100 bytes at 0, a chunk at 0
				// again forces those 100 out before the seek.
				if (!gathered && !seek_pending) {
					seek_pending = true;
					seek_target = position;
					next_pos = position;
				} else {
					must_flush = true;
					break;
				}
			}
			// Writers cut chunks to at most chunk_size, so a chunk fits whenever the buffer is
			// empty.
			if (gathered + length > out->chunk_size) {
				must_flush = true;
				break;
			}

			uint8_t header[header_size];
			circbuf_pop_front(&out->queue, header, sizeof(header));
			circbuf_pop_front(&out->queue, buffer + gathered, length);
			next_pos += length;
			gathered += length;
		}

		signal_event(out->space_event);

		if (!must_flush && (!gathered || (gathered < min_write_size && !stop))) {
			// Writers signal under the same mutex, so this reset cannot wipe out the signal for a
			// chunk queued later.
			reset_event(out->data_event);
			// Only an empty buffer can end here, so everything has been written.
			ended = stop;
			return false;
		}
		return true;
	}

	bool write_gathered()
	{
		if (seek_pending) {
			os_fseeki64(out->file, static_cast<int64_t>(seek_target), SEEK_SET);
			seek_pending = false;
			next_pos = seek_target + gathered;
		}

		if (gathered) {
			size_t written = fwrite(buffer, 1, gathered, out->file);
			if (written != gathered) {
				blog(LOG_ERROR, "Error writing to '%s': %s (%zu != %zu)\n", out->path.array,
				     strerror(errno), written, gathered);
				// Under the lock, so a writer about to wait for space cannot miss
				// the wake-up.
				mutex_lock lock(&out->mutex);
				out->output_error.exchange(true);
				signal_event(out->space_event);
				return false;
			}
		}

		gathered = 0;
		must_flush = false;
		return true;
	}
};

void *buffered_file_serializer_thread(void *param)
{
	os_set_thread_name("buffered writer i/o thread");
	io_thread thread(static_cast<buffered_file_output *>(param));
	thread.run();
	return nullptr;
}

// Blocks while the queue is full. A return of 0 after an error does not mean nothing was written,
// since earlier chunks may already be in the file.
size_t buffered_file_write(void *param, const void *src, size_t size)
{
	auto *out = static_cast<buffered_file_output *>(param);
	const uint8_t *source = static_cast<const uint8_t *>(src);
	size_t remaining = size;

	if (!size)
		return 0;

	while (!out->output_error.load()) {
		pthread_mutex_lock(&out->mutex);
		// Checked again under the lock, where the error is set; otherwise the reset below could
		// erase its wake-up and leave this writer waiting.
		if (out->output_error.load()) {
			pthread_mutex_unlock(&out->mutex);
			break;
		}

		// Memory the queue already has is used even beyond the maximum, and the limit is thus at
		// least the queued size, so the subtraction cannot wrap.
		size_t limit = out->queue.capacity > out->max_bufsize ? out->queue.capacity : out->max_bufsize;
		size_t free_space = limit - out->queue.size;
		size_t chunk = remaining < out->chunk_size ? remaining : out->chunk_size;

		// Headers count too: an empty queue of 256 MiB takes 255 chunks of 1 MiB, not 256.
		size_t count = free_space / (chunk + header_size);
		// An empty queue always takes a chunk: a limit below one chunk must not stall the
		// writer.
		if (!count && !out->queue.size)
			count = 1;

		if (!count) {
			blog(LOG_DEBUG, "Waiting for I/O thread...");
			// Reset before unlocking, so a signal sent between the unlock and the wait is kept.
			reset_event(out->space_event);
			pthread_mutex_unlock(&out->mutex);
			wait_event(out->space_event);
			continue;
		}

		while (count > 0) {
			push_header(&out->queue, static_cast<uint64_t>(out->cur_pos), chunk);
			circbuf_push_back(&out->queue, source, chunk);
			out->cur_pos += static_cast<int64_t>(chunk);
			source += chunk;
			remaining -= chunk;
			if (!remaining)
				break;
			chunk = remaining < out->chunk_size ? remaining : out->chunk_size;
			count--;
		}

		signal_event(out->data_event);
		pthread_mutex_unlock(&out->mutex);

		if (!remaining)
			return size;
	}

	return 0;
}

// The file itself is not touched: a seek takes effect with the next queued chunk, and one with no
// write after it leaves no trace.
int64_t buffered_file_seek(void *param, int64_t offset, enum serialize_seek_origin origin)
{
	auto *out = static_cast<buffered_file_output *>(param);
	if (out->output_error.load())
		return -1;

	mutex_lock lock(&out->mutex);
	switch (origin) {
	case SEEK_FROM_START:
		out->cur_pos = offset;
		break;
	case SEEK_FROM_CURRENT:
		out->cur_pos += offset;
		break;
	case SEEK_FROM_END:
		// The writer does not know the file's length.
		out->cur_pos -= offset;
		break;
	}
	return out->cur_pos;
}

int64_t buffered_file_get_pos(void *param)
{
	auto *out = static_cast<buffered_file_output *>(param);
	if (out->output_error.load())
		return -1;

	mutex_lock lock(&out->mutex);
	return out->cur_pos;
}

void free_output(buffered_file_output *out)
{
	dstr_free(&out->path);
	// The struct was built by placement new in a bmalloc block, so it is destroyed by hand and
	// then given to bfree.
	out->~buffered_file_output();
	bfree(out);
}

} // namespace

extern "C" {

bool buffered_file_serializer_init(struct serializer *s, const char *path, size_t max_bufsize, size_t chunk_size)
{
	if (!path)
		return false;

	auto *out = new (bmalloc(sizeof(buffered_file_output))) buffered_file_output;
	dstr_init(&out->path);
	circbuf_init(&out->queue);
	dstr_copy(&out->path, path);

	out->file = os_fopen(path, "wb");
	if (!out->file) {
		free_output(out);
		return false;
	}

	out->max_bufsize = max_bufsize ? max_bufsize : default_max_bufsize;
	out->chunk_size = chunk_size ? chunk_size : default_chunk_size;
	circbuf_reserve(&out->queue, default_chunk_size);

	// The thread uses the mutex and events as soon as it runs, so they are made first.
	pthread_mutex_init(&out->mutex, nullptr);
	if (os_event_init(&out->space_event, OS_EVENT_TYPE_AUTO) != 0)
		out->space_event = nullptr;
	if (os_event_init(&out->data_event, OS_EVENT_TYPE_AUTO) != 0)
		out->data_event = nullptr;
	if (os_event_init(&out->io_released, OS_EVENT_TYPE_MANUAL) != 0)
		out->io_released = nullptr;
	signal_event(out->io_released);

	if (pthread_create(&out->thread, nullptr, buffered_file_serializer_thread, out) != 0) {
		blog(LOG_ERROR, "Failed to start the I/O thread for '%s'", path);
		os_event_destroy(out->space_event);
		os_event_destroy(out->data_event);
		os_event_destroy(out->io_released);
		pthread_mutex_destroy(&out->mutex);
		fclose(out->file);
		circbuf_free(&out->queue);
		free_output(out);
		return false;
	}
	out->thread_started = true;

	// Filled in only after every step succeeded; a failed init leaves the caller's struct as it
	// was.
	memset(s, 0, sizeof(*s));
	s->data = out;
	s->write = buffered_file_write;
	s->seek = buffered_file_seek;
	s->get_pos = buffered_file_get_pos;
	return true;
}

bool buffered_file_serializer_init_defaults(struct serializer *s, const char *path)
{
	return buffered_file_serializer_init(s, path, 0, 0);
}

void buffered_file_serializer_hold_io(struct serializer *s, bool hold)
{
	auto *out = static_cast<buffered_file_output *>(s->data);
	if (hold)
		reset_event(out->io_released);
	else
		signal_event(out->io_released);
}

void buffered_file_serializer_free(struct serializer *s)
{
	auto *out = static_cast<buffered_file_output *>(s->data);
	if (!out)
		return;

	if (out->thread_started) {
		out->stop.exchange(true);
		// The I/O thread reads stop and resets data_event under this mutex, so the signal comes
		// either before it sees stop or after its reset, and is not lost.
		pthread_mutex_lock(&out->mutex);
		signal_event(out->data_event);
		pthread_mutex_unlock(&out->mutex);
		signal_event(out->io_released);
		// Everything below is still used by the thread, so it must have ended first.
		pthread_join(out->thread, nullptr);

		os_event_destroy(out->space_event);
		os_event_destroy(out->data_event);
		os_event_destroy(out->io_released);
		pthread_mutex_destroy(&out->mutex);
		blog(LOG_DEBUG, "Final buffer capacity: %zu KiB", out->queue.capacity / 1024);
		circbuf_free(&out->queue);
	}

	free_output(out);
	// Makes a second call return early.
	s->data = nullptr;
}

} // extern "C"
