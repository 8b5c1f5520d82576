// Playback devices for audio monitoring: a backend lists and opens devices; a device plays
// interleaved 32-bit float frames from a buffer it lends out. Calls answer 0 or an error number.
#pragma once

#include "c99defs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace libvuk::audio {

// Channel mask bits as monitoring maps them to speaker layouts (front left 0x1 ... side right 0x400).
enum speaker_bit : uint32_t {
	front_left = 0x1,
	front_right = 0x2,
	front_center = 0x4,
	low_frequency = 0x8,
	back_left = 0x10,
	back_right = 0x20,
	front_left_of_center = 0x40,
	front_right_of_center = 0x80,
	back_center = 0x100,
	side_left = 0x200,
	side_right = 0x400,
};

struct mix_format {
	uint32_t sample_rate = 0;
	uint32_t channels = 0;
	uint32_t channel_mask = 0;
};

struct device_entry {
	std::string name;
	std::string id;
};

class playback_device {
      public:
	virtual ~playback_device() = default;
	virtual int activate() = 0;
	virtual int get_mix_format(mix_format &format) = 0;
	virtual int initialize(uint64_t buffer_duration_ns, const mix_format &format) = 0;
	virtual int get_buffer_size(uint32_t &frames) = 0;
	virtual int get_render_client() = 0;
	virtual int start() = 0;
	virtual int stop() = 0;
	virtual int get_queued_frames(uint32_t &frames) = 0;
	virtual int get_buffer(uint32_t frames, float *&data) = 0;
	virtual int release_buffer(uint32_t frames, bool silent) = 0;
};

class device_backend {
      public:
	virtual ~device_backend() = default;
	// Opens a device by id; "default" is the system's default playback device.
	virtual int open(const std::string &id, std::unique_ptr<playback_device> &device) = 0;
	virtual int enumerate(std::vector<device_entry> &devices) = 0;
	virtual int default_id(std::string &id) = 0;
	// False for the stand-in that plays to no device while no sound server answers.
	virtual bool is_sound_server() const { return true; }
};

using backend_factory = int (*)(std::unique_ptr<device_backend> &backend);

// 48,000 Hz stereo that consumes frames in real time; it serves only "default" and lists nothing.
EXPORT std::unique_ptr<device_backend> create_null_backend();
// The id the null backend reports for the system's default device; null brings back "default".
EXPORT void set_null_default_device_id(const char *id);
// The sound server at `server` (null: the usual one); null when it does not answer.
EXPORT std::unique_ptr<device_backend> create_pulse_backend(const char *server);
// The "device enumerator": the sound server when one answers, else the null backend.
EXPORT int create_device_backend(std::unique_ptr<device_backend> &backend);
// Tests put their own backends in place; null restores the usual choice.
EXPORT void set_device_backend_factory(backend_factory factory);

} // namespace libvuk::audio
