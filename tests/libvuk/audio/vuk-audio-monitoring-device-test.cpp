// The core's monitoring device: "Default" from each audio start, the same id keeping its name,
// monitors moved to a new device or kept where the move failed, a source freed or fed blocks during
// moves, and capture sources told.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "monitoring-devices-fixture.hpp"
#include "support/wait-until.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/util/task-queue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

class audio_monitoring_device_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		monitoring_test::serve_devices({"default", "desk"});
		const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
		ASSERT_TRUE(vuk_reset_audio2(&info));
	}

	void TearDown() override
	{
		for (vuk_source *source : sources)
			vuk_source_release(source);
		core_test::TearDown();
		monitoring_test::restore_devices();
	}

	static std::vector<std::string> opened() { return monitoring_test::opened_devices(); }

	static std::pair<std::string, std::string> device()
	{
		const char *name = nullptr;
		const char *id = nullptr;
		vuk_get_audio_monitoring_device(&name, &id);
		return {name ? name : "(none)", id ? id : "(none)"};
	}

	// A monitored source that the test releases itself.
	static vuk_source *unowned_monitored(const char *name)
	{
		const vuk_source_info info = test_input_type("monitoring_test_audio", VUK_SOURCE_AUDIO);
		vuk_register_source(&info);
		vuk_source *source = vuk_source_create(info.id, name, nullptr, nullptr);
		vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
		return source;
	}

	// Runs `act` while a move to "desk" waits inside its device open, and lets the move go on once
	// the source has emitted `signal`; false when the move or the signal never came.
	bool during_held_move(vuk_source *source, const char *signal, const std::function<void()> &act)
	{
		signal_handler_connect(
			vuk_source_get_signal_handler(source), signal,
			[](void *data, calldata *) { static_cast<std::atomic<bool> *>(data)->store(true); },
			&move_signal_seen);
		monitoring_test::hold_opens_of("desk");
		std::thread mover([] { vuk_set_audio_monitoring_device("Desk", "desk"); });
		const bool moving = vuk_test::wait_until([] { return monitoring_test::held_open_waiting(); });
		act();
		const bool signalled = vuk_test::wait_until([&] { return move_signal_seen.load(); });
		monitoring_test::release_held_opens();
		mover.join();
		return moving && signalled;
	}

	vuk_source *monitored(const char *name)
	{
		sources.push_back(unowned_monitored(name));
		return sources.back();
	}

	std::vector<vuk_source *> sources;
	std::atomic<bool> move_signal_seen{false};
};

TEST_F(audio_monitoring_device_test, KeepsTheNameWhenTheIdIsTheSame)
{
	EXPECT_EQ(device(), std::make_pair(std::string("Default"), std::string("default")));
	EXPECT_TRUE(vuk_set_audio_monitoring_device("Something else", "default"));
	EXPECT_EQ(device(), std::make_pair(std::string("Default"), std::string("default")));

	const char *id = nullptr;
	vuk_get_audio_monitoring_device(nullptr, &id);
	EXPECT_STREQ(id, "default");

	struct refused_case {
		const char *name;
		const char *id;
	};
	const refused_case refused[] = {{nullptr, "desk"}, {"Desk", nullptr}, {"", "desk"}, {"Desk", ""}};
	for (const refused_case &c : refused)
		EXPECT_FALSE(vuk_set_audio_monitoring_device(c.name, c.id));
	EXPECT_EQ(device(), std::make_pair(std::string("Default"), std::string("default")));

	EXPECT_TRUE(vuk_set_audio_monitoring_device("Desk", "desk"));
	EXPECT_EQ(device(), std::make_pair(std::string("Desk"), std::string("desk")));
	// Each audio start plays to the default device again.
	const vuk_audio_info2 info = {48000, SPEAKERS_STEREO, 0, false};
	ASSERT_TRUE(vuk_reset_audio2(&info));
	EXPECT_EQ(device(), std::make_pair(std::string("Default"), std::string("default")));
}

TEST_F(audio_monitoring_device_test, MovesEveryMonitorToTheNewDevice)
{
	vuk_source *first = monitored("first");
	vuk_source *second = monitored("second");
	audio_monitor *first_before = first->monitor;
	ASSERT_NE(first_before, nullptr);
	ASSERT_NE(second->monitor, nullptr);
	EXPECT_EQ(opened(), (std::vector<std::string>{"default", "default"}));

	ASSERT_TRUE(vuk_set_audio_monitoring_device("Desk", "desk"));
	EXPECT_EQ(opened(), (std::vector<std::string>{"default", "default", "desk", "desk"}));
	EXPECT_NE(first->monitor, first_before);
	EXPECT_EQ(vuk->audio.monitors, (std::vector<audio_monitor *>{first->monitor, second->monitor}));
}

TEST_F(audio_monitoring_device_test, KeepsAMonitorWhoseDeviceCannotOpen)
{
	vuk_source *source = monitored("kept");
	audio_monitor *before = source->monitor;
	ASSERT_NE(before, nullptr);

	ASSERT_TRUE(vuk_set_audio_monitoring_device("Gone", "gone"));
	EXPECT_EQ(device(), std::make_pair(std::string("Gone"), std::string("gone")));
	EXPECT_EQ(opened(), (std::vector<std::string>{"default", "gone"}));
	EXPECT_EQ(source->monitor, before);
	EXPECT_EQ(vuk->audio.monitors, std::vector<audio_monitor *>{before});

	// A later rebuild on a device that opens still replaces it.
	ASSERT_TRUE(vuk_set_audio_monitoring_device("Desk", "desk"));
	EXPECT_NE(source->monitor, before);
	EXPECT_EQ(vuk->audio.monitors, std::vector<audio_monitor *>{source->monitor});
}

TEST_F(audio_monitoring_device_test, TellsCaptureSourcesWhetherTheyCaptureTheMonitoredDevice)
{
	const vuk_source_info info = test_input_type("monitoring_test_capture", VUK_SOURCE_AUDIO_OUTPUT_CAPTURE);
	vuk_register_source(&info);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "desk");
	vuk_source *capture = vuk_source_create(info.id, "capture", settings, nullptr);
	vuk_data_release(settings);
	sources.push_back(capture);

	ASSERT_TRUE(vuk_set_audio_monitoring_device("Desk", "desk"));
	EXPECT_EQ(count_logged(LOG_INFO, "Device for 'Audio Output Capture' source capture is also used for audio "
					 "monitoring.\nDeduplication logic is being applied to all monitored sources."),
		  1u);
	// The mix takes the source on its own thread.
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk->audio.state.dedup_source == capture; }));

	ASSERT_TRUE(vuk_set_audio_monitoring_device("Other", "other"));
	EXPECT_EQ(count_logged(LOG_INFO, "Deduplication logic stopped."), 1u);
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk->audio.state.dedup_source == nullptr; }));
}

// Turning monitoring off while a device move rebuilds the source's monitor waits for the move,
// then drops the monitor the move made.
TEST_F(audio_monitoring_device_test, TurningMonitoringOffDuringAMoveDropsTheMovedMonitor)
{
	vuk_source *source = monitored("racing");
	ASSERT_NE(source->monitor, nullptr);
	std::thread off;
	const bool raced = during_held_move(source, "audio_monitoring", [&] {
		off = std::thread([source] { vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_NONE); });
	});
	off.join();

	ASSERT_TRUE(raced);
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_NONE);
	EXPECT_EQ(source->monitor, nullptr);
	EXPECT_TRUE(vuk->audio.monitors.empty());
}

// A source released while a device move rebuilds its monitor: its final free waits for the move,
// then frees the monitor the move made, so the list keeps no monitor of a freed source.
TEST_F(audio_monitoring_device_test, ReleasingASourceDuringAMoveFreesTheMovedMonitor)
{
	vuk_source *source = unowned_monitored("leaving");
	ASSERT_NE(source->monitor, nullptr);
	// The final free runs on the destruction thread, and says "destroy" before the monitor goes.
	const bool raced = during_held_move(source, "destroy", [source] { vuk_source_release(source); });
	// Without video the core's own wait returns at once; the queue's wait covers the final free.
	os_task_queue_wait(vuk->destruction_task_queue);

	ASSERT_TRUE(raced);
	EXPECT_TRUE(vuk->audio.monitors.empty());
}

// Blocks delivered while the device moves back and forth: the block's road holds the source's
// capture-callback lock and each move holds the monitoring lock while it swaps callbacks, so
// neither may wait for the other's lock.
TEST_F(audio_monitoring_device_test, BlocksArrivingDuringDeviceMovesNeverDeadlock)
{
	vuk_source *source = monitored("busy");
	ASSERT_NE(source->monitor, nullptr);
	vuk_source_inc_active(source);

	std::atomic<int> blocks{0};
	std::atomic<bool> moves_done{false};
	std::atomic<bool> all_done{false};
	std::thread deliverer([&] {
		std::vector<float> plane(480, 0.25f);
		vuk_source_audio_input in = {};
		in.data[0] = reinterpret_cast<const uint8_t *>(plane.data());
		in.data[1] = in.data[0];
		in.frames = static_cast<uint32_t>(plane.size());
		in.speakers = SPEAKERS_STEREO;
		in.format = AUDIO_FORMAT_FLOAT_PLANAR;
		in.samples_per_sec = 48000;
		in.timestamp = os_gettime_ns();
		while (!moves_done) {
			in.timestamp += 10'000'000;
			vuk_source_output_audio(source, &in);
			blocks++;
		}
		all_done = true;
	});
	std::thread mover([&] {
		vuk_test::wait_until([&] { return blocks.load() > 0; });
		for (int i = 0; i < 300; i++) {
			const bool to_desk = i % 2 == 0;
			vuk_set_audio_monitoring_device(to_desk ? "Desk" : "Default", to_desk ? "desk" : "default");
		}
		moves_done = true;
	});
	if (!vuk_test::wait_until([&] { return all_done.load(); })) {
		// Deadlocked threads can be neither joined nor torn down: end the process.
		ADD_FAILURE() << "the blocks and the device moves deadlocked";
		std::fflush(stdout);
		std::_Exit(EXIT_FAILURE);
	}
	deliverer.join();
	mover.join();
	vuk_source_dec_active(source);

	EXPECT_GT(blocks.load(), 0);
	EXPECT_EQ(vuk->audio.monitors, std::vector<audio_monitor *>{source->monitor});
	EXPECT_EQ(monitoring_test::opened_devices().size(), 301u) << "every move rebuilt the monitor";
}

} // namespace
