// The envelope follower and gain stage of the compressor, limiter and expander.
#include "dynamics.hpp"

#include <algorithm>
#include <cmath>

// Settings arrive in milliseconds and decibels and are turned here into per-sample coefficients
// and a linear output gain, so the audio loop need not convert them. The audio side follows the
// peak level, asks the kind's curve for a target gain, glides towards it and scales the samples in
// place. One mutex covers both sides, held for a whole block, so a block runs on one set of
// values. The filter record ties this to the core: it carries the kind as type data, from which
// its callbacks build processors, defaults and sliders.
void dynamics_processor::configure(const dynamics_settings &next)
{
	std::lock_guard lock(mutex);
	settings = next;
	attack_coefficient = time_coefficient(next.attack_ms, format.sample_rate);
	release_coefficient = time_coefficient(next.release_ms, format.sample_rate);
	output_gain = db_to_gain(next.output_gain_db);
}

// The level and the gain in decibels are members, so the envelope carries on from one block to the
// next. The linear gain is rebuilt from them at the start, which brings in a changed output gain
// even when the target stays put.
void dynamics_processor::process(vuk_audio_planes *audio)
{
	std::lock_guard lock(mutex);
	float *planes[MAX_AV_PLANES] = {};
	const size_t channels = std::min<size_t>(format.channels, MAX_AV_PLANES);
	for (size_t c = 0; c < channels; c++)
		planes[c] = reinterpret_cast<float *>(audio->data[c]);
	// The curve is evaluated only when the level has moved by more than a hundredth of a
	// decibel, which keeps the logarithms off most samples of a steady sound.
	float last_level = -1.0f, target_db = 0.0f, gain = db_to_gain(gain_db) * output_gain;
	for (uint32_t i = 0; i < audio->frames; i++) {
		float peak = 0.0f;
		for (size_t c = 0; c < channels; c++)
			if (planes[c])
				peak = std::max(peak, std::fabs(planes[c][i]));
		// A higher peak is taken at once; otherwise the old level decays by one step. With a
		// coefficient of 0.99, a level of 0.5 and a peak of 0.2 give 0.495.
		level = std::max(peak, level * release_coefficient);
		// A hundredth of a decibel is a factor of about 1.00115. The comparison is with the level
		// last evaluated, not the previous sample, so slow drifts add up until they count.
		// Starting from -1 makes the first sample of a block evaluate the curve.
		if (std::fabs(level - last_level) > level * 0.00115f) {
			last_level = level;
			target_db = kind.curve(settings, gain_to_db(level));
		}
		if (target_db != gain_db) {
			// A compressor going from 0 to -6 dB and an expander going from -20 to 0 dB both
			// answer a rising level, so both take the attack time; the opposite moves take the
			// release time.
			const bool reacts_to_rise = (target_db < gain_db) == kind.rise_lowers_gain;
			const float coefficient = reacts_to_rise ? attack_coefficient : release_coefficient;
			// The coefficient is the share of the remaining distance that is kept. From 0 dB
			// towards -9 dB with 0.9, the gain goes to -0.9, then -1.71; a coefficient of 0 would
			// land on the target at once.
			gain_db = target_db + coefficient * (gain_db - target_db);
			gain = db_to_gain(gain_db) * output_gain;
		}
		for (size_t c = 0; c < channels; c++)
			if (planes[c])
				planes[c][i] *= gain;
	}
}

dynamics_settings read_dynamics_settings(vuk_data *settings)
{
	dynamics_settings out;
	out.threshold_db = float(vuk_data_get_double(settings, "threshold"));
	// The limiter has no ratio; no curve divides by less than one.
	out.ratio = std::max(float(vuk_data_get_double(settings, "ratio")), 1.0f);
	out.attack_ms = float(vuk_data_get_double(settings, "attack_time"));
	out.release_ms = float(vuk_data_get_double(settings, "release_time"));
	out.output_gain_db = float(vuk_data_get_double(settings, "output_gain"));
	return out;
}

vuk_source_info dynamics_filter_info(const char *id, const char *(*get_name)(void *), const dynamics_kind &kind)
{
	vuk_source_info info = audio_filter_info(id, get_name);
	// The callbacks are plain function pointers and can't capture the kind, so they find it
	// through the type data. The cast only drops const to fit the field; they read it back as
	// const.
	info.type_data = const_cast<dynamics_kind *>(&kind);
	info.create = [](vuk_data *settings, vuk_source *source) -> void * {
		const dynamics_kind *kind = static_cast<const dynamics_kind *>(vuk_source_get_type_data(source));
		dynamics_processor *processor = new dynamics_processor(*kind);
		processor->configure(read_dynamics_settings(settings));
		return processor;
	};
	info.destroy = [](void *data) { delete static_cast<dynamics_processor *>(data); };
	info.update = [](void *data, vuk_data *settings) {
		static_cast<dynamics_processor *>(data)->configure(read_dynamics_settings(settings));
	};
	info.get_defaults2 = [](void *type_data, vuk_data *settings) {
		const dynamics_kind *kind = static_cast<const dynamics_kind *>(type_data);
		const dynamics_settings &d = kind->defaults;
		vuk_data_set_default_double(settings, "threshold", d.threshold_db);
		vuk_data_set_default_double(settings, "release_time", d.release_ms);
		// These conditions match those of the properties below, so a setting without a slider gets
		// no default either.
		if (kind->max_ratio)
			vuk_data_set_default_double(settings, "ratio", d.ratio);
		if (kind->max_attack_ms)
			vuk_data_set_default_double(settings, "attack_time", d.attack_ms);
		if (kind->has_output_gain)
			vuk_data_set_default_double(settings, "output_gain", d.output_gain_db);
	};
	info.get_properties2 = [](void *, void *type_data) {
		const dynamics_kind *kind = static_cast<const dynamics_kind *>(type_data);
		vuk_properties *props = vuk_properties_create();
		if (kind->max_ratio)
			add_unit_slider(props, "ratio", "Dynamics.Ratio", 1.0, kind->max_ratio, 0.1, ":1");
		add_unit_slider(props, "threshold", "Dynamics.Threshold", -60.0, 0.0, 0.1, " dB");
		if (kind->max_attack_ms)
			add_unit_slider(props, "attack_time", "Dynamics.Attack", 1.0, kind->max_attack_ms, 1.0, " ms");
		add_unit_slider(props, "release_time", "Dynamics.Release", 1.0, 1000.0, 1.0, " ms");
		if (kind->has_output_gain)
			add_unit_slider(props, "output_gain", "Dynamics.OutputGain", -32.0, 32.0, 0.1, " dB");
		return props;
	};
	info.filter_audio = [](void *data, vuk_audio_planes *audio) {
		static_cast<dynamics_processor *>(data)->process(audio);
		return audio;
	};
	return info;
}
