// Reconnecting: the decision on each stop report, the back-off with its cap, the retry limit, the
// callback's veto, a stop while waiting, and a reconnect thread that cannot start. The waits go
// through a seam that records them and returns at once, or when the test lets it.
#include "libvuk/vuk-output-test-support.hpp"
#include "libvuk/reconnect-seam.hpp"

namespace {

// Reports stops on a started output through vuk_output_signal_stop and follows the cycle of wait
// and restart that may come after. The restart runs on a reconnect thread, so the tests poll with
// wait_until and read shared records under their mutex. The mode in state decides when a wait
// ends: at once by default, on a cancel, or when the gate opens. SetUp installs the seam before
// any output exists, and TearDown removes it before the base class cleans up.
class reconnect_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		vuk_test::install_reconnect_seam(&state);
	}
	void TearDown() override
	{
		vuk_test::remove_reconnect_seam();
		output_test::TearDown();
	}

	// A video output whose type begins capture in its start, started, with the factor at 1.5.
	vuk_output *running_output()
	{
		vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		// The newest output's type; starts() looks at this one alone when a test runs several
		// outputs.
		current_type = &type;
		vuk_output *output = make_output(type);
		vuk_output_set_video_encoder(output, video_encoder());
		// Fixed here because the expected waits are worked out with it.
		output->reconnect_retry_exp = 1.5f;
		// No parameter is passed, as the handler finds the record through seam_record.
		signal_handler_connect(vuk_output_get_signal_handler(output), "reconnect", on_reconnect, nullptr);
		EXPECT_TRUE(vuk_output_start(output));
		EXPECT_TRUE(vuk_output_active(output));
		return output;
	}

	size_t starts() const
	{
		std::lock_guard lock(current_type->mutex);
		return static_cast<size_t>(std::count(current_type->calls.begin(), current_type->calls.end(), "start"));
	}

	// Reports a stop and waits for the type's restart that follows it.
	void report_and_wait_for_restart(vuk_output *output, int code)
	{
		// Read before the report, because the restart can already have happened when
		// vuk_output_signal_stop returns.
		const size_t before = starts();
		vuk_output_signal_stop(output, code);
		ASSERT_TRUE(vuk_test::wait_until([&] { return starts() == before + 1; }));
	}

	std::vector<uint32_t> waits()
	{
		std::lock_guard lock(state.mutex);
		return state.waits;
	}

	std::vector<long long> timeouts()
	{
		std::lock_guard lock(state.mutex);
		return state.timeouts;
	}

	static void on_reconnect(void *, calldata *data)
	{
		std::lock_guard lock(vuk_test::seam_record->mutex);
		// The signal carries whole seconds, while the recorded waits are in milliseconds.
		vuk_test::seam_record->timeouts.push_back(calldata_int(data, "timeout_sec"));
	}

	size_t count_of(const std::string &name) const
	{
		const std::vector<std::string> names = signals();
		return static_cast<size_t>(std::count(names.begin(), names.end(), name));
	}

	vuk_test::reconnect_record state;
	vuk_test::fake_output_type *current_type = nullptr;
};

TEST_F(reconnect_test, BacksOffByTheFactorUpToFifteenMinutesAndEndsAtTheRetryLimit)
{
	vuk_output *output = running_output();
	// Set after the first start has succeeded. From here each restart fails without beginning
	// capture, so the cycle stays open and the next report counts as a further attempt.
	current_type->start_fails = true;
	// Twenty attempts are the limit the output has without any settings, so the report after this
	// loop is the one too many.
	for (int attempt = 0; attempt < 20; attempt++)
		report_and_wait_for_restart(output, VUK_OUTPUT_DISCONNECTED);
	EXPECT_TRUE(vuk_output_reconnecting(output));
	EXPECT_EQ(count_of("stop -5"), 0u);
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	// Checked without waiting, because the cycle ends inside the call that reports the stop.
	EXPECT_FALSE(vuk_output_reconnecting(output));
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(count_of("stop -5"), 1u);

	// Each wait is the one before times 1.5, cut to whole milliseconds: 10125 gives 15187.5, so
	// 15187, and that gives 22780. After 875731 the next would be over 1300000 and is held at
	// 900000, fifteen minutes.
	const std::vector<uint32_t> expected = {2000,   3000,   4500,   6750,   10125,  15187,  22780,
						34170,  51255,  76882,  115323, 172984, 259476, 389214,
						583821, 875731, 900000, 900000, 900000, 900000};
	EXPECT_EQ(waits(), expected);
	// The same waits cut down to seconds, so 6750 ms becomes 6.
	const std::vector<long long> expected_timeouts = {2,   3,   4,   6,   10,  15,  22,  34,  51,  76,
							  115, 172, 259, 389, 583, 875, 900, 900, 900, 900};
	EXPECT_EQ(timeouts(), expected_timeouts);
	// The log keeps hundredths where the signal does not: 10125 ms is 10.12 here and 10 there.
	EXPECT_TRUE(logged(LOG_INFO, "Output 'out': Reconnecting in 2.00 seconds.."));
	EXPECT_TRUE(logged(LOG_INFO, "Output 'out': Reconnecting in 10.12 seconds.."));
	// Failed restarts do not repeat the start signal.
	EXPECT_EQ(count_of("start"), 1u);
}

TEST_F(reconnect_test, TheFirstWaitOfACycleIsNotCapped)
{
	vuk_output *output = running_output();
	// A delay of 1000 s is already above the cap. The first wait uses it whole, while the second
	// would be 1500000 ms and is cut to 900000.
	vuk_output_set_reconnect_settings(output, 20, 1000);
	current_type->start_fails = true;
	report_and_wait_for_restart(output, VUK_OUTPUT_DISCONNECTED);
	report_and_wait_for_restart(output, VUK_OUTPUT_DISCONNECTED);
	EXPECT_EQ(waits(), (std::vector<uint32_t>{1000000, 900000}));
	vuk_output_force_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(reconnect_test, AnErrorEndsTheRunUnlessACycleIsRunning)
{
	vuk_output *first = running_output();
	// Outside a cycle this code is final: the run stops with it and no reconnect signal is sent.
	vuk_output_signal_stop(first, VUK_OUTPUT_CONNECT_FAILED);
	ASSERT_TRUE(stopped(first));
	EXPECT_EQ(count_of("stop -2"), 1u);
	EXPECT_TRUE(timeouts().empty());

	vuk_output *second = running_output();
	current_type->start_fails = true;
	report_and_wait_for_restart(second, VUK_OUTPUT_DISCONNECTED);
	// Inside a cycle the same code is one more failed attempt, so the back-off goes on from 2 to 3
	// seconds.
	report_and_wait_for_restart(second, VUK_OUTPUT_CONNECT_FAILED);
	EXPECT_EQ(timeouts(), (std::vector<long long>{2, 3}));
	EXPECT_TRUE(vuk_output_reconnecting(second));
	// SUCCESS ends a cycle too.
	vuk_output_signal_stop(second, VUK_OUTPUT_SUCCESS);
	EXPECT_FALSE(vuk_output_reconnecting(second));
	ASSERT_TRUE(stopped(second));
	EXPECT_EQ(count_of("stop 0"), 1u);
}

struct refusal {
	std::vector<int> codes;
};

TEST_F(reconnect_test, TheCallbackOrTheSettingsCanRefuseReconnecting)
{
	vuk_output *vetoed = running_output();
	refusal asked;
	vuk_output_set_reconnect_callback(
		vetoed,
		[](void *param, vuk_output *, int code) {
			// Records the code to show that the callback is asked once, with the code of the
			// report. Returning false ends the run with that same code.
			static_cast<refusal *>(param)->codes.push_back(code);
			return false;
		},
		&asked);
	vuk_output_signal_stop(vetoed, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(stopped(vetoed));
	EXPECT_EQ(asked.codes, std::vector<int>{VUK_OUTPUT_DISCONNECTED});
	EXPECT_EQ(count_of("stop -5"), 1u);

	vuk_output *disabled = running_output();
	// A limit of 0 turns reconnecting off.
	vuk_output_set_reconnect_settings(disabled, 0, 10);
	vuk_output_signal_stop(disabled, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(stopped(disabled));
	// The recorded signals cover both outputs, so this count includes the vetoed one.
	EXPECT_EQ(count_of("stop -5"), 2u);
	EXPECT_TRUE(timeouts().empty());
}

TEST_F(reconnect_test, NegativeSettingsCountAsZero)
{
	vuk_output *output = running_output();
	vuk_output_set_reconnect_settings(output, 3, -5);
	current_type->start_fails = true;
	report_and_wait_for_restart(output, VUK_OUTPUT_DISCONNECTED);
	// With no delay the wait still takes place, with a length of 0.
	EXPECT_EQ(waits(), std::vector<uint32_t>{0});
	vuk_output_set_reconnect_settings(output, -1, 2);
	EXPECT_EQ(output->reconnect_retry_max, 0);
	vuk_output_force_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(reconnect_test, AStopWhileWaitingEndsTheRunWithoutTheType)
{
	// The wait lasts until something cancels it, so the stop below is sure to find the output
	// waiting.
	state.mode = vuk_test::reconnect_record::wait_for_cancel;
	vuk_output *output = running_output();
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] { return !waits().empty(); }));
	// The lost run's teardown has to end first. After that the active field is false, yet
	// vuk_output_active still reports true because the cycle goes on.
	ASSERT_TRUE(vuk_test::wait_until([&] { return !output->active; }));
	EXPECT_TRUE(vuk_output_active(output));
	vuk_output_stop(output);
	EXPECT_FALSE(vuk_output_reconnecting(output));
	ASSERT_TRUE(stopped(output));
	const std::vector<std::string> names = signals();
	// Guards the index names.size() - 2 below.
	ASSERT_GE(names.size(), 2u);
	EXPECT_EQ(names[names.size() - 2], "stopping");
	EXPECT_EQ(names.back(), "stop 0");
	EXPECT_EQ(starts(), 1u);
	std::lock_guard lock(current_type->mutex);
	// The type had already lost its run and had not been started again, so there was nothing for
	// it to stop.
	EXPECT_EQ(std::count(current_type->calls.begin(), current_type->calls.end(), "stop"), 0);
}

TEST_F(reconnect_test, ReleasingAWaitingOutputEndsItsReconnectThread)
{
	state.mode = vuk_test::reconnect_record::wait_for_cancel;
	vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	type.begin_capture = vuk_test::fake_output_type::begin_in_start;
	// Created without make_output, because the test releases the output itself.
	vuk_output *output = vuk_output_create(type.id.c_str(), "gone", nullptr, nullptr);
	vuk_output_set_video_encoder(output, video_encoder());
	ASSERT_TRUE(vuk_output_start(output));
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] { return !waits().empty() && !output->active; }));
	vuk_output_release(output);
	// The output may be gone by now, so only the seam's thread counters are read.
	EXPECT_TRUE(vuk_test::wait_until([&] { return state.threads_done == state.threads_made; }));
}

TEST_F(reconnect_test, ASuccessfulReconnectActivatesAgainWithoutANewStart)
{
	// The gate holds the restart back until the lost run's teardown has been seen to end.
	// Otherwise active could be true again before the test looked.
	state.mode = vuk_test::reconnect_record::wait_for_gate;
	vuk_output *output = running_output();
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] { return !output->active; }));
	state.gate = true;
	ASSERT_TRUE(vuk_test::wait_until([&] { return count_of("reconnect_success") == 1; }));
	EXPECT_FALSE(vuk_output_reconnecting(output));
	EXPECT_TRUE(vuk_output_active(output));
	// Once for the first run and once for the restart, while the start signal belongs to the first
	// run alone.
	EXPECT_EQ(count_of("activate"), 2u);
	EXPECT_EQ(count_of("start"), 1u);
	// Comes after the second activate, so a listener to it finds the output already running.
	EXPECT_EQ(signals().back(), "reconnect_success");
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(reconnect_test, AReconnectThreadThatCannotStartEndsTheRun)
{
	vuk_output *output = running_output();
	// Set after the start, so that only the creation of the reconnect thread fails.
	state.fail_creation = true;
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to create reconnect thread"));
	// The failure is handled within the report itself, which closes the cycle and ends the run
	// with the reported code.
	EXPECT_FALSE(vuk_output_reconnecting(output));
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(count_of("stop -5"), 1u);
	// No reconnect signal goes out, since no wait ever began.
	EXPECT_TRUE(timeouts().empty());
}

} // namespace
