// "invert_polarity_filter": turns the waveform upside down, for a microphone wired the wrong way
// round against another.
#include "basic-filters.hpp"
#include "audio-filter.hpp"
#include "support/module-locale.hpp"

namespace {

// Each sample's sign is flipped in place, so 0.25 becomes -0.25 and the loudness stays the same.
// There are no settings, hence no update callback or properties; the only state is the channel
// count, taken from the core's format when the filter is created.
struct invert_polarity_filter {
	size_t channels = core_audio_format().channels;
};

vuk_audio_planes *invert_filter_audio(void *data, vuk_audio_planes *audio)
{
	const size_t channels = static_cast<invert_polarity_filter *>(data)->channels;
	// The second bound keeps the index inside the plane array whatever the stored count.
	for (size_t c = 0; c < channels && c < MAX_AV_PLANES; c++) {
		float *samples = reinterpret_cast<float *>(audio->data[c]);
		for (uint32_t i = 0; samples && i < audio->frames; i++)
			samples[i] = -samples[i];
	}
	return audio;
}

} // namespace

void register_invert_polarity_filter()
{
	vuk_source_info info =
		audio_filter_info("invert_polarity_filter", [](void *) { return plugin_text("InvertPolarityFilter"); });
	info.create = [](vuk_data *, vuk_source *) -> void * { return new invert_polarity_filter; };
	info.destroy = [](void *data) { delete static_cast<invert_polarity_filter *>(data); };
	info.filter_audio = invert_filter_audio;
	vuk_register_source(&info);
}
