// The null playback device: always present, 48,000 Hz stereo float, drains its queue in real time.
#include "audio-device-internal.hpp"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace libvuk::audio {
namespace {

constexpr uint32_t null_rate = 48000;
constexpr uint32_t null_channels = 2;

// Guards the id below, which is shared by all null backends.
std::mutex default_id_mutex;
std::string null_default_id = "default";

class null_device final : public playback_device {
      public:
	int activate() override { return 0; }

	int get_mix_format(mix_format &format) override
	{
		format = {null_rate, null_channels, front_left | front_right};
		return 0;
	}

	int initialize(uint64_t buffer_duration_ns, const mix_format &format) override
	{
		if (format.sample_rate != null_rate || format.channels != null_channels)
			return EINVAL;
		// A 10 ms buffer gives 10,000,000 * 48,000 / 1,000,000,000 = 480 frames, or 960 floats.
		// The lower bound keeps a very short duration from giving an empty buffer.
		buffer_frames = uint32_t(std::max<uint64_t>(1, buffer_duration_ns * null_rate / 1000000000u));
		samples.assign(size_t(buffer_frames) * null_channels, 0.0f);
		initialized = true;
		return 0;
	}

	int get_buffer_size(uint32_t &frames) override
	{
		if (!initialized)
			return EINVAL;
		frames = buffer_frames;
		return 0;
	}

	int get_render_client() override { return initialized ? 0 : EINVAL; }

	int start() override
	{
		if (!initialized)
			return EINVAL;
		std::lock_guard lock(mutex);
		// On a repeated start, this accounts for the time already played before last_drain is
		// reset.
		drain();
		started = true;
		last_drain = os_gettime_ns();
		return 0;
	}

	int stop() override
	{
		std::lock_guard lock(mutex);
		// Must come before started is cleared, since drain does nothing on a stopped device.
		// Frames still queued stay there for the next start.
		drain();
		started = false;
		return 0;
	}

	int get_queued_frames(uint32_t &frames) override
	{
		if (!initialized)
			return EINVAL;
		std::lock_guard lock(mutex);
		drain();
		frames = uint32_t(queued);
		return 0;
	}

	int get_buffer(uint32_t frames, float *&data) override
	{
		if (!initialized)
			return EINVAL;
		std::lock_guard lock(mutex);
		drain();
		// The sum is 64-bit, so a large request cannot wrap around and pass.
		if (queued + frames > buffer_frames)
			return ENOBUFS;
		// The same storage is lent each time, because released frames are only counted and their
		// samples are not read.
		data = samples.data();
		return 0;
	}

	int release_buffer(uint32_t frames, bool) override
	{
		std::lock_guard lock(mutex);
		// Before initialize, buffer_frames is 0, so any non-zero count is refused here.
		if (queued + frames > buffer_frames)
			return EINVAL;
		queued += frames;
		return 0;
	}

      private:
	// Frames leave the queue at the device's rate while it runs.
	void drain()
	{
		// Callers hold the mutex, which covers queued, last_drain and started.
		if (!started)
			return;
		const uint64_t now = os_gettime_ns();
		const uint64_t played = (now - last_drain) * null_rate / 1000000000u;
		if (!played)
			return;
		// Advances only by the time of the whole frames played, so the remainder counts next time.
		// After 30,000 ns one frame has played, last_drain moves 20,833 ns and 9,167 ns carry
		// over.
		last_drain += played * 1000000000u / null_rate;
		// Time that passes with an empty queue is used up too, so it does not eat into frames
		// written later.
		queued -= std::min<uint64_t>(queued, played);
	}

	std::mutex mutex;
	std::vector<float> samples;
	uint32_t buffer_frames = 0;
	uint64_t queued = 0;
	uint64_t last_drain = 0;
	bool initialized = false;
	bool started = false;
};

class null_backend final : public device_backend {
      public:
	int open(const std::string &id, std::unique_ptr<playback_device> &device) override
	{
		if (id != "default")
			return ENODEV;
		device = std::make_unique<null_device>();
		return 0;
	}

	int enumerate(std::vector<device_entry> &devices) override
	{
		devices.clear();
		return 0;
	}

	int default_id(std::string &id) override
	{
		std::lock_guard lock(default_id_mutex);
		id = null_default_id;
		return 0;
	}

	bool is_sound_server() const override { return false; }
};

} // namespace

void set_null_default_device_id(const char *id)
{
	std::lock_guard lock(default_id_mutex);
	null_default_id = id ? id : "default";
}

std::unique_ptr<device_backend> create_null_backend()
{
	return std::make_unique<null_backend>();
}

} // namespace libvuk::audio
