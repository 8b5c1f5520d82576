// The stream delay: arming at start, the start and stop that wait for the delay, packets held until
// due, the forced stop, the growth while reconnecting with preserve on, and the raw-output refusal.
// Items come due by the time handed to the queue, never by waiting.
#include "libvuk/vuk-output-test-support.hpp"
#include "libvuk/reconnect-seam.hpp"
#include "libvuk/util/platform.h"
#include "support/ns-units.hpp"

namespace {

using vuk_test::second;

class delay_test : public output_test {
      protected:
	void TearDown() override
	{
		// Only one test installs the seam. It points at the fixture's own record, so it has to be
		// removed before the fixture goes away.
		if (vuk_test::seam_record)
			vuk_test::remove_reconnect_seam();
		output_test::TearDown();
	}

	// Must run before calls, stops or delivered, which read the type stored in current_type and
	// would otherwise follow null.
	vuk_output *delayed(uint32_t seconds, uint32_t flags = 0)
	{
		vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		current_type = &type;
		vuk_output *output = make_output(type);
		encoder = video_encoder();
		vuk_output_set_video_encoder(output, encoder);
		vuk_output_set_delay(output, seconds, flags);
		return output;
	}

	// Hands the queue everything that is due after this many seconds from now.
	static void advance(vuk_output *output, double seconds)
	{
		// Seconds count from the moment of the call and do not add up over several calls. The real
		// clock moves on during a test, so the callers leave margins such as 9.0 and 10.5 around a
		// delay of 10.
		const uint64_t now = os_gettime_ns() + static_cast<uint64_t>(seconds * second);
		// Repeats until the queue reports nothing further to hand over; the work is done in the
		// condition.
		while (output_delay_process(output, now)) {
		}
	}

	std::vector<std::string> calls() const
	{
		// The type's mutex guards its records; returning a copy lets the caller compare without
		// holding it.
		std::lock_guard lock(current_type->mutex);
		return current_type->calls;
	}

	long stops() const
	{
		const std::vector<std::string> made = calls();
		return std::count(made.begin(), made.end(), "stop");
	}

	size_t delivered() const
	{
		std::lock_guard lock(current_type->mutex);
		return current_type->packets.size();
	}

	vuk_test::fake_output_type *current_type = nullptr;
	vuk_encoder *encoder = nullptr;
	vuk_test::reconnect_record seam;
};

TEST_F(delay_test, StartsTheTypeOnlyOnceTheStartIsOlderThanTheDelay)
{
	vuk_output *output = delayed(10);
	ASSERT_TRUE(vuk_output_start(output));
	EXPECT_TRUE(logged(LOG_INFO, "Output 'out': 10 second delay active, preserve on disconnect is off"));
	EXPECT_EQ(signals(), (std::vector<std::string>{"activate", "starting"}));
	// The run counts as active at once, but the start itself is queued: the type has only been
	// created.
	EXPECT_EQ(calls(), std::vector<std::string>{"create out"});
	EXPECT_EQ(vuk_output_get_active_delay(output), 10u);
	EXPECT_TRUE(vuk_output_active(output));

	frame(encoder, 1000);
	EXPECT_EQ(delivered(), 0u);
	advance(output, 9.0);
	EXPECT_EQ(calls(), std::vector<std::string>{"create out"});
	// Start and packet both come due in this one pass, the start having been queued before the
	// packet.
	advance(output, 10.5);
	EXPECT_EQ(calls(), (std::vector<std::string>{"create out", "start"}));
	EXPECT_EQ(signals(), (std::vector<std::string>{"activate", "starting", "start"}));
	EXPECT_EQ(delivered(), 1u);
}

TEST_F(delay_test, AStopWaitsForTheDelayAndCarriesItsOwnTime)
{
	vuk_output *output = delayed(10);
	ASSERT_TRUE(vuk_output_start(output));
	advance(output, 10.5);
	vuk_output_stop(output);
	EXPECT_EQ(signals().back(), "stopping");
	EXPECT_EQ(stops(), 0);
	// The stop joined the queue just now, so it has its own 10 seconds to wait: not due at 5.0,
	// due at 10.5.
	advance(output, 5.0);
	EXPECT_EQ(stops(), 0);
	advance(output, 10.5);
	EXPECT_EQ(stops(), 1);
	ASSERT_TRUE(stopped(output));
	const std::vector<std::string> names = signals();
	EXPECT_NE(std::find(names.begin(), names.end(), "stop 0"), names.end());
	EXPECT_EQ(output->delay_data.size, 0u);
}

TEST_F(delay_test, AForcedStopEndsADelayedRunAtOnce)
{
	vuk_output *output = delayed(10);
	ASSERT_TRUE(vuk_output_start(output));
	frame(encoder, 1000);
	vuk_output_force_stop(output);
	ASSERT_TRUE(stopped(output));
	const std::vector<std::string> names = signals();
	EXPECT_NE(std::find(names.begin(), names.end(), "stop 0"), names.end());
	EXPECT_FALSE(output->delay_active);
	// The type never began, so its stop is not called.
	EXPECT_EQ(calls(), std::vector<std::string>{"create out"});
	// A forced stop drops what the queue still held, here the start and a packet.
	EXPECT_EQ(output->delay_data.size, 0u);
}

TEST_F(delay_test, GrowsTheDelayWhileReconnectingWithPreserveOn)
{
	vuk_output *output = delayed(10, VUK_OUTPUT_DELAY_PRESERVE);
	ASSERT_TRUE(vuk_output_start(output));
	EXPECT_TRUE(logged(LOG_INFO, "Output 'out': 10 second delay active, preserve on disconnect is on"));
	advance(output, 10.5);
	frame(encoder, 1000);
	// The flag is raised by hand instead of a real reconnect. The packet would be due after 10
	// seconds, but is held while the flag stands, and the delay grows to the 17 it has waited.
	output->reconnecting = true;
	advance(output, 17.0);
	output->reconnecting = false;
	EXPECT_EQ(vuk_output_get_active_delay(output), 17u);
	EXPECT_EQ(delivered(), 0u);
	advance(output, 17.5);
	EXPECT_EQ(delivered(), 1u);
	vuk_output_force_stop(output);
	ASSERT_TRUE(stopped(output));
}

// The delayed run stays active across the reconnect, holds what comes due meanwhile and resumes
// delivery without a new "start".
TEST_F(delay_test, KeepsTheDelayedRunThroughAReconnect)
{
	// The gate keeps the reconnect pending until the test opens it, so the held state can be
	// checked in between.
	seam.mode = vuk_test::reconnect_record::wait_for_gate;
	vuk_test::install_reconnect_seam(&seam);
	vuk_output *output = delayed(10, VUK_OUTPUT_DELAY_PRESERVE);
	ASSERT_TRUE(vuk_output_start(output));
	advance(output, 10.5);
	frame(encoder, 1000);
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	EXPECT_TRUE(vuk_output_reconnecting(output));
	EXPECT_TRUE(output->delay_active);
	EXPECT_EQ(output->delay_restart_refs, 1);
	advance(output, 12.0);
	EXPECT_EQ(delivered(), 0u);
	EXPECT_EQ(vuk_output_get_active_delay(output), 12u);
	seam.gate = true;
	// The reconnect ends in its own time after the gate opens, hence the wait.
	ASSERT_TRUE(vuk_test::wait_until([&] { return !vuk_output_reconnecting(output); }));
	const std::vector<std::string> names = signals();
	EXPECT_EQ(names.back(), "reconnect_success");
	EXPECT_EQ(std::count(names.begin(), names.end(), "start"), 1);
	EXPECT_EQ(std::count(names.begin(), names.end(), "deactivate"), 0);
	EXPECT_EQ(output->delay_restart_refs, 0);
	advance(output, 12.5);
	EXPECT_EQ(delivered(), 1u);
	vuk_output_force_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(delay_test, ReportsWholeSecondsAndRefusesRawOutputs)
{
	vuk_output *raw = make_output(output_type(VUK_OUTPUT_VIDEO), "raw");
	vuk_output_set_delay(raw, 10, 0);
	EXPECT_TRUE(logged(LOG_WARNING, "Output 'raw': Tried to use vuk_output_set_delay on a raw output"));
	EXPECT_EQ(vuk_output_get_delay(raw), 0u);
	vuk_output *output = delayed(3);
	EXPECT_EQ(vuk_output_get_delay(output), 3u);
	// One nanosecond short of 3 seconds reads as 2: the value is cut, not rounded. It is set by
	// hand and cleared again before teardown.
	output->active_delay_ns = 2999999999ULL;
	EXPECT_EQ(vuk_output_get_active_delay(output), 2u);
	output->active_delay_ns = 0;
}

} // namespace
