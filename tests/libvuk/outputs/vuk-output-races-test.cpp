// Interleavings of a run's start, stop, reconnect and encoder failure, each driven by a hook the test
// blocks in: a restart after a lost run whose teardown is still running, a stop as the back-off ends
// or while a restart begins capture, and an encoder failing while its output's teardown runs.
#include "libvuk/vuk-output-test-support.hpp"
#include "libvuk/reconnect-seam.hpp"

namespace {

class output_races_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		vuk_test::install_reconnect_seam(&seam);
	}
	void TearDown() override
	{
		vuk_test::remove_reconnect_seam();
		output_test::TearDown();
	}

	// A video output whose type begins capture in its start, started.
	vuk_output *started_output(vuk_encoder *encoder)
	{
		vuk_test::fake_output_type &type = output_type(VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
		type.begin_capture = vuk_test::fake_output_type::begin_in_start;
		race_type = &type;
		vuk_output *output = make_output(type);
		vuk_output_set_video_encoder(output, encoder);
		EXPECT_TRUE(vuk_output_start(output));
		EXPECT_TRUE(vuk_output_active(output));
		return output;
	}

	size_t type_calls(const char *call) const
	{
		std::lock_guard lock(race_type->mutex);
		return static_cast<size_t>(std::count(race_type->calls.begin(), race_type->calls.end(), call));
	}

	size_t signal_count(const std::string &name) const
	{
		const std::vector<std::string> names = signals();
		return static_cast<size_t>(std::count(names.begin(), names.end(), name));
	}

	// Runs a handler of the output's signal on the thread that emits it.
	void on_signal(vuk_output *output, const char *signal, std::function<void()> handler)
	{
		handlers.push_back(std::move(handler));
		signal_handler_connect(
			vuk_output_get_signal_handler(output), signal,
			[](void *param, calldata *) { (*static_cast<std::function<void()> *>(param))(); },
			&handlers.back());
	}

	vuk_test::reconnect_record seam;
	vuk_test::fake_output_type *race_type = nullptr;
	std::list<std::function<void()>> handlers;
};

TEST_F(output_races_test, ARestartWaitsForTheLostRunsTeardownToEnd)
{
	vuk_output *output = started_output(video_encoder());
	// The teardown holds until the restart either ran or waits for it.
	std::atomic<bool> held{false};
	on_signal(output, "deactivate", [&] {
		if (!held.exchange(true))
			vuk_test::wait_until([&] { return type_calls("start") == 2 || seam.capture_end_waits > 0; });
	});
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] { return signal_count("reconnect_success") == 1; }));
	EXPECT_EQ(type_calls("start"), 2u);
	EXPECT_FALSE(vuk_output_reconnecting(output));
	EXPECT_TRUE(output->active);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
}

TEST_F(output_races_test, AStopAsTheBackOffEndsCancelsTheRestartWithoutHanging)
{
	seam.mode = vuk_test::reconnect_record::time_out_at_stop;
	vuk_output *output = started_output(video_encoder());
	seam.watched = output;
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] {
		std::lock_guard lock(seam.mutex);
		return !seam.waits.empty() && !output->active;
	}));
	std::atomic<bool> returned{false};
	std::thread stopper([&] {
		vuk_output_stop(output);
		returned = true;
	});
	const bool stop_returned = vuk_test::wait_until([&] { return returned.load(); });
	if (!stop_returned)
		os_event_signal(output->stopping_event); // frees the hung threads so the test can end
	stopper.join();
	ASSERT_TRUE(stop_returned);
	ASSERT_TRUE(stopped(output));
	EXPECT_FALSE(vuk_output_reconnecting(output));
	EXPECT_EQ(signals().back(), "stop 0");
	EXPECT_EQ(type_calls("start"), 1u);
	EXPECT_EQ(type_calls("stop"), 0u);
}

TEST_F(output_races_test, AStopWhileARestartBeginsCaptureStopsTheRestartedType)
{
	vuk_output *output = started_output(video_encoder());
	// The restart's data capture holds until the stop has cancelled the cycle.
	std::atomic<int> activations{0};
	on_signal(output, "activate", [&] {
		if (++activations == 1)
			vuk_test::wait_until([&] { return os_event_try(output->reconnect_stop_event) == 0; });
	});
	vuk_output_signal_stop(output, VUK_OUTPUT_DISCONNECTED);
	ASSERT_TRUE(vuk_test::wait_until([&] { return activations == 1; }));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_FALSE(vuk_output_reconnecting(output));
	EXPECT_FALSE(output->data_active);
	EXPECT_EQ(type_calls("stop"), 1u);
	EXPECT_EQ(signal_count("stop 0"), 1u);
}

TEST_F(output_races_test, AFailingEncoderIsDisconnectedOnceByItsErrorPath)
{
	video_type.fail_at_frame = 0;
	vuk_encoder *failing = video_encoder("failing");
	vuk_encoder *partner = video_encoder("partner");
	vuk_encoder_group *group = vuk_encoder_group_create();
	ASSERT_TRUE(vuk_encoder_set_group(failing, group));
	ASSERT_TRUE(vuk_encoder_set_group(partner, group));
	vuk_output *recording = started_output(failing);
	vuk_test::fake_output_type *recording_type = race_type;
	vuk_output *stream = started_output(partner);
	ASSERT_EQ(group->num_encoders_started, 2u);
	group->start_timestamp = 1000;
	// The error path goes on only once the recording's teardown, with its encoder stop, has ended.
	recording_type->on_null_packet = [&] { vuk_test::wait_until([&] { return !recording->active; }); };

	frame(failing, 1000);
	ASSERT_TRUE(stopped(recording));
	EXPECT_FALSE(vuk_encoder_active(failing));
	EXPECT_TRUE(failing->receivers.empty());
	EXPECT_EQ(group->num_encoders_started, 1u);
	// The error leaves the instance for the next initialisation.
	EXPECT_NE(failing->context.data, nullptr);
	const std::vector<std::string> calls = video_type.call_log();
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy failing"), 0);
	EXPECT_TRUE(vuk_encoder_active(partner));
	EXPECT_EQ(recording_type->null_packets, 1u);

	vuk_output_stop(stream);
	ASSERT_TRUE(stopped(stream));
	EXPECT_EQ(group->num_encoders_started, 0u);
	vuk_encoder_group_destroy(group);
}

} // namespace
