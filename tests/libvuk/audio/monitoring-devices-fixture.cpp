// The fake sound server of the monitoring tests.
#include "monitoring-devices-fixture.hpp"
#include "libvuk/util/audio-device-internal.hpp"

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace {

using namespace libvuk::audio;

// Ids the fake sound server serves, and every id asked for, in order.
struct device_log {
	// Guards the other fields. Opens may run on a different thread from the test that sets and
	// reads them.
	std::mutex mutex;
	std::set<std::string> served;
	std::vector<std::string> opened;
	std::condition_variable held_changed;
	// Empty means that nothing is held.
	std::string held_id;
	bool open_waiting = false;
};

device_log &devices()
{
	static device_log log;
	return log;
}

class fake_device final : public playback_device {
      public:
	int activate() override { return 0; }
	int get_mix_format(mix_format &format) override
	{
		format = {48000, 2, front_left | front_right};
		return 0;
	}
	int initialize(uint64_t, const mix_format &) override { return 0; }
	int get_buffer_size(uint32_t &frames) override
	{
		frames = 4800;
		return 0;
	}
	int get_render_client() override { return 0; }
	int start() override { return 0; }
	int stop() override { return 0; }
	int get_queued_frames(uint32_t &frames) override
	{
		// Nothing is ever queued, so the whole buffer of 4800 frames counts as free at each call.
		frames = 0;
		return 0;
	}
	int get_buffer(uint32_t frames, float *&data) override
	{
		// Two floats a frame, matching the two channels of the mix format: 4800 frames need 9600
		// floats. The pointer handed out holds until the next call or the device's end.
		buffer.assign(size_t(frames) * 2, 0.0f);
		data = buffer.data();
		return 0;
	}
	int release_buffer(uint32_t, bool) override { return 0; }

      private:
	std::vector<float> buffer;
};

class fake_backend final : public device_backend {
      public:
	int open(const std::string &id, std::unique_ptr<playback_device> &device) override
	{
		// A unique_lock, because the wait below must give the mutex up while it sleeps; otherwise
		// the test could neither see the waiting open nor release it.
		std::unique_lock lock(devices().mutex);
		// Noted before the hold and the served check, so ids that wait or are refused are listed
		// too.
		devices().opened.push_back(id);
		if (!devices().held_id.empty() && id == devices().held_id) {
			devices().open_waiting = true;
			devices().held_changed.wait(lock, [] { return devices().held_id.empty(); });
			devices().open_waiting = false;
		}
		// Checked after the hold, so ids served while the open waited decide its result.
		if (!devices().served.count(id))
			return ENOENT;
		device = std::make_unique<fake_device>();
		return 0;
	}
	int enumerate(std::vector<device_entry> &list) override
	{
		list = {{"Desk", "desk"}};
		return 0;
	}
	int default_id(std::string &id) override
	{
		id = "desk";
		return 0;
	}
};

int fake_factory(std::unique_ptr<device_backend> &backend)
{
	backend = std::make_unique<fake_backend>();
	return 0;
}

} // namespace

namespace monitoring_test {

void serve_devices(const std::set<std::string> &ids)
{
	{
		std::lock_guard lock(devices().mutex);
		devices().served = ids;
		devices().opened.clear();
	}
	set_device_backend_factory(fake_factory);
}

void serve_null_device(const char *default_id)
{
	set_null_default_device_id(default_id);
	set_device_backend_factory([](std::unique_ptr<device_backend> &backend) {
		backend = create_null_backend();
		return 0;
	});
}

void restore_devices()
{
	// Undoes either serve function. The log itself is untouched: a hold still set here lasts into
	// the next test.
	set_device_backend_factory(nullptr);
	set_null_default_device_id(nullptr);
}

std::vector<std::string> opened_devices()
{
	std::lock_guard lock(devices().mutex);
	return devices().opened;
}

void hold_opens_of(const std::string &id)
{
	std::lock_guard lock(devices().mutex);
	devices().held_id = id;
}

bool held_open_waiting()
{
	std::lock_guard lock(devices().mutex);
	return devices().open_waiting;
}

void release_held_opens()
{
	{
		std::lock_guard lock(devices().mutex);
		devices().held_id.clear();
	}
	// Notified after the unlock, so a woken open can take the mutex at once.
	devices().held_changed.notify_all();
}

} // namespace monitoring_test
