// "tone_source": a thread of its own pushes 10 ms blocks of a sine at the set frequency and level
// (dBFS of its peak), rate, sample format (float planar or 16-bit) and speakers.
#include "basic-sources.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Generates a continuous sine in blocks and sends them from a worker thread at the pace of real
// time. Updates store new settings and a changed flag under the mutex and wake the thread, which
// copies them and restarts both its clock and its frame count. That count drives the sine's phase
// as well as the timestamps, so sound and time stay in step. Destruction sets the stop flag
// through the same mutex and joins the thread before freeing the context.
struct tone_settings {
	double frequency = 1000.0;
	double level_db = -6.0;
	uint32_t rate = 48000;
	audio_format format = AUDIO_FORMAT_FLOAT_PLANAR;
	speaker_layout speakers = SPEAKERS_STEREO;
};

struct tone_source {
	vuk_source *source;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	bool changed = true;
	tone_settings settings;
	std::thread thread;
};

tone_settings read_settings(vuk_data *data)
{
	tone_settings settings;
	settings.frequency = vuk_data_get_double(data, "frequency");
	settings.level_db = vuk_data_get_double(data, "level");
	settings.rate = static_cast<uint32_t>(vuk_data_get_int(data, "rate"));
	// Any value but 16-bit becomes float planar, so the block filler has just two layouts to
	// handle.
	settings.format =
		vuk_data_get_int(data, "format") == AUDIO_FORMAT_16BIT ? AUDIO_FORMAT_16BIT : AUDIO_FORMAT_FLOAT_PLANAR;
	settings.speakers = static_cast<speaker_layout>(vuk_data_get_int(data, "speakers"));
	// A layout without channels would give empty blocks, so stereo takes its place.
	if (!get_audio_channels(settings.speakers))
		settings.speakers = SPEAKERS_STEREO;
	// The rate is a divisor in the phase and the timestamps, and a hundredth of it is the block
	// length. The lower limit of 8000 keeps blocks at 80 frames or more.
	if (settings.rate < 8000 || settings.rate > 192000)
		settings.rate = 48000;
	return settings;
}

// One block of every channel, continuing the sine's phase from the frames already sent.
struct tone_block {
	// One of the two buffers is filled per block, by format. The input's data pointers lead into
	// it, so they hold until the next block is filled.
	std::vector<float> planar;
	std::vector<int16_t> interleaved;
	vuk_source_audio_input input = {};
};

void fill_block(tone_block &block, const tone_settings &settings, uint64_t first_frame, uint32_t frames)
{
	const uint32_t channels = get_audio_channels(settings.speakers);
	// Decibels of amplitude, hence the 20: -6 dB gives about 0.501 and 0 dB gives 1.
	const double amplitude = std::pow(10.0, settings.level_db / 20.0);
	// The phase advance per frame in radians. 1000 Hz at 48000 Hz is about 0.131, or 48 frames per
	// cycle.
	const double step = 2.0 * std::numbers::pi * settings.frequency / settings.rate;
	block.input = {};
	block.input.frames = frames;
	block.input.speakers = settings.speakers;
	block.input.format = settings.format;
	block.input.samples_per_sec = settings.rate;
	if (settings.format == AUDIO_FORMAT_16BIT)
		block.interleaved.resize(static_cast<size_t>(frames) * channels);
	else
		block.planar.resize(static_cast<size_t>(frames) * channels);
	for (uint32_t i = 0; i < frames; i++) {
		// The phase comes from the absolute frame number and not from the block's start, so one
		// block joins the next without a jump.
		const double value = amplitude * std::sin(step * static_cast<double>(first_frame + i));
		for (uint32_t channel = 0; channel < channels; channel++) {
			if (settings.format == AUDIO_FORMAT_16BIT)
				block.interleaved[static_cast<size_t>(i) * channels + channel] =
					static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
			else
				block.planar[static_cast<size_t>(channel) * frames + i] = static_cast<float>(value);
		}
	}
	if (settings.format == AUDIO_FORMAT_16BIT) {
		block.input.data[0] = reinterpret_cast<const uint8_t *>(block.interleaved.data());
	} else {
		// Planar channels lie one after another in a single buffer: with 480 frames, the second
		// channel starts at sample 480.
		for (uint32_t channel = 0; channel < channels; channel++)
			block.input.data[channel] = reinterpret_cast<const uint8_t *>(
				block.planar.data() + static_cast<size_t>(channel) * frames);
	}
}

void tone_thread(tone_source *context)
{
	os_set_thread_name("tone source");
	tone_settings settings;
	tone_block block;
	uint64_t start = 0;
	uint64_t frames_sent = 0;
	for (;;) {
		{
			std::lock_guard lock(context->mutex);
			if (context->stopping)
				return;
			// True on the first turn too, so the zero start and the default settings above are
			// replaced before a block is made.
			if (context->changed) {
				settings = context->settings;
				context->changed = false;
				start = os_gettime_ns();
				frames_sent = 0;
			}
		}
		// Ten milliseconds: 480 frames at 48 kHz and 441 at 44.1 kHz.
		const uint32_t frames = settings.rate / 100;
		fill_block(block, settings, frames_sent, frames);
		// Taken from the total of frames sent, so rounding does not add up. At 48 kHz the second
		// block is dated 480 frames, or 10,000,000 ns, after the start.
		block.input.timestamp = start + frames_sent * 1000000000ULL / settings.rate;
		vuk_source_output_audio(context->source, &block.input);
		frames_sent += frames;

		const uint64_t next = start + frames_sent * 1000000000ULL / settings.rate;
		std::unique_lock lock(context->mutex);
		const uint64_t now = os_gettime_ns();
		// A late thread sends the next block without waiting. Otherwise it sleeps until the block
		// is due, unless a change or stop ends the wait early.
		if (next > now)
			context->wake.wait_for(lock, std::chrono::nanoseconds(next - now),
					       [context] { return context->stopping || context->changed; });
	}
}

void tone_update(void *data, vuk_data *settings)
{
	tone_source *context = static_cast<tone_source *>(data);
	std::lock_guard lock(context->mutex);
	context->settings = read_settings(settings);
	// The thread sees this at its next turn and begins the sine again from phase zero, even if the
	// settings are the same as before.
	context->changed = true;
	context->wake.notify_all();
}

void *tone_create(vuk_data *settings, vuk_source *source)
{
	tone_source *context = new tone_source;
	context->source = source;
	context->settings = read_settings(settings);
	// The thread reads the context right away, so the source and settings have to be in place
	// first.
	context->thread = std::thread(tone_thread, context);
	return context;
}

void tone_destroy(void *data)
{
	tone_source *context = static_cast<tone_source *>(data);
	{
		// The lock ends with this scope, since the thread must take it to see the flag before the
		// join can return.
		std::lock_guard lock(context->mutex);
		context->stopping = true;
		context->wake.notify_all();
	}
	context->thread.join();
	delete context;
}

void tone_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "frequency", 1000.0);
	vuk_data_set_default_double(settings, "level", -6.0);
	vuk_data_set_default_int(settings, "rate", 48000);
	vuk_data_set_default_int(settings, "format", AUDIO_FORMAT_FLOAT_PLANAR);
	vuk_data_set_default_int(settings, "speakers", SPEAKERS_STEREO);
}

vuk_properties *tone_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_float(props, "frequency", plugin_text("Tone.Frequency"), 10.0, 20000.0, 1.0);
	vuk_properties_add_float(props, "level", plugin_text("Tone.Level"), -96.0, 0.0, 0.1);
	vuk_property *rate = vuk_properties_add_list(props, "rate", plugin_text("Tone.Rate"), VUK_LIST_TYPE_LIST,
						     VUK_LIST_FORMAT_INT);
	// The list offers two rates, but reading the settings accepts any from 8000 to 192000.
	vuk_property_list_add_int(rate, "44.1 kHz", 44100);
	vuk_property_list_add_int(rate, "48 kHz", 48000);
	vuk_property *format = vuk_properties_add_list(props, "format", plugin_text("Tone.Format"), VUK_LIST_TYPE_LIST,
						       VUK_LIST_FORMAT_INT);
	vuk_property_list_add_int(format, plugin_text("Tone.Format.FloatPlanar"), AUDIO_FORMAT_FLOAT_PLANAR);
	vuk_property_list_add_int(format, plugin_text("Tone.Format.S16"), AUDIO_FORMAT_16BIT);
	vuk_property *speakers = vuk_properties_add_list(props, "speakers", plugin_text("Tone.Speakers"),
							 VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	vuk_property_list_add_int(speakers, plugin_text("Tone.Speakers.Mono"), SPEAKERS_MONO);
	vuk_property_list_add_int(speakers, plugin_text("Tone.Speakers.Stereo"), SPEAKERS_STEREO);
	return props;
}

} // namespace

void register_tone_source()
{
	vuk_source_info info = {};
	info.id = "tone_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	// Audio alone: the thread pushes its blocks, so no video or size callbacks are set.
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return plugin_text("Tone"); };
	info.create = tone_create;
	info.destroy = tone_destroy;
	info.update = tone_update;
	info.get_defaults = tone_defaults;
	info.get_properties = tone_properties;
	vuk_register_source(&info);
}
