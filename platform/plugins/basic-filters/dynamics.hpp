// The level-driven gain the compressor, limiter and expander share: the peak of all channels,
// caught at once and let go over the release time; a gain curve over that level in decibels; the
// gain moving towards the curve's value over the attack time when it reacts to a rise, over the
// release time when it reacts to a fall; and an output gain. A steady sound so gets the curve's
// gain exactly, and the same gain applies to every channel, so the stereo image stays.
#pragma once

#include "audio-filter.hpp"

#include <mutex>

struct dynamics_settings {
	float threshold_db = 0;
	float ratio = 1;
	float attack_ms = 0;
	float release_ms = 0;
	float output_gain_db = 0;
};

// The gain change in decibels (0 or less) for a level.
using gain_curve = float (*)(const dynamics_settings &settings, float level_db);

// A curve and the direction its gain takes when the level rises (down for a compressor or limiter,
// up for an expander); the defaults of a first add and the sliders' ranges, where a range of 0
// leaves the setting out of the properties (a limiter has no ratio, attack or output gain).
struct dynamics_kind {
	gain_curve curve;
	bool rise_lowers_gain;
	dynamics_settings defaults;
	float max_ratio;
	float max_attack_ms;
	bool has_output_gain;
};

class dynamics_processor {
      public:
	explicit dynamics_processor(const dynamics_kind &kind) : kind(kind) {}
	void configure(const dynamics_settings &settings);
	// Audio thread: the planes of the core's format, in place.
	void process(vuk_audio_planes *audio);

      private:
	const dynamics_kind &kind;
	std::mutex mutex;
	dynamics_settings settings;
	float attack_coefficient = 0, release_coefficient = 0, output_gain = 1;
	audio_format_info format = core_audio_format();
	float level = 0;
	float gain_db = 0;
};

// Reads the shared settings' keys ("threshold", "ratio", "attack_time", "release_time",
// "output_gain").
dynamics_settings read_dynamics_settings(vuk_data *settings);

// The type record of a filter over the processor: create, destroy, update, defaults, properties and
// the audio callback for the kind, which must outlive the module's types (a constant at namespace
// scope).
vuk_source_info dynamics_filter_info(const char *id, const char *(*get_name)(void *), const dynamics_kind &kind);
