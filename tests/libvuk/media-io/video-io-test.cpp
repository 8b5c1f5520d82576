// The video output pipe: cache overflow and repeats, divisors, the scaler rule, counters, the log.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/video-io-internal.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"
#include "support/wait-until.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Publishes small NV12 frames into a video output and checks what its consumers are handed. Output
// opens a video_t, fills every frame with one luma value so that the value identifies it, and
// closes the output in its destructor. Recorder is passed as both callback and parameter; it
// stores what arrives under its mutex while the test waits on its condition variable. Delivery
// happens on another thread, so a test waits for the expected number of frames before it takes a
// snapshot. The constant is one second in nanoseconds over 30, truncated from 33333333.3.
constexpr uint64_t frame_time = 33333333; // 30 fps

struct received_frame {
	uint64_t timestamp;
	// Copied inside the callback, because the buffer behind the frame may be filled again later.
	uint8_t first_byte;
	// Kept only to compare addresses; the tests do not read through it after the callback.
	const uint8_t *plane0;
	bool has_plane2;
};

// A consumer that records each frame and can be held inside its callback.
struct Recorder {
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<received_frame> frames;
	// Set before connecting, while no callback can run yet; afterwards release() clears it under
	// the mutex.
	bool hold = false;
	// Observable only while hold is set: without it the callback sets and clears this flag under
	// one uninterrupted lock.
	bool inside = false;
	std::string thread_name;

	static void callback(void *param, video_data *frame)
	{
		auto *self = static_cast<Recorder *>(param);
		// A unique_lock rather than a lock_guard, since the wait below has to unlock it.
		std::unique_lock lock(self->mutex);
		self->frames.push_back(
			{frame->timestamp, frame->data[0][0], frame->data[0], frame->data[2] != nullptr});
		self->inside = true;
		self->thread_name = os_get_thread_name();
		self->changed.notify_all();
		// Waiting gives up the mutex, so the test can still call wait_inside() or snapshot() while
		// the consumer is held. With hold false the predicate is true at once and the callback
		// returns without blocking.
		self->changed.wait(lock, [&] { return !self->hold; });
		self->inside = false;
	}

	bool wait_for(size_t count)
	{
		std::unique_lock lock(mutex);
		// Returns false at the deadline instead of hanging. Surplus frames satisfy it too, so a
		// test that needs an exact number checks the size itself.
		return changed.wait_for(lock, vuk_test::wait_deadline, [&] { return frames.size() >= count; });
	}

	bool wait_inside()
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, vuk_test::wait_deadline, [&] { return inside; });
	}

	void release()
	{
		std::lock_guard lock(mutex);
		hold = false;
		changed.notify_all();
	}

	std::vector<received_frame> snapshot()
	{
		std::lock_guard lock(mutex);
		return frames;
	}
};

// The 16x8 size is relied on by publish(), which writes 8 luma rows and 4 chroma rows.
video_output_info nv12_info(size_t cache = 6)
{
	return {"test", VIDEO_FORMAT_NV12, 30, 1, 16, 8, cache, VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
}

struct Output {
	video_t *video = nullptr;
	// Luma address of every published frame in order, used to tell a frame passed straight through
	// from a converted one.
	std::vector<const uint8_t *> cache_planes;

	// EXPECT, because the ASSERT macros return from the function and cannot be used in a
	// constructor.
	explicit Output(const video_output_info &info) { EXPECT_EQ(video_output_open(&video, &info), 0); }
	~Output() { video_output_close(video); }

	// Publishes one frame whose luma is all `value`.
	bool publish(uint8_t value, uint64_t timestamp, int count = 1)
	{
		video_frame frame;
		// Locking fails when no cache frame is free; nothing was locked then, so there is no
		// unlock on this path.
		if (!video_output_lock_frame(video, &frame, count, timestamp))
			return false;
		// Fills by linesize, so row padding gets the value as well. The interleaved chroma plane
		// has half the rows, and 128 is neutral chroma.
		memset(frame.data[0], value, size_t(frame.linesize[0]) * 8);
		memset(frame.data[1], 128, size_t(frame.linesize[1]) * 4);
		cache_planes.push_back(frame.data[0]);
		video_output_unlock_frame(video);
		return true;
	}
};

TEST(VideoOutput, RefusesInvalidInfo)
{
	const video_output_info valid = nv12_info();
	video_output_info cases[4] = {valid, valid, valid, valid};
	cases[0].width = 0;
	cases[1].height = 0;
	cases[2].fps_num = 0;
	cases[3].fps_den = 0;
	for (const video_output_info &info : cases) {
		video_t *video = nullptr;
		EXPECT_EQ(video_output_open(&video, &info), VIDEO_OUTPUT_INVALIDPARAM);
		EXPECT_EQ(video, nullptr);
	}
}

TEST(VideoOutput, AnswersNeutrallyForNull)
{
	EXPECT_TRUE(video_output_stopped(nullptr));
	EXPECT_FALSE(video_output_active(nullptr));
	EXPECT_EQ(video_output_get_width(nullptr), 0u);
	EXPECT_EQ(video_output_get_frame_time(nullptr), 0u);
	EXPECT_EQ(video_output_get_frame_rate(nullptr), 0.0);
	EXPECT_FALSE(video_output_connect(nullptr, nullptr, Recorder::callback, nullptr));
	EXPECT_FALSE(video_output_disconnect2(nullptr, Recorder::callback, nullptr));
	video_output_close(nullptr);
}

TEST(VideoOutput, ReportsItsInfoAndFrameTime)
{
	Output out(nv12_info());
	EXPECT_EQ(video_output_get_format(out.video), VIDEO_FORMAT_NV12);
	EXPECT_EQ(video_output_get_width(out.video), 16u);
	EXPECT_EQ(video_output_get_height(out.video), 8u);
	EXPECT_DOUBLE_EQ(video_output_get_frame_rate(out.video), 30.0);
	EXPECT_EQ(video_output_get_frame_time(out.video), frame_time);
	EXPECT_STREQ(video_output_get_info(out.video)->name, "test");
	EXPECT_FALSE(video_output_stopped(out.video));
	video_output_stop(out.video);
	EXPECT_TRUE(video_output_stopped(out.video));
}

TEST(VideoOutput, RefusesBadConsumers)
{
	log_capture log;
	Output out(nv12_info());
	Recorder recorder;
	EXPECT_FALSE(video_output_connect(out.video, nullptr, nullptr, &recorder));
	// A divisor of 0 is refused; 1 would mean every frame.
	EXPECT_FALSE(video_output_connect2(out.video, nullptr, 0, Recorder::callback, &recorder));
	EXPECT_TRUE(video_output_connect(out.video, nullptr, Recorder::callback, &recorder));
	// The same callback with the same parameter counts as a duplicate.
	EXPECT_FALSE(video_output_connect(out.video, nullptr, Recorder::callback, &recorder));
	const video_scale_request ayuv = {VIDEO_FORMAT_AYUV, 0, 0, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	// The null parameter makes this a different consumer from the connected one, so the refusal
	// comes from the format and not from the duplicate check.
	EXPECT_FALSE(video_output_connect(out.video, &ayuv, Recorder::callback, nullptr));
	// Exactly one error is expected, which also shows that the three refusals above log none.
	ASSERT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{"video_input_init: Bad scale conversion type"});
	EXPECT_TRUE(video_output_active(out.video));
	EXPECT_TRUE(video_output_disconnect2(out.video, Recorder::callback, &recorder));
	EXPECT_FALSE(video_output_disconnect2(out.video, Recorder::callback, &recorder));
	EXPECT_FALSE(video_output_active(out.video));
}

// Six frames fill the cache while the consumer holds the first; the seventh is dropped and the
// newest cached frame is shown once more in its place, one frame time later, counted as skipped.
TEST(VideoOutput, RepeatsTheNewestFrameWhenTheCacheIsFull)
{
	log_capture log;
	Output out(nv12_info(6));
	Recorder recorder;
	recorder.hold = true;
	ASSERT_TRUE(video_output_connect(out.video, nullptr, Recorder::callback, &recorder));

	ASSERT_TRUE(out.publish(0, 1000));
	// The first frame must be in the consumer's hands before the rest are published. It keeps its
	// cache frame while held, so five more fill the cache of six.
	ASSERT_TRUE(recorder.wait_inside());
	for (uint8_t i = 1; i < 6; i++)
		ASSERT_TRUE(out.publish(i * 10, 1000 + i * frame_time)) << int(i);
	// This frame's value 60 is lost, but its time slot is not: the repeat below carries 50 at 1000
	// + 6 * frame_time.
	EXPECT_FALSE(out.publish(60, 1000 + 6 * frame_time));
	recorder.release();
	ASSERT_TRUE(recorder.wait_for(7));

	const std::vector<received_frame> frames = recorder.snapshot();
	ASSERT_EQ(frames.size(), 7u);
	for (size_t i = 0; i < 6; i++) {
		EXPECT_EQ(frames[i].timestamp, 1000 + i * frame_time) << i;
		EXPECT_EQ(frames[i].first_byte, i * 10) << i;
	}
	EXPECT_EQ(frames[6].timestamp, 1000 + 6 * frame_time);
	EXPECT_EQ(frames[6].first_byte, 50);

	// Total frames reach 7 once the repeat was delivered and counted.
	EXPECT_TRUE(vuk_test::wait_until([&] { return video_output_get_total_frames(out.video) >= 7; }));
	EXPECT_EQ(video_output_get_skipped_frames(out.video), 1u);
	EXPECT_EQ(video_output_get_total_frames(out.video), 7u);
	EXPECT_TRUE(video_output_disconnect2(out.video, Recorder::callback, &recorder));
	// Logged when the last consumer leaves: 1 / 7 = 14.28...%, shown with one decimal.
	EXPECT_EQ(log.texts(LOG_INFO),
		  std::vector<std::string>{"Video stopped, number of skipped frames due to encoding lag: 1/7 (14.3%)"});

	// The next first consumer starts the counters afresh.
	ASSERT_TRUE(video_output_connect(out.video, nullptr, Recorder::callback, &recorder));
	EXPECT_EQ(video_output_get_skipped_frames(out.video), 0u);
	EXPECT_EQ(video_output_get_total_frames(out.video), 0u);
}

TEST(VideoOutput, ShowsAFrameCountTimesAtFrameTimeSteps)
{
	log_capture log;
	Output out(nv12_info());
	Recorder recorder;
	ASSERT_TRUE(video_output_connect(out.video, nullptr, Recorder::callback, &recorder));
	// One cache frame stands for three showings, at 500, 33333833 and 66667166.
	ASSERT_TRUE(out.publish(7, 500, 3));
	ASSERT_TRUE(recorder.wait_for(3));
	const std::vector<received_frame> frames = recorder.snapshot();
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(frames[i].timestamp, 500 + i * frame_time) << i;
		EXPECT_EQ(frames[i].first_byte, 7);
	}
	// Lagged rendering is not skipping: nothing is counted and nothing logged.
	EXPECT_EQ(video_output_get_skipped_frames(out.video), 0u);
	EXPECT_TRUE(video_output_disconnect2(out.video, Recorder::callback, &recorder));
	EXPECT_TRUE(log.lines.empty());
	// The callback runs on the output's own thread, not on the publishing one.
	EXPECT_EQ(recorder.thread_name, "video-io: video thread");
}

TEST(VideoOutput, HandsEveryNthFrameToADividedConsumer)
{
	Output out(nv12_info(6));
	Recorder every, halves_a, halves_b, thirds;
	ASSERT_TRUE(video_output_connect(out.video, nullptr, Recorder::callback, &every));
	ASSERT_TRUE(video_output_connect2(out.video, nullptr, 2, Recorder::callback, &halves_a));
	ASSERT_TRUE(video_output_connect2(out.video, nullptr, 2, Recorder::callback, &halves_b));
	ASSERT_TRUE(video_output_connect2(out.video, nullptr, 3, Recorder::callback, &thirds));
	// Six frames fit the cache of six, so publishing succeeds however slowly the consumers run.
	for (uint8_t i = 0; i < 6; i++)
		ASSERT_TRUE(out.publish(i, i * frame_time));
	// Waiting for this consumer is enough: frame 5 is due to neither divisor, so the last frames
	// of the others, 4 and 3, were handed out before it.
	ASSERT_TRUE(every.wait_for(6));

	const auto bytes = [](Recorder &r) {
		std::vector<int> out;
		for (const received_frame &f : r.snapshot())
			out.push_back(f.first_byte);
		return out;
	};
	EXPECT_EQ(bytes(every), (std::vector<int>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(bytes(halves_a), (std::vector<int>{0, 2, 4}));
	// A second consumer with the same divisor gets the same frames, so each one's count runs
	// independently.
	EXPECT_EQ(bytes(halves_b), (std::vector<int>{0, 2, 4}));
	EXPECT_EQ(bytes(thirds), (std::vector<int>{0, 3}));
}

struct ScalerRuleCase {
	const char *what;
	video_scale_request conversion;
	bool scaled;
};

TEST(VideoOutput, ScalesOnlyForAnotherSizeFormatRangeOrMatrix)
{
	// Each row departs from the output's 16x8, NV12, partial range, Rec. 709 in at most one
	// respect. A size of 0 stands for the output's own size.
	const ScalerRuleCase cases[] = {
		{"same", {VIDEO_FORMAT_NV12, 0, 0, VIDEO_RANGE_PARTIAL, VIDEO_CS_709}, false},
		{"default range", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_DEFAULT, VIDEO_CS_709}, false},
		{"default space", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_DEFAULT}, false},
		{"sRGB", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_SRGB}, false},
		{"width", {VIDEO_FORMAT_NV12, 8, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_709}, true},
		{"height", {VIDEO_FORMAT_NV12, 16, 4, VIDEO_RANGE_PARTIAL, VIDEO_CS_709}, true},
		{"format", {VIDEO_FORMAT_I420, 16, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_709}, true},
		{"full range", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_FULL, VIDEO_CS_709}, true},
		{"Rec. 601", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_601}, true},
		{"PQ", {VIDEO_FORMAT_NV12, 16, 8, VIDEO_RANGE_PARTIAL, VIDEO_CS_2100_PQ}, true},
	};
	Output out(nv12_info(6));
	// Built in place by count, since a Recorder holds a mutex and can be neither copied nor moved.
	std::vector<Recorder> recorders(std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
		ASSERT_TRUE(video_output_connect(out.video, &cases[i].conversion, Recorder::callback, &recorders[i]))
			<< cases[i].what;
	ASSERT_TRUE(out.publish(16, 0));
	for (size_t i = 0; i < std::size(cases); i++) {
		ASSERT_TRUE(recorders[i].wait_for(1)) << cases[i].what;
		const received_frame frame = recorders[i].snapshot()[0];
		// An unscaled consumer is handed the cache frame itself, so its plane address equals the
		// published one; a scaled consumer gets a separate conversion frame.
		EXPECT_EQ(frame.plane0 != out.cache_planes[0], cases[i].scaled) << cases[i].what;
	}
	// Indexes 6 and 7 are the "format" and "full range" rows, so reordering the table breaks these
	// checks. I420 has a third plane where NV12 has two.
	EXPECT_TRUE(recorders[6].snapshot()[0].has_plane2);
	// Limited-range black (16) becomes full-range black.
	EXPECT_EQ(recorders[7].snapshot()[0].first_byte, 0);
	EXPECT_EQ(recorders[0].snapshot()[0].first_byte, 16);
}

// Two frames through a scaling consumer use different conversion frames (round robin).
TEST(VideoOutput, RotatesAScalingConsumersConversionFrames)
{
	Output out(nv12_info(6));
	Recorder recorder;
	const video_scale_request i420 = {VIDEO_FORMAT_I420, 0, 0, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	ASSERT_TRUE(video_output_connect(out.video, &i420, Recorder::callback, &recorder));
	for (uint8_t i = 0; i < 4; i++)
		ASSERT_TRUE(out.publish(20 + i, i));
	ASSERT_TRUE(recorder.wait_for(4));
	const std::vector<received_frame> frames = recorder.snapshot();
	EXPECT_NE(frames[0].plane0, frames[1].plane0);
	EXPECT_NE(frames[1].plane0, frames[2].plane0);
	EXPECT_NE(frames[0].plane0, frames[2].plane0);
	// Three conversion frames take turns, so the fourth output lands in the first one's buffer.
	// The bytes below still differ because they were copied in the callback.
	EXPECT_EQ(frames[0].plane0, frames[3].plane0);
	for (size_t i = 0; i < 4; i++)
		EXPECT_EQ(frames[i].first_byte, 20 + i);
}

// An encoder at half the frame rate copies the record, points it at the real output and doubles
// its frame time; everything but the info and frame time answers from the real output.
TEST(VideoOutput, FollowsADividedCopyToItsRoot)
{
	Output out(nv12_info(6));
	video_t *copy = video_output_alloc();
	*copy = *out.video;
	// Connecting, disconnecting and the active state of the copy now act on the real output.
	copy->parent = out.video;
	// 30/1 becomes 30/2, that is 15 fps, with a frame time of 66666666.
	copy->info.fps_den *= 2;
	copy->frame_time *= 2;

	Recorder recorder;
	ASSERT_TRUE(video_output_connect(copy, nullptr, Recorder::callback, &recorder));
	EXPECT_TRUE(video_output_active(out.video));
	EXPECT_EQ(video_output_get_frame_time(copy), 2 * frame_time);
	EXPECT_EQ(video_output_get_info(copy)->fps_den, 2u);
	// Still 30, because the rate is taken from the root although the copy's info says 15.
	EXPECT_DOUBLE_EQ(video_output_get_frame_rate(copy), 30.0);
	ASSERT_TRUE(out.publish(9, 0));
	ASSERT_TRUE(recorder.wait_for(1));
	EXPECT_TRUE(video_output_disconnect2(copy, Recorder::callback, &recorder));
	EXPECT_FALSE(video_output_active(out.video));
	// Only the copied record is freed here; the Output destructor closes the real one.
	bfree(copy);
}

} // namespace
