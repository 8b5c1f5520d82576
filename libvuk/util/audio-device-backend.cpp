// Chooses the playback-device backend, lists its devices and compares device ids.
#include "audio-device-internal.hpp"
#include "audio-monitoring.h"

#include <atomic>
#include <cstring>

namespace libvuk::audio {
namespace {

// Atomic, and read once per use, so swapping the factory cannot turn a checked pointer null before
// it is called.
std::atomic<backend_factory> factory_override{nullptr};

constexpr size_t max_entry_bytes = 511;

} // namespace

// Without an override the answer is 0 with a non-null backend. An override's error and result pass
// through as they are, so callers check both.
int create_device_backend(std::unique_ptr<device_backend> &backend)
{
	if (backend_factory factory = factory_override.load())
		return factory(backend);
	backend = create_pulse_backend(nullptr);
	if (!backend)
		backend = create_null_backend();
	return 0;
}

void set_device_backend_factory(backend_factory factory)
{
	factory_override.store(factory);
}

} // namespace libvuk::audio

using namespace libvuk::audio;

extern "C" {

void vuk_enum_audio_monitoring_devices(vuk_enum_audio_device_cb callback, void *param)
{
	std::unique_ptr<device_backend> backend;
	std::vector<device_entry> devices;
	if (!callback || create_device_backend(backend) != 0 || !backend || backend->enumerate(devices) != 0)
		return;
	for (device_entry &entry : devices) {
		if (entry.name.size() > max_entry_bytes)
			entry.name.resize(max_entry_bytes);
		if (entry.id.size() > max_entry_bytes)
			entry.id.resize(max_entry_bytes);
		// The strings belong to the local list and last only for the call; a false answer ends the
		// listing.
		if (!callback(param, entry.name.c_str(), entry.id.c_str()))
			break;
	}
}

// "default" is resolved to the current device's id first, so it matches that device's own id as
// well. If the lookup fails, "default" still matches "default".
bool audio_device_ids_match(const char *id1, const char *id2)
{
	if (!id1 || !id2)
		return false;
	std::string default_id;
	const bool either_default = std::strcmp(id1, "default") == 0 || std::strcmp(id2, "default") == 0;
	// Two explicit ids are compared without creating a backend, which could mean connecting to a
	// sound server.
	if (either_default) {
		std::unique_ptr<device_backend> backend;
		if (create_device_backend(backend) != 0 || !backend || backend->default_id(default_id) != 0)
			default_id.clear();
	}
	const char *first = std::strcmp(id1, "default") == 0 ? default_id.c_str() : id1;
	const char *second = std::strcmp(id2, "default") == 0 ? default_id.c_str() : id2;
	return std::strcmp(first, second) == 0;
}

bool vuk_audio_monitoring_available(void)
{
	return true;
}

} // extern "C"
