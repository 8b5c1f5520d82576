// The public audio reset: closes the core audio output, sets the buffering limits, logs the
// settings and opens "Audio" again over the core audio mix; and the audio settings getters.
#include "core/vuk-core-internal.hpp"

namespace {

// Closes the core audio output and opens it again with new settings, using core_audio_render as
// the callback that fills each block. Both public resets lead to reset_audio, which refuses while
// the output is active, closes it, sets the buffering limits and then hands over to
// vuk_init_audio. Work that belongs on the audio thread is queued as tasks, which the mix runs
// after a delivered block. The getters read the open output and fail when there is none.
void mark_audio_thread_task(void *)
{
	vuk_mark_audio_thread();
}

void set_dedup_source_task(void *source)
{
	vuk->audio.state.dedup_source = static_cast<vuk_source *>(source);
}

// The source changes only on the audio thread, which reads it while mixing.
void dedup_changed_handler(void *, calldata *data)
{
	vuk_queue_task(VUK_TASK_AUDIO, set_dedup_source_task, calldata_ptr(data, "source"), false);
}

// Widened to 64 bits because the product can pass 32: 45 ticks at 48000 Hz give 46080000 / 48000 =
// 960 ms.
uint32_t buffering_ms(uint16_t ticks, uint32_t samples_per_sec)
{
	return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 1024000 / samples_per_sec);
}

bool vuk_init_audio(uint32_t samples_per_sec, speaker_layout speakers)
{
	{
		mutex_lock lock(&vuk->audio.tasks_mutex);
		// Put at the front so that the thread is marked before tasks queued earlier get to run on
		// it.
		vuk->audio.tasks.insert(vuk->audio.tasks.begin(), {mark_audio_thread_task, nullptr});
	}
	vuk_audio_state &state = vuk->audio.state;
	state.dedup_source = nullptr;
	// Sets the monitoring device back to the default on each reset.
	vuk_audio_monitoring_start();
	state.samples_per_sec = samples_per_sec;
	state.channels = get_audio_channels(speakers);

	signal_handler_add(vuk->signals, "void deduplication_changed(ptr source)");
	// The signal handler outlives a reset, so it is connected once; a second connection would
	// queue each change twice.
	if (!state.dedup_connected) {
		signal_handler_connect(vuk->signals, "deduplication_changed", dedup_changed_handler, nullptr);
		state.dedup_connected = true;
	}

	audio_output_info info = {};
	info.name = "Audio";
	info.samples_per_sec = samples_per_sec;
	// The mix adds floats to a separate buffer for each channel, which this format provides.
	info.format = AUDIO_FORMAT_FLOAT_PLANAR;
	info.speakers = speakers;
	info.input_callback = core_audio_render;
	info.input_param = nullptr;
	audio_t *output = nullptr;
	const int result = audio_output_open(&output, &info);
	if (result == AUDIO_OUTPUT_SUCCESS) {
		vuk->audio.output = output;
		return true;
	}
	// vuk->audio.output is still null here, as the close before it left it.
	blog(LOG_ERROR, result == AUDIO_OUTPUT_INVALIDPARAM ? "Invalid audio parameters specified"
							    : "Could not open audio output");
	return false;
}

bool reset_audio(const vuk_audio_info *oai, uint32_t max_buffering_ms, bool fixed_buffering)
{
	if (!vuk || audio_output_active(vuk_get_audio()))
		return false;
	// The settings line divides by the rate: refuse before anything is closed.
	if (oai && !oai->samples_per_sec) {
		blog(LOG_ERROR, "Invalid audio parameters specified");
		return false;
	}
	vuk_close_audio();
	// Null settings mean close only, and that counts as success.
	if (!oai)
		return true;

	vuk_audio_state &state = vuk->audio.state;
	const uint32_t rate = oai->samples_per_sec;
	// Rounds up to whole blocks of 1024 frames: 1000 ms at 48000 Hz is 48000 frames, giving 47
	// blocks. A limit of 0 selects 45 blocks.
	state.max_buffering_ticks =
		max_buffering_ms ? static_cast<uint16_t>((max_buffering_ms * rate / 1000 + 1023) / 1024) : 45;
	state.fixed_buffering = fixed_buffering;

	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO,
	     "audio settings reset:\n"
	     "\tsamples per sec: %d\n"
	     "\tspeakers:        %d\n"
	     "\tmax buffering:   %d milliseconds\n"
	     "\tbuffering type:  %s",
	     static_cast<int>(rate), static_cast<int>(oai->speakers),
	     static_cast<int>(buffering_ms(state.max_buffering_ticks, rate)),
	     fixed_buffering ? "fixed" : "dynamically increasing");
	return vuk_init_audio(rate, oai->speakers);
}

} // namespace

bool vuk_reset_audio2(const vuk_audio_info2 *oai)
{
	if (!oai)
		return reset_audio(nullptr, 0, false);
	const vuk_audio_info info = {oai->samples_per_sec, oai->speakers};
	return reset_audio(&info, oai->max_buffering_ms, oai->fixed_buffering);
}

// Null settings are refused here and leave the output as it is, while vuk_reset_audio2 takes them
// as a request to close.
bool vuk_reset_audio(const vuk_audio_info *oai)
{
	return oai && reset_audio(oai, 0, false);
}

bool vuk_get_audio_info(vuk_audio_info *oai)
{
	const audio_output_info *info = vuk && oai ? audio_output_get_info(vuk_get_audio()) : nullptr;
	if (!info)
		return false;
	oai->samples_per_sec = info->samples_per_sec;
	oai->speakers = info->speakers;
	return true;
}

bool vuk_get_audio_info2(vuk_audio_info2 *oai2)
{
	const audio_output_info *info = vuk && oai2 ? audio_output_get_info(vuk_get_audio()) : nullptr;
	if (!info)
		return false;
	const vuk_audio_state &state = vuk->audio.state;
	oai2->samples_per_sec = info->samples_per_sec;
	oai2->speakers = info->speakers;
	// Worked out from whole blocks, so it can differ from the value set: 1000 ms at 48000 Hz reads
	// back as 1002.
	oai2->max_buffering_ms = buffering_ms(state.max_buffering_ticks, info->samples_per_sec);
	oai2->fixed_buffering = state.fixed_buffering;
	return true;
}
