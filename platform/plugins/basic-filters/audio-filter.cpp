// The core's audio format, time constants, type record and unit sliders the audio filters share.
#include "audio-filter.hpp"
#include "support/module-locale.hpp"

// Supplies the audio filters with the mix format, per-sample smoothing, a pre-filled type record
// and sliders with a unit. If the core reports no audio settings, the format keeps its defaults of
// 2 channels at 48000 Hz.
audio_format_info core_audio_format()
{
	audio_format_info format;
	vuk_audio_info oai = {};
	if (vuk_get_audio_info(&oai)) {
		format.channels = get_audio_channels(oai.speakers);
		format.sample_rate = oai.samples_per_sec;
	}
	return format;
}

float time_coefficient(float milliseconds, uint32_t sample_rate)
{
	if (milliseconds <= 0.0f || !sample_rate)
		return 0.0f;
	// For 10 ms at 48000 Hz this is exp(-1/480), about 0.9979; multiplied over 480 samples it
	// leaves 1/e, the remaining 37 %.
	return std::exp(-1000.0f / (milliseconds * float(sample_rate)));
}

vuk_source_info audio_filter_info(const char *id, const char *(*get_name)(void *))
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = get_name;
	return info;
}

vuk_property *add_unit_slider(vuk_properties *props, const char *name, const char *text_key, double min, double max,
			      double step, const char *unit)
{
	vuk_property *p = vuk_properties_add_float_slider(props, name, plugin_text(text_key), min, max, step);
	vuk_property_float_set_suffix(p, unit);
	return p;
}
