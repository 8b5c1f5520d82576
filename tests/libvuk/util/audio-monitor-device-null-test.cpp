// The null playback device: its format, the one id it serves, its buffer limit and its real-time drain.
#include <gtest/gtest.h>

#include "libvuk/util/audio-device-internal.hpp"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/util/platform.h"

#include <cerrno>

namespace {

using namespace libvuk::audio;

// The null device is driven here as a real one would be: open by id, initialize with a duration
// and format, then pairs of get_buffer and release_buffer. Released frames stay queued and count
// against the buffer until the started device's clock has played them out. The tests check the
// refusals as errno values and the drain against the system clock.
TEST(NullAudioDevice, ServesOnlyDefaultAndListsNothing)
{
	std::unique_ptr<device_backend> backend = create_null_backend();
	std::unique_ptr<playback_device> device;
	EXPECT_EQ(backend->open("speakers", device), ENODEV);
	EXPECT_EQ(device, nullptr);
	ASSERT_EQ(backend->open("default", device), 0);
	// The stale entry shows that enumerate empties the list it is given instead of appending to
	// it.
	std::vector<device_entry> devices = {{"stale", "stale"}};
	EXPECT_EQ(backend->enumerate(devices), 0);
	EXPECT_TRUE(devices.empty());

	mix_format format;
	ASSERT_EQ(device->get_mix_format(format), 0);
	EXPECT_EQ(format.sample_rate, 48000u);
	EXPECT_EQ(format.channels, 2u);
	EXPECT_EQ(format.channel_mask, uint32_t(front_left | front_right));
	EXPECT_TRUE(vuk_audio_monitoring_available());
}

TEST(NullAudioDevice, RefusesMoreFramesThanItsBufferHolds)
{
	std::unique_ptr<playback_device> device;
	ASSERT_EQ(create_null_backend()->open("default", device), 0);
	float *data = nullptr;
	// Before initialize there is no buffer to size against, so the answer is EINVAL, not ENOBUFS.
	EXPECT_EQ(device->get_buffer(16, data), EINVAL);
	const mix_format format = {48000, 2, 3};
	ASSERT_EQ(device->initialize(100000000, format), 0); // 100 ms
	uint32_t frames = 0;
	ASSERT_EQ(device->get_buffer_size(frames), 0);
	EXPECT_EQ(frames, 4800u);
	EXPECT_EQ(device->get_buffer(4801, data), ENOBUFS);
	ASSERT_EQ(device->get_buffer(4800, data), 0);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(device->release_buffer(4800, false), 0);
	// The device was not started, so the 4800 released frames still fill the buffer and even one
	// more is refused.
	EXPECT_EQ(device->get_buffer(1, data), ENOBUFS);
	EXPECT_EQ(device->initialize(1000000000, {44100, 2, 3}), EINVAL);
}

// 4,800 frames are 100 ms at 48 kHz: the queue cannot empty sooner; it does empty while running.
TEST(NullAudioDevice, DrainsInRealTimeWhileStarted)
{
	std::unique_ptr<playback_device> device;
	ASSERT_EQ(create_null_backend()->open("default", device), 0);
	ASSERT_EQ(device->initialize(1000000000, {48000, 2, 3}), 0);
	ASSERT_EQ(device->start(), 0);
	float *data = nullptr;
	ASSERT_EQ(device->get_buffer(4800, data), 0);
	// Read before the release, so the measured time cannot come out shorter than the drain itself.
	const uint64_t written = os_gettime_ns();
	ASSERT_EQ(device->release_buffer(4800, true), 0);

	uint32_t queued = 0;
	ASSERT_EQ(device->get_queued_frames(queued), 0);
	EXPECT_LE(queued, 4800u);
	const uint64_t deadline = written + 60000000000ull;
	while (queued && os_gettime_ns() < deadline) {
		os_sleep_ms(5);
		ASSERT_EQ(device->get_queued_frames(queued), 0);
	}
	EXPECT_EQ(queued, 0u);
	EXPECT_GE(os_gettime_ns() - written, 99000000u);

	// Stopped, nothing leaves the queue.
	ASSERT_EQ(device->get_buffer(480, data), 0);
	ASSERT_EQ(device->release_buffer(480, false), 0);
	ASSERT_EQ(device->stop(), 0);
	ASSERT_EQ(device->get_queued_frames(queued), 0);
	// Read after stop, because part of the 480 frames may already have played between release and
	// stop.
	const uint32_t held = queued;
	// At 48 kHz 20 ms would play 960 frames, more than were queued, so a queue that still ran
	// would show a change.
	os_sleep_ms(20);
	ASSERT_EQ(device->get_queued_frames(queued), 0);
	EXPECT_EQ(queued, held);
}

} // namespace
