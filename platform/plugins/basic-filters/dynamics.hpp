// The level-driven gain the compressor, limiter and expander share: a peak envelope of all
// channels with attack and release times, a gain curve over the envelope in decibels, and an
// output gain; the same gain applies to every channel, so the stereo image stays.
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

// The gain change in decibels (0 or less) for an envelope level.
using gain_curve = float (*)(const dynamics_settings &settings, float level_db);

class dynamics_processor {
      public:
	explicit dynamics_processor(gain_curve curve) : curve(curve) {}
	void configure(const dynamics_settings &settings);
	// Audio thread: the planes of the core's format, in place.
	void process(vuk_audio_planes *audio);

      private:
	gain_curve curve;
	std::mutex mutex;
	dynamics_settings settings;
	float attack_coefficient = 0, release_coefficient = 0, output_gain = 1;
	audio_format_info format = core_audio_format();
	float envelope = 0;
};

// Reads the shared settings' keys ("threshold", "ratio", "attack_time", "release_time",
// "output_gain").
dynamics_settings read_dynamics_settings(vuk_data *settings);

// The type record of a filter over the processor: create, destroy, update and the audio callback
// for the curve, which must outlive the module's types (a function at namespace scope).
vuk_source_info dynamics_filter_info(const char *id, const char *(*get_name)(void *), const gain_curve &curve);
