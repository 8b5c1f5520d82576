// The queue reader against a writer of the tests' own: opening, states, slot choice, stalls and
// headers that do not fit their mapping.
#include <gtest/gtest.h>

#include "support/video-queue-writer.hpp"
#include "video-queue.h"

namespace {

using vuk_test::VideoQueueWriter;

// Closes the reader when its Reader goes out of scope; unique_ptr skips the call for null, so a
// failed open needs no special care.
struct ReaderCloser {
	void operator()(video_queue *queue) const { video_queue_close(queue); }
};
using Reader = std::unique_ptr<video_queue, ReaderCloser>;

// Returns an empty Reader if the queue can't be opened, so callers test it before use.
Reader open_reader()
{
	return Reader(video_queue_open_reader());
}

// Marks each slot's frame with its number, to tell from a frame read which slot it is.
void mark_slots(VideoQueueWriter &writer)
{
	// Slot 1's frame starts with the character '1', so a test can compare the character read with
	// '0' plus the slot number.
	for (int slot = 0; slot < 3; slot++)
		writer.slot_frame(slot)[0] = static_cast<uint8_t>('0' + slot);
}

// A writer of 4 × 2 frames with its slots marked, ready, and a reader that has seen it ready.
struct ReadyQueue {
	// A constructor can't use ASSERT, which returns from its function, so the outcome is kept in
	// seen_ready for each test to assert. Asking for the state here also makes the reader take in
	// the slots before a test changes the header.
	ReadyQueue()
	{
		mark_slots(writer);
		writer.set_state(VIDEO_QUEUE_READY);
		reader = open_reader();
		seen_ready = reader && video_queue_state(reader.get()) == VIDEO_QUEUE_READY;
	}
	// Declared before the reader, so that the reader is closed first and the writer goes last.
	VideoQueueWriter writer{4, 2, 1000};
	Reader reader;
	bool seen_ready = false;
};

// The slot the frame read lies in, or '-' for no frame.
char slot_read(video_queue *reader, bool *close_now)
{
	// The frame is null whenever the reader asks to close, so it is tested before its first byte
	// is read.
	const uint8_t *frame = video_queue_read(reader, close_now);
	return frame ? static_cast<char>(frame[0]) : '-';
}

// Needs every earlier writer to be gone, since a queue still present could be opened.
TEST(VideoQueueReader, OpensNothingWithoutAWriter)
{
	EXPECT_EQ(video_queue_open_reader(), nullptr);
}

// The reader is opened before the queue is ready and must see the change through the same mapping,
// without being opened again.
TEST(VideoQueueReader, ReadsTheStateAndTheInfoOfAReadyQueue)
{
	VideoQueueWriter writer(8, 4, 333333);
	Reader reader = open_reader();
	ASSERT_TRUE(reader);
	EXPECT_EQ(video_queue_state(reader.get()), 0u);
	writer.set_state(VIDEO_QUEUE_READY);
	EXPECT_EQ(video_queue_state(reader.get()), static_cast<uint32_t>(VIDEO_QUEUE_READY));
	const video_queue_info info = video_queue_get_info(reader.get());
	EXPECT_EQ(info.width, 8u);
	EXPECT_EQ(info.height, 4u);
	EXPECT_EQ(info.frame_interval, 333333u);
}

// A state other than ready gives no frame and asks to close on the very first read, without
// waiting for the count of reads of one index.
TEST(VideoQueueReader, ReadsNoFrameUntilTheQueueIsReady)
{
	VideoQueueWriter writer(4, 2, 1000);
	Reader reader = open_reader();
	ASSERT_TRUE(reader);
	writer.set_state(1);
	EXPECT_EQ(video_queue_state(reader.get()), 1u);
	bool close_now = false;
	EXPECT_EQ(video_queue_read(reader.get(), &close_now), nullptr);
	EXPECT_TRUE(close_now);
}

TEST(VideoQueueReader, ReadsTheSlotTheWriteIndexNames)
{
	ReadyQueue queue;
	ASSERT_TRUE(queue.seen_ready);
	VideoQueueWriter &writer = queue.writer;
	Reader &reader = queue.reader;
	// Each index differs from the one before, so no stall builds up. The largest 32-bit value is a
	// multiple of 3 and names slot 0, and the 0 after it stands for the index wrapping round.
	const uint32_t indexes[] = {1, 2, 3, 4, 5, 4294967295u, 0};
	for (const uint32_t index : indexes) {
		writer.set_write_index(index);
		// Starts as true to show that a successful read clears the flag itself.
		bool close_now = true;
		EXPECT_EQ(slot_read(reader.get(), &close_now), '0' + static_cast<int>(index % 3))
			<< "write index " << index;
		EXPECT_FALSE(close_now);
	}
}

// Nine reads of an unmoved index still give the frame; the tenth gives none and asks to close.
TEST(VideoQueueReader, AsksToCloseOnTheTenthReadOfOneIndex)
{
	ReadyQueue queue;
	ASSERT_TRUE(queue.seen_ready);
	Reader &reader = queue.reader;
	bool close_now = false;
	// A fresh reader has seen index 0, so a queue that never moves is closed on the tenth read.
	for (int read = 1; read <= 9; read++) {
		EXPECT_EQ(slot_read(reader.get(), &close_now), '0' + 0) << "read " << read;
		EXPECT_FALSE(close_now);
	}
	EXPECT_EQ(video_queue_read(reader.get(), &close_now), nullptr);
	EXPECT_TRUE(close_now);
}

// Nine reads bring the reader to the edge of closing before the index moves. The first read of
// index 1 is new and the next nine are repeats, so ten succeed and the eleventh, the tenth repeat,
// closes.
TEST(VideoQueueReader, StartsCountingAgainWhenTheIndexMoves)
{
	ReadyQueue queue;
	ASSERT_TRUE(queue.seen_ready);
	VideoQueueWriter &writer = queue.writer;
	Reader &reader = queue.reader;
	bool close_now = false;
	for (int read = 0; read < 9; read++)
		video_queue_read(reader.get(), &close_now);
	writer.set_write_index(1);
	for (int read = 1; read <= 10; read++) {
		EXPECT_EQ(slot_read(reader.get(), &close_now), '0' + 1) << "read " << read;
		EXPECT_FALSE(close_now) << "read " << read;
	}
	EXPECT_EQ(video_queue_read(reader.get(), &close_now), nullptr);
	EXPECT_TRUE(close_now);
}

TEST(VideoQueueReader, AsksToCloseWhenTheWriterStops)
{
	ReadyQueue queue;
	ASSERT_TRUE(queue.seen_ready);
	VideoQueueWriter &writer = queue.writer;
	Reader &reader = queue.reader;
	// A new frame is waiting when the writer stops, which shows that the state is heeded before
	// the index.
	writer.set_write_index(1);
	writer.set_state(VIDEO_QUEUE_STOPPING);
	bool close_now = false;
	EXPECT_EQ(video_queue_read(reader.get(), &close_now), nullptr);
	EXPECT_TRUE(close_now);
	EXPECT_EQ(video_queue_state(reader.get()), static_cast<uint32_t>(VIDEO_QUEUE_STOPPING));
}

// Slot offsets are taken when the reader finds the queue ready, so a later change in the header
// does not move the slots under it.
TEST(VideoQueueReader, KeepsTheSlotsItFoundFirst)
{
	ReadyQueue queue;
	ASSERT_TRUE(queue.seen_ready);
	VideoQueueWriter &writer = queue.writer;
	Reader &reader = queue.reader;
	std::swap(writer.header().slot_offsets[1], writer.header().slot_offsets[2]);
	writer.set_write_index(1);
	bool close_now = false;
	EXPECT_EQ(slot_read(reader.get(), &close_now), '1');
	// A reader opened anew finds slot 1 where slot 2 was.
	Reader reopened = open_reader();
	ASSERT_EQ(video_queue_state(reopened.get()), static_cast<uint32_t>(VIDEO_QUEUE_READY));
	// 4 % 3 is 1, so this names slot 1 again, whose offset now leads to the frame marked '2'.
	writer.set_write_index(4);
	EXPECT_EQ(slot_read(reopened.get(), &close_now), '2');
}

// A header that says ready but whose frames would lie outside their slots or the mapping is
// reported as state 0, and a read gives no frame and asks to close.
TEST(VideoQueueReader, TakesAReadyQueueWhoseFramesDoNotFitForNotReady)
{
	struct Case {
		const char *what;
		uint32_t width;
		uint32_t height;
		// 0 leaves the writer's own offset in place.
		uint32_t last_slot_offset;
	};
	const Case cases[] = {
		{"a size larger than the slots", 64, 64, 0},
		{"no width", 0, 2, 0},
		{"a slot past the mapping's end", 4, 2, 1u << 30},
		{"a slot inside the header", 4, 2, 8},
	};
	for (const auto &c : cases) {
		// The slots are made for 4 × 2 frames, and the header is altered before the state turns
		// ready, so the reader meets the bad values at its first look.
		VideoQueueWriter writer(4, 2, 1000);
		writer.header().width = c.width;
		writer.header().height = c.height;
		if (c.last_slot_offset)
			writer.header().slot_offsets[2] = c.last_slot_offset;
		writer.set_state(VIDEO_QUEUE_READY);
		Reader reader = open_reader();
		ASSERT_TRUE(reader) << c.what;
		EXPECT_EQ(video_queue_state(reader.get()), 0u) << c.what;
		bool close_now = false;
		EXPECT_EQ(video_queue_read(reader.get(), &close_now), nullptr) << c.what;
		EXPECT_TRUE(close_now) << c.what;
	}
}

TEST(VideoQueueReader, TakesTheNewSizeWhenTheQueueTurnsReadyAgain)
{
	// Made for the larger size, so that its slots hold both the 4 × 2 frames announced first and
	// the 8 × 4 ones announced later.
	VideoQueueWriter writer(8, 4, 1000);
	writer.header().width = 4;
	writer.header().height = 2;
	writer.set_state(VIDEO_QUEUE_READY);
	Reader reader = open_reader();
	ASSERT_EQ(video_queue_state(reader.get()), static_cast<uint32_t>(VIDEO_QUEUE_READY));
	EXPECT_EQ(video_queue_get_info(reader.get()).width, 4u);
	writer.set_state(1);
	// Asking here lets the reader see the queue leave the ready state before the header changes.
	EXPECT_EQ(video_queue_state(reader.get()), 1u);
	writer.header().width = 8;
	writer.header().height = 4;
	writer.header().frame_interval = 2000;
	writer.set_state(VIDEO_QUEUE_READY);
	ASSERT_EQ(video_queue_state(reader.get()), static_cast<uint32_t>(VIDEO_QUEUE_READY));
	const video_queue_info info = video_queue_get_info(reader.get());
	EXPECT_EQ(info.width, 8u);
	EXPECT_EQ(info.height, 4u);
	EXPECT_EQ(info.frame_interval, 2000u);
}

} // namespace
