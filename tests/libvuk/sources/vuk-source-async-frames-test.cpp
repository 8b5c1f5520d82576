// Frames of asynchronous sources: the due test against the video clock, the queue's cap, the
// cache's reuse, ageing and flushes, both record forms with their ranges, the base size and colour
// space of the picture, the frame copy, and frames of formats that carry no planes.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/vuk-source-frame.h"
#include "support/ns-units.hpp"

#include <cstring>

namespace {

using vuk_test::ms;
using vuk_test::second;

// A frame with its own planes, each byte of plane 0 set to `fill`.
class test_frame {
      public:
	test_frame(video_format format, uint32_t width, uint32_t height, uint64_t timestamp = 0, uint8_t fill = 0)
	{
		// Formats without planes leave data[0] null, hence the check before the fill. Only plane 0
		// is filled, over its line size times the height.
		vuk_source_frame_init(&frame, format, width, height);
		frame.timestamp = timestamp;
		if (frame.data[0])
			std::memset(frame.data[0], fill, size_t(frame.linesize[0]) * height);
	}
	~test_frame() { bfree(frame.data[0]); }
	// A copy would hold the same plane pointer, and both destructors would free it.
	test_frame(const test_frame &) = delete;
	test_frame &operator=(const test_frame &) = delete;

	vuk_source_frame frame = {};
};

class async_frames_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_source_info info =
			vuk_test::video_source_type("async_frames", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_ASYNC_VIDEO);
		// Without size callbacks the source's size can only come from the frames it receives.
		info.get_width = nullptr;
		info.get_height = nullptr;
		vuk_register_source(&info);
		source = vuk_source_create("async_frames", "Camera", nullptr, nullptr);
	}

	void TearDown() override
	{
		// The source must go before the base class takes the core down.
		vuk_source_release(source);
		core_test::TearDown();
	}

	// The local frame frees its planes on return, so whatever the source queues has to be its own
	// copy.
	void deliver(uint64_t timestamp, video_format format = VIDEO_FORMAT_I420, uint32_t width = 8)
	{
		test_frame frame(format, width, 4, timestamp);
		vuk_source_output_video(source, &frame.frame);
	}

	// One tick at the core's video time `now`.
	void tick_at(uint64_t now)
	{
		// The seconds passed to the tick are the same each time. What moves a source's frame clock
		// in these tests is the change in the stored video time.
		vuk->video.state.video_time.store(now);
		vuk_source_video_tick(source, 0.016f);
	}

	// The timestamp of the frame the last tick chose; 0 for none.
	uint64_t shown()
	{
		// A frame is handed out once per tick, so a second call without a tick between gives 0
		// even when a frame was chosen. The reference taken here is returned at once, to leave the
		// cache counts undisturbed.
		vuk_source_frame *frame = vuk_source_get_frame(source);
		const uint64_t timestamp = frame ? frame->timestamp : 0;
		vuk_source_release_frame(source, frame);
		return timestamp;
	}

	// An idle entry keeps its frame in the cache for a later delivery to reuse.
	size_t idle_entries() const
	{
		size_t idle = 0;
		for (const async_cache_entry &entry : source->video.cache)
			idle += !entry.used;
		return idle;
	}

	vuk_source *source = nullptr;
};

// The clock is the source's last_frame_ts: the value set before the tick, and the one expected
// after it.
struct due_case {
	const char *name;
	std::vector<uint64_t> queued;
	uint64_t clock;
	uint64_t now; // the previous tick was at 0
	bool unbuffered;
	uint64_t shown;
	uint64_t clock_after;
};

TEST_F(async_frames_test, ShowsTheFrameThatIsDueAtTheVideoTime)
{
	// The clock advances by the time since the last tick, and a head more than two seconds from it
	// resets it. From 1 s, a head at 3 s is no jump and is not yet due; one nanosecond more
	// restarts the clock there. Moving on to a later frame needs 2 ms of margin: after 34 ms the
	// clock is 1 ms past the frame at 33 ms, so the first stays; after 35 ms the second is taken.
	// The head itself needs no margin: 999 ms plus 1.5 ms is 0.5 ms past it, and it is shown.
	const due_case cases[] = {
		{"clock not started", {5 * second}, 0, 0, false, 5 * second, 5 * second},
		{"two seconds away is continuous", {3 * second}, 1 * second, 0, false, 0, 1 * second},
		{"a nanosecond more is a jump", {3 * second + 1}, 1 * second, 0, false, 3 * second + 1, 3 * second + 1},
		{"1 ms past the second frame",
		 {second, second + 33 * ms},
		 second,
		 34 * ms,
		 false,
		 second,
		 second + 34 * ms},
		{"2 ms past the second frame",
		 {second, second + 33 * ms},
		 second,
		 35 * ms,
		 false,
		 second + 33 * ms,
		 second + 35 * ms},
		{"a head due by less than 2 ms", {second}, second - ms, ms + ms / 2, false, second, second + ms / 2},
		{"unbuffered takes the newest", {1, 2, 3, 4, 5}, 1, 0, true, 5, 5},
	};
	for (const due_case &c : cases) {
		// A null frame empties queue and cache, so no row inherits frames from the one before.
		vuk_source_output_video(source, nullptr);
		vuk_source_set_async_unbuffered(source, c.unbuffered);
		for (uint64_t timestamp : c.queued)
			deliver(timestamp);
		// Both fields are written after the deliveries, so every row starts from a known state.
		// With the last system time at 0, the elapsed time is exactly c.now.
		source->video.last_frame_ts = c.clock;
		source->video.last_sys_timestamp = 0;
		tick_at(c.now);
		EXPECT_EQ(shown(), c.shown) << c.name;
		EXPECT_EQ(source->video.last_frame_ts, c.clock_after) << c.name;
	}
	// The unbuffered tick gave the four older frames back to the cache.
	EXPECT_EQ(idle_entries(), 5u);
}

TEST_F(async_frames_test, TheThirtyFirstQueuedFrameFlushesEverythingSilently)
{
	// Thirty frames are the most the queue holds. The next one clears queue and cache and is
	// itself lost, as the empty queue below shows.
	for (uint64_t i = 1; i <= 30; i++)
		deliver(i * ms);
	EXPECT_EQ(source->video.queue.size(), 30u);
	// A non-zero clock makes the reset to 0 visible. That zero matters, because it lets the next
	// frame set the clock afresh.
	source->video.last_frame_ts = 5;
	deliver(31 * ms);
	EXPECT_TRUE(source->video.queue.empty());
	EXPECT_TRUE(source->video.cache.empty());
	EXPECT_EQ(source->video.last_frame_ts, 0u);
	EXPECT_TRUE(log.texts(LOG_WARNING).empty());
	// The next frame starts the clock again.
	deliver(32 * ms);
	tick_at(0);
	EXPECT_EQ(shown(), 32 * ms);
}

TEST_F(async_frames_test, AnIdleCacheEntryIsFreedOnItsFifthIdleTake)
{
	// Unbuffered ticks take the newest frame, which lets a few deliveries and ticks bring both
	// cache entries to idle.
	vuk_source_set_async_unbuffered(source, true);
	deliver(1);
	deliver(2);
	tick_at(0); // the clock starts with the first frame
	tick_at(0); // the first entry goes back idle, the second is shown
	tick_at(0); // the second goes back idle too
	ASSERT_EQ(source->video.cache.size(), 2u);
	// Deliveries reuse the first idle entry, so this second one stays unused and ages with each of
	// them.
	vuk_source_frame *kept = source->video.cache[1].frame;
	for (int take = 1; take <= 5; take++) {
		// Takes one to four leave the second entry in the cache. The fifth frees it, and the size
		// falls from 2 to 1.
		deliver(uint64_t(10 + take));
		EXPECT_EQ(source->video.cache.size(), take < 5 ? 2u : 1u) << "take " << take;
		// The first tick shows the new frame and the second returns it to idle. Without both, the
		// next delivery would find its entry in use and take the other one, ending its ageing.
		tick_at(0);
		tick_at(0);
	}
	EXPECT_NE(source->video.cache[0].frame, kept);
}

TEST_F(async_frames_test, FormatsOfOneKindShareTheCacheAndANewSizeFlushesIt)
{
	// Both formats are packed 4:2:2 with the same plane layout, so the change of format between
	// them keeps the queue.
	deliver(1, VIDEO_FORMAT_YUY2);
	deliver(2, VIDEO_FORMAT_UYVY);
	EXPECT_EQ(source->video.queue.size(), 2u);
	EXPECT_EQ(source->video.cache.size(), 2u);
	// Width 10 instead of 8 drops the two older frames, but the frame that caused the flush is
	// queued. This differs from the queue's cap, where the arriving frame is lost too.
	deliver(3, VIDEO_FORMAT_UYVY, 10);
	ASSERT_EQ(source->video.queue.size(), 1u);
	EXPECT_EQ(source->video.queue[0]->timestamp, 3u);
	EXPECT_EQ(source->video.cache.size(), 1u);
	// Another kind flushes as well.
	deliver(4, VIDEO_FORMAT_NV12, 10);
	EXPECT_EQ(source->video.queue.size(), 1u);
}

TEST_F(async_frames_test, ResolvesTheRangeOfBothRecordForms)
{
	struct range_case {
		video_format format;
		bool first_form;
		bool full_range;
		video_range_type range;
		bool resolved;
	};
	// In the first form BGRA counts as full range even with the flag unset, while for I420 the
	// flag decides. In the second form the default range means full for BGRA and partial for I420,
	// and an explicit range wins over the format: BGRA marked partial stays partial.
	const range_case cases[] = {
		{VIDEO_FORMAT_BGRA, true, false, VIDEO_RANGE_DEFAULT, true},
		{VIDEO_FORMAT_I420, true, false, VIDEO_RANGE_DEFAULT, false},
		{VIDEO_FORMAT_I420, true, true, VIDEO_RANGE_DEFAULT, true},
		{VIDEO_FORMAT_I420, false, false, VIDEO_RANGE_DEFAULT, false},
		{VIDEO_FORMAT_BGRA, false, false, VIDEO_RANGE_DEFAULT, true},
		{VIDEO_FORMAT_I420, false, false, VIDEO_RANGE_FULL, true},
		{VIDEO_FORMAT_BGRA, false, false, VIDEO_RANGE_PARTIAL, false},
	};
	for (const range_case &c : cases) {
		test_frame frame(c.format, 8, 4, 7);
		if (c.first_form) {
			frame.frame.full_range = c.full_range;
			vuk_source_output_video(source, &frame.frame);
		} else {
			vuk_source_frame2 second_form = {};
			// The second form borrows the plane pointers of the local frame, which stays alive
			// past the call and remains their only owner.
			std::memcpy(second_form.data, frame.frame.data, sizeof(second_form.data));
			std::memcpy(second_form.linesize, frame.frame.linesize, sizeof(second_form.linesize));
			second_form.width = 8;
			second_form.height = 4;
			second_form.format = c.format;
			second_form.range = c.range;
			vuk_source_output_video2(source, &second_form);
		}
		ASSERT_FALSE(source->video.queue.empty());
		// Frames from earlier rows may still be queued, so the one just delivered is read from the
		// back.
		EXPECT_EQ(source->video.queue.back()->full_range, c.resolved)
			<< get_video_format_name(c.format) << (c.first_form ? " first form" : " second form");
	}
}

TEST_F(async_frames_test, ThePictureGivesTheBaseSizeWithItsRotation)
{
	struct rotation_case {
		long rotation;
		uint32_t width, height;
	};
	// A quarter turn either way swaps the sides, so 1920 by 1080 becomes 1080 by 1920 for 90, -90
	// and 270. A half turn keeps them.
	const rotation_case cases[] = {
		{0, 1920, 1080}, {90, 1080, 1920}, {180, 1920, 1080}, {-90, 1080, 1920}, {270, 1080, 1920}};
	test_frame frame(VIDEO_FORMAT_BGRA, 1920, 1080, 1);
	vuk_source_output_video(source, &frame.frame);
	tick_at(0);
	for (const rotation_case &c : cases) {
		// There is no tick between the rows: a new rotation shows in the size as soon as it is
		// set.
		vuk_source_set_async_rotation(source, c.rotation);
		EXPECT_EQ(vuk_source_get_base_width(source), c.width) << c.rotation;
		EXPECT_EQ(vuk_source_get_base_height(source), c.height) << c.rotation;
		EXPECT_EQ(vuk_source_get_width(source), c.width) << c.rotation;
	}
	// A null frame stops the video: nothing left to measure.
	vuk_source_output_video(source, nullptr);
	EXPECT_FALSE(source->video.async_active);
	EXPECT_EQ(vuk_source_get_width(source), 0u);
	EXPECT_TRUE(source->video.cache.empty());
}

TEST_F(async_frames_test, ThePictureGivesTheColourSpaceWithThePreferences)
{
	test_frame frame(VIDEO_FORMAT_I010, 8, 4, 1);
	frame.frame.trc = VIDEO_TRC_PQ;
	vuk_source_output_video(source, &frame.frame);
	tick_at(0);
	const gs_color_space srgb[] = {GS_CS_SRGB};
	const gs_color_space srgb_or_extended[] = {GS_CS_SRGB, GS_CS_709_EXTENDED};
	// The picture's own space is extended, from its PQ transfer. If the caller offers only sRGB it
	// gets sRGB; if the offer includes the extended space, that is chosen; with no offer the
	// picture's own space is returned.
	EXPECT_EQ(vuk_source_get_color_space(source, 1, srgb), GS_CS_SRGB);
	EXPECT_EQ(vuk_source_get_color_space(source, 2, srgb_or_extended), GS_CS_709_EXTENDED);
	EXPECT_EQ(vuk_source_get_color_space(source, 0, nullptr), GS_CS_709_EXTENDED);

	// The transfer is weighed before the format: HLG gives the extended space even for 8-bit NV12.
	// With an sRGB transfer, 10-bit P010 still gets the 16-bit float space, while plain BGRA stays
	// sRGB.
	EXPECT_EQ(async_picture_color_space(VIDEO_FORMAT_P010, VIDEO_TRC_SRGB), GS_CS_SRGB_16F);
	EXPECT_EQ(async_picture_color_space(VIDEO_FORMAT_NV12, VIDEO_TRC_HLG), GS_CS_709_EXTENDED);
	EXPECT_EQ(async_picture_color_space(VIDEO_FORMAT_BGRA, VIDEO_TRC_DEFAULT), GS_CS_SRGB);
}

TEST_F(async_frames_test, HandsOutTheCurrentFrameOnce)
{
	deliver(9);
	tick_at(0);
	vuk_source_frame *held = vuk_source_get_frame(source);
	ASSERT_NE(held, nullptr);
	// One reference belongs to the source's cache and one to the caller. The flush below drops the
	// first, leaving 1 and keeping the held frame valid.
	EXPECT_EQ(held->refs, 2);
	EXPECT_EQ(vuk_source_get_frame(source), nullptr);
	// After a flush the holder's release is the last one.
	vuk_source_output_video(source, nullptr);
	EXPECT_EQ(held->refs, 1);
	vuk_source_release_frame(source, held);
	EXPECT_TRUE(source->video.cache.empty());
}

TEST_F(async_frames_test, CopiesFrameDataOnlyBetweenFramesOfOneLayout)
{
	// Timestamp, flip and fill all differ from the targets' zero values, so each shows whether it
	// was copied.
	test_frame from(VIDEO_FORMAT_NV12, 8, 4, 77, 0xAB);
	from.frame.flip = true;
	test_frame same(VIDEO_FORMAT_NV12, 8, 4);
	test_frame wider(VIDEO_FORMAT_NV12, 16, 4);
	test_frame other(VIDEO_FORMAT_I420, 8, 4);

	vuk_source_frame_copy(&same.frame, &from.frame);
	EXPECT_EQ(same.frame.timestamp, 77u);
	EXPECT_TRUE(same.frame.flip);
	// Index 31 lies at the end of the four rows of eight pixels, so a copy that stopped early
	// would leave 0 here.
	EXPECT_EQ(same.frame.data[0][8 * 4 - 1], 0xAB);

	// One target differs only in width, the other only in format. Either is enough to refuse the
	// whole copy, metadata included, so the timestamp stays 0 along with the pixels.
	for (test_frame *target : {&wider, &other}) {
		vuk_source_frame_copy(&target->frame, &from.frame);
		EXPECT_EQ(target->frame.timestamp, 0u);
		EXPECT_EQ(target->frame.data[0][0], 0);
	}
	EXPECT_EQ(count_logged(LOG_DEBUG, "vuk_source_frame_copy: frames differ in format or size, nothing copied"),
		  2u);
}

TEST_F(async_frames_test, DropsFramesWhoseFormatCarriesNoPlanesWithOneWarning)
{
	const video_format formats[] = {VIDEO_FORMAT_P216, VIDEO_FORMAT_P416, VIDEO_FORMAT_NONE};
	// Three formats, each output and preloaded once, make six dropped frames, but only the first
	// is reported. That is why the warning names P216 alone.
	for (video_format format : formats) {
		vuk_source_frame frame = {};
		frame.format = format;
		frame.width = 8;
		frame.height = 4;
		vuk_source_output_video(source, &frame);
		vuk_source_preload_video(source, &frame);
	}
	EXPECT_TRUE(source->video.queue.empty());
	EXPECT_EQ(source->video.preload_frame, nullptr);
	EXPECT_FALSE(source->video.async_active);
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{
			  "Source 'Camera' delivered frames of format 'P216', which cannot be copied; dropped"});
	// Dropping those frames does not block the source; a frame in a usable format is queued as
	// usual.
	deliver(1);
	EXPECT_EQ(source->video.queue.size(), 1u);
}

TEST_F(async_frames_test, EnabledAsyncFiltersSeeTheChosenFrameInnermostFirst)
{
	// The callbacks are plain function pointers, so their lambdas cannot capture a local. A static
	// list outlives the test, hence the clear before use.
	static std::vector<std::string> seen;
	seen.clear();
	vuk_source_info pass =
		vuk_test::video_source_type("frame_pass", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_ASYNC_VIDEO);
	pass.filter_video = [](void *data, vuk_source_frame *frame) {
		seen.push_back(vuk_source_get_name(static_cast<vuk_source *>(data)));
		return frame;
	};
	vuk_register_source(&pass);
	// The second type copies the first and changes only its id and its frame callback.
	vuk_source_info drop = pass;
	drop.id = "frame_drop";
	drop.filter_video = [](void *data, vuk_source_frame *frame) -> vuk_source_frame * {
		vuk_source *filter = static_cast<vuk_source *>(data);
		seen.push_back(vuk_source_get_name(filter));
		// A filter that swallows a frame has to give it back to the source it came from, which is
		// its parent. Otherwise the cache entry would stay in use and the idle count at the end
		// would not match.
		vuk_source_release_frame(vuk_filter_get_parent(filter), frame);
		return nullptr;
	};
	vuk_register_source(&drop);

	vuk_source *inner = vuk_source_create("frame_pass", "Inner", nullptr, nullptr);
	vuk_source *disabled = vuk_source_create("frame_drop", "Disabled", nullptr, nullptr);
	vuk_source *outer = vuk_source_create("frame_pass", "Outer", nullptr, nullptr);
	for (vuk_source *filter : {inner, disabled, outer})
		vuk_source_filter_add(source, filter);
	// The dropping filter sits between the other two. While disabled it is passed over, and the
	// frame still reaches Outer.
	vuk_source_set_enabled(disabled, false);
	deliver(1);
	tick_at(0);
	EXPECT_EQ(seen, (std::vector<std::string>{"Inner", "Outer"}));
	EXPECT_EQ(shown(), 1u);

	// A filter that drops the frame leaves nothing to show this tick.
	vuk_source_set_enabled(disabled, true);
	seen.clear();
	deliver(2);
	// The first tick set the clock to 1 ns. One millisecond later it is well past the second
	// frame's timestamp of 2 ns, so that frame is chosen and sent through the filters.
	tick_at(ms);
	// Once a filter returns null the chain ends, so Outer is not called.
	EXPECT_EQ(seen, (std::vector<std::string>{"Inner", "Disabled"}));
	EXPECT_EQ(vuk_source_get_frame(source), nullptr);
	// Every cache entry is idle again, so neither the shown frame nor the dropped one leaked a
	// reference.
	EXPECT_EQ(idle_entries(), source->video.cache.size());
	for (vuk_source *filter : {inner, disabled, outer})
		vuk_source_release(filter);
}

TEST_F(async_frames_test, CallsCaptionCallbacksLastAddedFirst)
{
	std::vector<std::string> order;
	// Both registrations use this one function, and the parameter tells them apart. Each call
	// records its label and the packet count, so "B 1" means B received one packet.
	auto record = [](void *param, vuk_source *, const cea708_caption_data *captions) {
		auto *pair = static_cast<std::pair<std::vector<std::string> *, const char *> *>(param);
		pair->first->push_back(std::string(pair->second) + " " + std::to_string(captions->packets));
	};
	std::pair<std::vector<std::string> *, const char *> a = {&order, "A"}, b = {&order, "B"};
	vuk_source_add_caption_callback(source, record, &a);
	vuk_source_add_caption_callback(source, record, &b);
	uint8_t bytes[3] = {0xFC, 0x94, 0x20};
	const cea708_caption_data captions = {bytes, 1, 0};
	vuk_source_output_cea708(source, &captions);
	// Removal matches function and parameter together, so A stays although it shares the function.
	// The repeated removal finds nothing and must leave A alone as well.
	vuk_source_remove_caption_callback(source, record, &b);
	vuk_source_remove_caption_callback(source, record, &b);
	vuk_source_output_cea708(source, &captions);
	EXPECT_EQ(order, (std::vector<std::string>{"B 1", "A 1", "A 1"}));
}

TEST_F(async_frames_test, PreloadedFramesSetTheClockAndShowWhenAsked)
{
	test_frame frame(VIDEO_FORMAT_BGRA, 8, 4, 42 * ms);
	vuk_source_preload_video(source, &frame.frame);
	// Preloading already moves the clock to the frame's 42 ms but leaves the video inactive. Only
	// the show call below activates it and sets the timing.
	EXPECT_EQ(source->video.last_frame_ts, 42 * ms);
	EXPECT_FALSE(source->video.async_active);
	vuk_source_show_preloaded_video(source);
	EXPECT_TRUE(source->video.async_active);
	EXPECT_TRUE(source->timing_set);
	// The size comes from the preloaded frame directly, with no tick needed.
	EXPECT_EQ(vuk_source_get_base_width(source), 8u);
}

} // namespace
