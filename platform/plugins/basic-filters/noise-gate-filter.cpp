// "noise_gate_filter": silences the sound while its level stays under the close threshold and
// opens again above the open threshold; the gap between the two keeps it from chattering, and the
// hold time keeps it open through short pauses.
#include "basic-filters.hpp"
#include "audio-filter.hpp"
#include "support/module-locale.hpp"

#include <algorithm>
#include <mutex>

namespace {

// Follows the loudest channel's level sample by sample and fades one gain, shared by all channels,
// towards 1 while the gate is open and towards 0 while it is closed. gate_update turns the decibel
// and millisecond settings into levels, steps and sample counts, and gate_filter_audio applies
// them in place. Both hold the mutex, so a block is processed with one set of settings. An update
// leaves the running state alone, so a fade goes on from where it was.
struct noise_gate_filter {
	std::mutex mutex;
	audio_format_info format = core_audio_format();
	float open_level = 0, close_level = 0;
	float attack_step = 1, release_step = 1; // gain change per sample
	uint64_t hold_samples = 0;
	// The gate's state, audio thread only.
	float envelope = 0, gain = 0;
	bool open = false;
	uint64_t held = 0;
	float envelope_coefficient = 0;
};

float step_for(float milliseconds, uint32_t sample_rate)
{
	// A full fade covers the whole range from 0 to 1: 25 ms at 48000 Hz is 1200 samples, so the
	// step is 1/1200. A time of 0 gives a step of 1, which switches within one sample and avoids
	// dividing by zero.
	return milliseconds > 0.0f ? 1000.0f / (milliseconds * float(sample_rate)) : 1.0f;
}

void gate_update(void *data, vuk_data *settings)
{
	noise_gate_filter *gate = static_cast<noise_gate_filter *>(data);
	std::lock_guard lock(gate->mutex);
	const uint32_t rate = gate->format.sample_rate;
	gate->open_level = db_to_gain(float(vuk_data_get_double(settings, "open_threshold")));
	gate->close_level = db_to_gain(float(vuk_data_get_double(settings, "close_threshold")));
	gate->attack_step = step_for(float(vuk_data_get_int(settings, "attack_time")), rate);
	gate->release_step = step_for(float(vuk_data_get_int(settings, "release_time")), rate);
	// Multiplied before the division, so no fraction is lost early: 200 ms at 44100 Hz gives 8820
	// samples.
	gate->hold_samples = uint64_t(vuk_data_get_int(settings, "hold_time")) * rate / 1000;
	// The level follows the peaks with a 10 ms decay, so one zero crossing does not close it.
	gate->envelope_coefficient = time_coefficient(10.0f, rate);
}

void *gate_create(vuk_data *settings, vuk_source *)
{
	noise_gate_filter *gate = new noise_gate_filter;
	gate_update(gate, settings);
	return gate;
}

vuk_audio_planes *gate_filter_audio(void *data, vuk_audio_planes *audio)
{
	noise_gate_filter *gate = static_cast<noise_gate_filter *>(data);
	std::lock_guard lock(gate->mutex);
	const size_t channels = std::min<size_t>(gate->format.channels, MAX_AV_PLANES);
	float *planes[MAX_AV_PLANES] = {};
	for (size_t c = 0; c < channels; c++)
		planes[c] = reinterpret_cast<float *>(audio->data[c]);
	for (uint32_t i = 0; i < audio->frames; i++) {
		float peak = 0.0f;
		for (size_t c = 0; c < channels; c++)
			if (planes[c])
				peak = std::max(peak, std::fabs(planes[c][i]));
		// A louder peak raises the level at once; otherwise it decays from its last value.
		gate->envelope = std::max(peak, gate->envelope * gate->envelope_coefficient);
		if (gate->envelope >= gate->open_level) {
			gate->open = true;
			// The open test comes first, and only reaching the open level restarts the hold count.
			gate->held = 0;
		} else if (gate->open && gate->envelope < gate->close_level && ++gate->held > gate->hold_samples) {
			// Samples count only while the gate is open and the level is under the close
			// threshold; between the thresholds nothing changes. With a hold of 0 the first such
			// sample closes it, as 1 > 0.
			gate->open = false;
		}
		// The gain moves from its present value, so a gate that reopens halfway through a release
		// climbs from there without a jump.
		gate->gain = gate->open ? std::min(gate->gain + gate->attack_step, 1.0f)
					: std::max(gate->gain - gate->release_step, 0.0f);
		for (size_t c = 0; c < channels; c++)
			if (planes[c])
				planes[c][i] *= gate->gain;
	}
	return audio;
}

void gate_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "open_threshold", -26.0);
	vuk_data_set_default_double(settings, "close_threshold", -32.0);
	vuk_data_set_default_int(settings, "attack_time", 25);
	vuk_data_set_default_int(settings, "hold_time", 200);
	vuk_data_set_default_int(settings, "release_time", 150);
}

vuk_properties *gate_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	add_unit_slider(props, "close_threshold", "Gate.CloseThreshold", -96.0, 0.0, 0.1, " dB");
	add_unit_slider(props, "open_threshold", "Gate.OpenThreshold", -96.0, 0.0, 0.1, " dB");
	const struct {
		const char *name, *text_key;
		int max;
	} times[] = {{"attack_time", "Gate.Attack", 10000},
		     {"hold_time", "Gate.Hold", 10000},
		     {"release_time", "Gate.Release", 10000}};
	for (const auto &t : times) {
		vuk_property *p = vuk_properties_add_int(props, t.name, plugin_text(t.text_key), 0, t.max, 1);
		vuk_property_int_set_suffix(p, " ms");
	}
	return props;
}

} // namespace

void register_noise_gate_filter()
{
	vuk_source_info info =
		audio_filter_info("noise_gate_filter", [](void *) { return plugin_text("NoiseGateFilter"); });
	info.create = gate_create;
	info.destroy = [](void *data) { delete static_cast<noise_gate_filter *>(data); };
	info.update = gate_update;
	info.get_defaults = gate_defaults;
	info.get_properties = gate_properties;
	info.filter_audio = gate_filter_audio;
	vuk_register_source(&info);
}
