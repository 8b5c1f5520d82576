// What the module's audio filters share: the core's audio format, decibel conversions, and the
// type record of an audio filter.
#pragma once

#include "libvuk/vuk.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

struct audio_format_info {
	size_t channels = 2;
	uint32_t sample_rate = 48000;
};

// The core's mix format: the planes and rate the filters are handed.
audio_format_info core_audio_format();

inline float db_to_gain(float db)
{
	return std::pow(10.0f, db / 20.0f);
}

// Silence reads as -200 dB rather than minus infinity, so curves need no special case.
inline float gain_to_db(float gain)
{
	return gain > 1e-10f ? 20.0f * std::log10(gain) : -200.0f;
}

// A smoothing coefficient for one sample that reaches 63 % of a step in the given time.
float time_coefficient(float milliseconds, uint32_t sample_rate);

// An audio filter's type record with its name text.
vuk_source_info audio_filter_info(const char *id, const char *(*get_name)(void *));

// Adds a float slider with a unit to a filter's properties.
vuk_property *add_unit_slider(vuk_properties *props, const char *name, const char *text_key, double min, double max,
			      double step, const char *unit);
