// The source record: identity, settings, audio controls, hotkeys, monitoring, the audio road, and
// the video and transition parts.
#pragma once

#include "core/vuk-core-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "transitions/vuk-transition-internal.hpp"
#include "media-io/audio-resampler.h"
#include "util/circbuf.h"
#include "vuk-source-steps-internal.hpp"

#include <atomic>
#include <cstdint>
#include <pthread.h>

// A change of volume, mute or a key state, dated in system time.
enum audio_action_type : int32_t {
	AUDIO_ACTION_VOL = 0,
	AUDIO_ACTION_MUTE = 1,
	AUDIO_ACTION_PTT = 2,
	AUDIO_ACTION_PTM = 3,
};

struct audio_timed_action {
	uint64_t timestamp;
	enum audio_action_type type;
	union {
		float vol;
		bool set;
	};
};

struct audio_capture_entry {
	vuk_source_audio_capture_t callback;
	void *param;
};

struct vuk_source {
	vuk_context_data context;
	struct vuk_source_info info;
	uint32_t flags;
	uint32_t default_flags;
	uint32_t last_vuk_ver;
	bool owns_info_id;
	bool enabled;
	bool removed;
	std::atomic<bool> destroying;
	std::atomic<int32_t> show_refs;
	std::atomic<int32_t> activate_refs;
	struct vuk_weak_ref *canvas;
	// Link of the core's audio-source list: sources whose type has audio.
	struct vuk_source *next_audio_source;
	struct vuk_source **prev_next_audio_source;

	// Settings and states of vuk-source-settings.cpp.
	std::atomic<int32_t> defer_update_count;
	// Changes whenever the source's own picture may have changed (vuk-source-picture-serial.cpp).
	std::atomic<uint64_t> picture_serial;
	bool hidden;
	vuk_data *private_settings;

	// Audio controls of vuk-source-audio-controls.cpp: the user-facing values change at once; the
	// applied ones follow when the audio thread reaches a queued action's sample position.
	pthread_mutex_t audio_actions_mutex;
	pthread_mutex_t audio_cb_mutex;
	pthread_mutex_t audio_mutex;
	int mutexes_made;
	float user_volume;
	float volume;
	bool user_muted;
	bool muted;
	std::atomic<bool> audio_active;
	float balance;
	int64_t sync_offset;
	uint32_t audio_mixers;
	DARRAY(struct audio_timed_action) audio_actions;
	DARRAY(struct audio_capture_entry) audio_cb_list;

	// Audio hotkeys and the key states they set.
	vuk_hotkey_pair_id mute_unmute_key;
	vuk_hotkey_id push_to_mute_key;
	vuk_hotkey_id push_to_talk_key;
	bool push_to_mute_enabled;
	bool push_to_mute_pressed;
	bool user_push_to_mute_pressed;
	bool push_to_talk_enabled;
	bool push_to_talk_pressed;
	bool user_push_to_talk_pressed;
	uint64_t push_to_mute_delay;
	uint64_t push_to_mute_stop_time;
	uint64_t push_to_talk_delay;
	uint64_t push_to_talk_stop_time;

	// Monitoring: the monitor exists exactly while the type is not none.
	struct audio_monitor *monitor;
	enum vuk_monitoring_type monitoring_type;

	// Audio of the core mix (vuk-source-audio-buffers.cpp): the block rendered per bus, the input
	// waiting to be mixed under its own lock, and what the mix keeps of the source between blocks.
	float *audio_output_buf[MAX_AUDIO_MIXES][MAX_AUDIO_CHANNELS];
	float *audio_mix_buf[MAX_AUDIO_CHANNELS];
	struct circbuf audio_input_buf[MAX_AUDIO_CHANNELS];
	size_t last_audio_input_buf_size;
	pthread_mutex_t audio_buf_mutex;
	bool audio_buf_mutex_made;
	uint64_t audio_ts;
	bool audio_pending;
	bool pending_stop;
	bool timing_set;
	bool audio_is_duplicated;

	// Filters, rendering, media controls and asynchronous frames (vuk-source-video-*.cpp and
	// the files beside them).
	vuk_source_video_state video;

	// The audio input road (vuk-source-audio-input.cpp, vuk-source-audio-timing.cpp): the format
	// of the last block with its converter, the block after conversion, and how the source's
	// clock meets the system clock.
	struct resampler_format sample_info;
	audio_resampler_t *resampler;
	bool audio_failed;
	uint64_t resample_offset;
	struct vuk_audio_planes converted;
	size_t converted_storage_size;
	int64_t audio_timing_adjust;
	uint64_t next_audio_ts_min;
	uint64_t next_audio_sys_ts_min;
	int64_t last_sync_offset;

	// Sources of kind transition only (vuk-transition*.cpp).
	vuk_transition_state transition;
};
