// "noise_suppress_filter": takes steady background noise (fans, hiss, hum) out of a microphone,
// down to the suppression level, while speech passes.
#include "basic-filters.hpp"
#include "audio-filter.hpp"
#include "spectral-denoiser.hpp"
#include "support/module-locale.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Runs each audio channel through a denoiser of its own, in place. The denoisers are made once
// from the core audio format, and later updates only change their floor, so the noise they have
// learned survives a settings change. The mutex keeps a floor change from landing in the middle of
// a block.
struct noise_suppress_filter {
	std::mutex mutex;
	std::vector<spectral_denoiser> channels;
};

void suppress_update(void *data, vuk_data *settings)
{
	noise_suppress_filter *filter = static_cast<noise_suppress_filter *>(data);
	// The floor is the least gain the denoiser gives a frequency bin. At 0 dB it is 1, so nothing
	// is taken out; lower levels allow deeper cuts.
	const float floor = db_to_gain(float(vuk_data_get_int(settings, "suppress_level")));
	std::lock_guard lock(filter->mutex);
	for (spectral_denoiser &channel : filter->channels)
		channel.set_floor(floor);
}

void *suppress_create(vuk_data *settings, vuk_source *)
{
	noise_suppress_filter *filter = new noise_suppress_filter;
	const audio_format_info format = core_audio_format();
	// Each channel gets a copy of one fresh denoiser, since a denoiser keeps its own buffers and
	// noise estimate. This has to precede the update, which sets the floor only on the denoisers
	// already in the vector.
	filter->channels.assign(std::min<size_t>(format.channels, MAX_AV_PLANES),
				spectral_denoiser(format.sample_rate));
	suppress_update(filter, settings);
	return filter;
}

vuk_audio_planes *suppress_filter_audio(void *data, vuk_audio_planes *audio)
{
	noise_suppress_filter *filter = static_cast<noise_suppress_filter *>(data);
	std::lock_guard lock(filter->mutex);
	// A missing plane is skipped, and its denoiser keeps its state.
	for (size_t c = 0; c < filter->channels.size(); c++)
		if (audio->data[c])
			filter->channels[c].process(reinterpret_cast<float *>(audio->data[c]), audio->frames);
	return audio;
}

vuk_properties *suppress_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *level =
		vuk_properties_add_int_slider(props, "suppress_level", plugin_text("Suppress.Level"), -60, 0, 1);
	vuk_property_int_set_suffix(level, " dB");
	return props;
}

} // namespace

void register_noise_suppress_filter()
{
	vuk_source_info info =
		audio_filter_info("noise_suppress_filter", [](void *) { return plugin_text("NoiseSuppressFilter"); });
	info.create = suppress_create;
	info.destroy = [](void *data) { delete static_cast<noise_suppress_filter *>(data); };
	info.update = suppress_update;
	info.get_defaults = [](vuk_data *settings) { vuk_data_set_default_int(settings, "suppress_level", -30); };
	info.get_properties = suppress_properties;
	info.filter_audio = suppress_filter_audio;
	vuk_register_source(&info);
}
