// A monitor's device side: opening the playback device with one log line per failed step, playing
// each block of its source, and the silent reset after a failed device call.
#pragma once

#include "audio-device-internal.hpp"
#include "audio-monitor-sync-internal.hpp"
#include "media-io/audio-io.h"

namespace libvuk::audio {

struct EXPORT monitor_playback {
	std::unique_ptr<playback_device> client;
	bool render_client = false;
	audio_resampler_t *resampler = nullptr;
	uint32_t sample_rate = 0;
	uint32_t channels = 0;
	sync_state sync = {};
	// Playing to the stand-in device while no sound server answers: the server is tried again
	// at next_server_try_ns, each failed try doubling the wait.
	bool waiting_for_server = false;
	uint64_t next_server_try_ns = 0;
	uint64_t server_retry_ns = 0;

	monitor_playback() = default;
	monitor_playback(const monitor_playback &) = delete;
	monitor_playback &operator=(const monitor_playback &) = delete;
	~monitor_playback();
};

// What a block's playback needs to know of its source and of the core.
struct monitor_facts {
	const char *source_name;
	const char *device_id;
	resampler_format core_format; // rate and speaker layout of the core's audio output
	float volume;
	bool has_video;
	bool unbuffered_and_decoupled;
	uint64_t now;
	uint64_t video_ts;
	int64_t sync_offset;
};

// Opens the device, makes the resampler and starts playback; false after logging the failed step.
EXPORT bool audio_monitor_init_device(monitor_playback &playback, const monitor_facts &facts);
// One block of the source (planar float at the core's format); muted blocks play as silence.
EXPORT void audio_monitor_play(monitor_playback &playback, const monitor_facts &facts, const audio_data &block,
			       bool muted);
// Stops and releases everything; the next block opens the device again. A wait for the sound
// server stays.
EXPORT void audio_monitor_reset(monitor_playback &playback);

// The speaker layout of a device's channel mask, by the channel count when the mask is not a known one.
EXPORT speaker_layout speaker_layout_from_mask(uint32_t mask, uint32_t channels);

} // namespace libvuk::audio
