// Deinterlacing on the recording back-end: modes and their effects, the previous-frame textures
// as the mode changes, the pair choice of the tick, the previous picture's update and the draw's
// parameters.
#include "libvuk/vuk-async-source-test-support.hpp"

#include "libvuk/graphics/effect-internal.hpp"
#include "support/ns-units.hpp"

#include <algorithm>

namespace {

using vuk_test::ms;
using vuk_test::second;

// Feeds an async source frames with chosen timestamps and checks how deinterlacing pairs, stores
// and draws them. A test sets a mode, delivers frames, ticks the source at a chosen time so that
// it picks a previous and a current frame, and then renders, which converts the fields and draws
// them. The order matters, since a render works on what the last tick chose. Results are read from
// the source's own state and from the recording graphics back-end, which counts draws and live
// textures.
class deinterlace_test : public async_source_test {
      protected:
	// Hands over a small frame whose pixels do not matter; only the timestamp and format do. The
	// picture memory is released straight after the call, so the source has to work from its own
	// copy.
	void deliver(uint64_t timestamp, video_format format = VIDEO_FORMAT_I420)
	{
		vuk_source_frame frame = {};
		vuk_source_frame_init(&frame, format, 16, 8);
		frame.timestamp = timestamp;
		vuk_source_output_video(source, &frame);
		bfree(frame.data[0]);
	}

	// No frame gives 0, a time that no test delivers, so a missing frame fails the comparison
	// instead of crashing.
	uint64_t timestamp_of(const vuk_source_frame *frame) const { return frame ? frame->timestamp : 0; }

	async_deinterlace_state &deinterlace() { return source->video.deinterlace; }

	// Counts what exists for the previous picture: the conversion target plus one texture per
	// channel. I420 gives 3 + 1 = 4, and I40A with its alpha plane gives 4 + 1 = 5.
	size_t previous_objects()
	{
		size_t made = texture().previous.target != nullptr;
		for (gs_texture *channel : texture().previous.textures)
			made += channel != nullptr;
		return made;
	}

	// "frame2" at the last draw, the deinterlaced one.
	bool frame2_param() const
	{
		// Without a draw this is false, so a test that expects true also proves that something was
		// drawn.
		return !values.draws.empty() && values.value_at<bool>(values.draws.size() - 1, "frame2");
	}
};

TEST_F(deinterlace_test, ANewSourceHasNoModeAndTheTopFieldFirst)
{
	EXPECT_EQ(vuk_source_get_deinterlace_mode(source), VUK_DEINTERLACE_MODE_DISABLE);
	EXPECT_EQ(vuk_source_get_deinterlace_field_order(source), VUK_DEINTERLACE_FIELD_ORDER_TOP);
	vuk_source_set_deinterlace_field_order(source, VUK_DEINTERLACE_FIELD_ORDER_BOTTOM);
	EXPECT_EQ(vuk_source_get_deinterlace_field_order(source), VUK_DEINTERLACE_FIELD_ORDER_BOTTOM);
	EXPECT_FALSE(deinterlace().top_field_first);
	// A null source answers with the same values as a new one.
	EXPECT_EQ(vuk_source_get_deinterlace_mode(nullptr), VUK_DEINTERLACE_MODE_DISABLE);
	EXPECT_EQ(vuk_source_get_deinterlace_field_order(nullptr), VUK_DEINTERLACE_FIELD_ORDER_TOP);
}

TEST_F(deinterlace_test, LoadsEachModesEffectOnceOnFirstUse)
{
	// The names only label failures. Modes run from 1 to 8, so a mode's name is at its number less
	// one.
	const char *files[] = {
		"deinterlace_discard.effect",  "deinterlace_discard_2x.effect", "deinterlace_blend.effect",
		"deinterlace_blend_2x.effect", "deinterlace_linear.effect",     "deinterlace_linear_2x.effect",
		"deinterlace_yadif.effect",    "deinterlace_yadif_2x.effect",
	};
	EXPECT_EQ(deinterlace_effect_for_mode(VUK_DEINTERLACE_MODE_DISABLE), nullptr);
	// Nine is one past the last mode and gives null, just as the disabled mode does.
	EXPECT_EQ(deinterlace_effect_for_mode(vuk_deinterlace_mode(9)), nullptr);
	// Looking up an effect for the first time loads it, which needs the graphics context, so the
	// whole loop runs inside it.
	vuk_enter_graphics();
	for (int mode = 1; mode <= 8; mode++) {
		gs_effect *effect = deinterlace_effect_for_mode(vuk_deinterlace_mode(mode));
		ASSERT_NE(effect, nullptr) << files[mode - 1];
		// The second request must return the same pointer, which shows that the effect was kept
		// and not loaded again.
		EXPECT_EQ(deinterlace_effect_for_mode(vuk_deinterlace_mode(mode)), effect) << files[mode - 1];
		for (const char *technique : {"Draw", "DrawMultiply", "DrawTonemap"})
			EXPECT_NE(gs_effect_get_technique(effect, technique), nullptr)
				<< files[mode - 1] << " " << technique;
		for (const char *param :
		     {"image", "previous_image", "multiplier", "field_order", "dimensions", "frame2"})
			EXPECT_NE(gs_effect_get_param_by_name(effect, param), nullptr)
				<< files[mode - 1] << " " << param;
	}
	vuk_leave_graphics();
}

TEST_F(deinterlace_test, MakesThePreviousTexturesWithTheFirstFrameWhenTurnedOnBeforeIt)
{
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_DISCARD);
	// Before the first frame there is no size or format to make textures for, so turning the mode
	// on creates nothing yet.
	EXPECT_EQ(previous_objects(), 0u);
	deliver(second);
	tick(second);
	// Three channel textures and the conversion target, as the current picture has.
	EXPECT_EQ(previous_objects(), 4u);
}

TEST_F(deinterlace_test, SwitchingModesKeepsThePreviousTexturesAndOffFreesThemAll)
{
	deliver(second, VIDEO_FORMAT_I40A);
	tick(second);
	// This is the number of textures without deinterlacing. It must be reached again once the mode
	// is off, or some texture was left behind.
	const size_t live = rec().live("texture");
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_BLEND);
	ASSERT_EQ(previous_objects(), 5u);
	gs_texture *first = texture().previous.textures[0];

	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_YADIF_2X);
	// Changing from one mode to another replaces the effect only; the texture object stays the
	// same.
	EXPECT_EQ(texture().previous.textures[0], first);
	// The eighth mode is at offset 7 from the first deinterlace slot.
	EXPECT_EQ(deinterlace().effect, vuk_core_effect(vuk_base_effect_slot(BASE_EFFECT_DEINTERLACE_FIRST + 7)));
	EXPECT_NE(deinterlace().effect, nullptr);

	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_DISABLE);
	EXPECT_EQ(previous_objects(), 0u);
	EXPECT_EQ(rec().live("texture"), live);
}

TEST_F(deinterlace_test, PairsTwoFramesAndShowsTheSecondFieldFromHalfTheirDistance)
{
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_DISCARD_2X);
	deliver(second);
	deliver(second + 40 * ms);
	const uint64_t now = second + 45 * ms;
	tick(now);
	EXPECT_EQ(timestamp_of(source->video.prev_frame), second);
	EXPECT_EQ(timestamp_of(source->video.cur_frame), second + 40 * ms);
	// The frames are 40 ms apart, so each field is shown for 20 ms.
	EXPECT_EQ(deinterlace().half_duration, 20 * ms);
	EXPECT_EQ(deinterlace().frame_timestamp, second + 40 * ms);
	// The tick came 45 ms in and the current frame is stamped 40 ms, which leaves an offset of 5
	// ms.
	EXPECT_EQ(deinterlace().offset, 5 * ms);

	// The switch comes 1 ms before the 20 ms half is over: 40 + 5 + 19 puts it 64 ms after the
	// first frame. One nanosecond earlier the first field is still drawn.
	const uint64_t second_field = deinterlace().frame_timestamp + deinterlace().offset + 19 * ms;
	render_at(second_field - 1);
	EXPECT_EQ(rec().count("device_draw"), 3u) << "two conversions and the draw";
	EXPECT_FALSE(frame2_param());
	render_at(second_field);
	EXPECT_TRUE(frame2_param());
}

TEST_F(deinterlace_test, UnbufferedKeepsTheNewestTwoOfFourQueuedFrames)
{
	vuk_source_set_async_unbuffered(source, true);
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_LINEAR);
	deliver(second);
	tick(second);
	// The first frame is ticked at its own timestamp, so clock and frame times agree and the times
	// below can be compared directly.
	ASSERT_EQ(deinterlace().offset, 0u);
	for (uint64_t i = 1; i <= 4; i++)
		deliver(second + i * 20 * ms);
	tick(second + 100 * ms);
	// The queue held frames at 20, 40, 60 and 80 ms. The last two become the pair and the older
	// two are dropped.
	EXPECT_EQ(timestamp_of(source->video.prev_frame), second + 60 * ms);
	EXPECT_EQ(timestamp_of(source->video.cur_frame), second + 80 * ms);
	EXPECT_TRUE(source->video.queue.empty());
	// Only the pair may still be marked as used; a count above two would mean that a dropped frame
	// never went back to the cache.
	size_t in_use = 0;
	for (const async_cache_entry &entry : source->video.cache)
		in_use += entry.used;
	EXPECT_EQ(in_use, 2u);
}

TEST_F(deinterlace_test, ABufferedSourceWaitsForThePairToBeDue)
{
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_BLEND);
	deliver(second);
	tick(second);
	for (uint64_t i = 1; i <= 3; i++)
		deliver(second + i * 20 * ms);
	// One millisecond of clock is not yet 2 ms past the head.
	tick(second + 1 * ms);
	EXPECT_EQ(source->video.cur_frame, nullptr);
	// The clock passed the second frame: the first two make the pair, the third waits.
	tick(second + 45 * ms);
	EXPECT_EQ(timestamp_of(source->video.prev_frame), second + 20 * ms);
	EXPECT_EQ(timestamp_of(source->video.cur_frame), second + 40 * ms);
	// The frame at 60 ms lies ahead of the clock's 45 ms and stays queued for a later tick.
	ASSERT_EQ(source->video.queue.size(), 1u);
	EXPECT_EQ(source->video.queue.front()->timestamp, second + 60 * ms);
}

// The pair choice drops frames the clock passed; a dropped frame goes back to the cache without a
// first-field mark, which its entry would otherwise carry into its next frame.
TEST_F(deinterlace_test, AFrameThePairChoiceDropsKeepsNoFirstFieldMark)
{
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_BLEND);
	deliver(second);
	tick(second);
	for (uint64_t i = 1; i <= 3; i++)
		deliver(second + i * 20 * ms);
	// At 75 ms the clock is far enough on that the frame at 20 ms is dropped, while the one at 40
	// ms becomes current.
	tick(second + 75 * ms);
	EXPECT_EQ(timestamp_of(source->video.cur_frame), second + 40 * ms);
	bool found = false;
	for (const async_cache_entry &entry : source->video.cache) {
		// A returned entry keeps its frame and timestamp until it is reused. Nothing is delivered
		// after the tick, so the dropped frame can still be found by its time.
		if (entry.frame->timestamp == second + 20 * ms) {
			found = true;
			EXPECT_FALSE(entry.used);
			EXPECT_FALSE(entry.frame->prev_frame);
		}
	}
	// Without this the test would pass even if the loop had matched no entry.
	EXPECT_TRUE(found);
}

TEST_F(deinterlace_test, UploadsThePreviousFrameOrSwapsInTheLastPicture)
{
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_BLEND);
	deliver(second);
	deliver(second + 40 * ms);
	tick(second + 40 * ms);
	render_at(second + 40 * ms);
	// Both fields converted, then drawn together.
	EXPECT_EQ(rec().count("device_draw"), 3u);
	// Both targets are remembered because the next render is expected to exchange them.
	gs_texrender *current_target = texture().current.target;
	gs_texrender *previous_target = texture().previous.target;

	// A single frame, due once the clock is 2 ms past it, comes without a first field.
	deliver(second + 80 * ms);
	tick(second + 83 * ms);
	ASSERT_EQ(timestamp_of(source->video.cur_frame), second + 80 * ms);
	ASSERT_EQ(source->video.prev_frame, nullptr);
	render_at(second + 83 * ms);
	// With no first field to upload, the last picture becomes the previous one by swapping
	// targets. That saves a conversion, so the draws fall from three to two.
	EXPECT_EQ(texture().current.target, previous_target);
	EXPECT_EQ(texture().previous.target, current_target);
	EXPECT_EQ(rec().count("device_draw"), 2u) << "one conversion and the draw";
}

TEST_F(deinterlace_test, AMissingEffectLeavesTheModeSetAndDrawsNothing)
{
	// The effect file is hidden only while the mode is set. The path is back before the frames
	// arrive, and still the effect stays null, so rendering does not retry the load.
	vuk_remove_data_path(base_effects_dir());
	core_log_capture log;
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_LINEAR);
	vuk_add_data_path(base_effects_dir());
	EXPECT_EQ(vuk_source_get_deinterlace_mode(source), VUK_DEINTERLACE_MODE_LINEAR);
	EXPECT_EQ(deinterlace().effect, nullptr);
	deliver(second);
	deliver(second + 40 * ms);
	tick(second + 40 * ms);
	render_at(second + 40 * ms);
	EXPECT_EQ(rec().count("device_draw"), 2u) << "the conversions only";
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	EXPECT_NE(std::find(errors.begin(), errors.end(), "effect_setval_inline: invalid param"), errors.end());
	// The next mode change tries the file again.
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_LINEAR_2X);
	// The mode is already LINEAR, so the test goes through LINEAR_2X first to make this a real
	// change.
	vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_LINEAR);
	EXPECT_NE(deinterlace().effect, nullptr);
}

} // namespace
