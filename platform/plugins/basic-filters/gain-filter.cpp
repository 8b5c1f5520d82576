// "gain_filter": raises or lowers the sound by a number of decibels.
#include "basic-filters.hpp"
#include "audio-filter.hpp"
#include "support/module-locale.hpp"

#include <atomic>

namespace {

// Every sample is multiplied by one linear factor, converted from decibels when the settings
// change so that the audio callback only multiplies. The factor is the only state the two share,
// and being atomic it needs no lock.
struct gain_filter {
	std::atomic<float> gain{1.0f};
};

void gain_update(void *data, vuk_data *settings)
{
	static_cast<gain_filter *>(data)->gain = db_to_gain(float(vuk_data_get_double(settings, "db")));
}

void *gain_create(vuk_data *settings, vuk_source *)
{
	gain_filter *filter = new gain_filter;
	// Runs before the filter is handed back, so the first block already has the stored gain
	// instead of 1.
	gain_update(filter, settings);
	return filter;
}

vuk_audio_planes *gain_filter_audio(void *data, vuk_audio_planes *audio)
{
	// Read once, so a change during the block takes effect from the next one.
	const float gain = static_cast<gain_filter *>(data)->gain;
	const size_t channels = core_audio_format().channels;
	for (size_t c = 0; c < channels; c++) {
		float *samples = reinterpret_cast<float *>(audio->data[c]);
		// The pointer test in the loop condition skips a plane that has no data.
		for (uint32_t i = 0; samples && i < audio->frames; i++)
			samples[i] *= gain;
	}
	return audio;
}

vuk_properties *gain_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	add_unit_slider(props, "db", "Gain.Gain", -30.0, 30.0, 0.1, " dB");
	return props;
}

} // namespace

void register_gain_filter()
{
	vuk_source_info info = audio_filter_info("gain_filter", [](void *) { return plugin_text("GainFilter"); });
	info.create = gain_create;
	info.destroy = [](void *data) { delete static_cast<gain_filter *>(data); };
	info.update = gain_update;
	info.get_properties = gain_properties;
	info.filter_audio = gain_filter_audio;
	vuk_register_source(&info);
}
