// Volume meters: per channel RMS magnitude, peak and input peak of each block, in dB, scaled by
// the source's volume unless something other than the user's mute silenced the block.
#include "vuk-audio-callbacks-internal.hpp"
#include "vuk-audio-control-source-internal.hpp"
#include "vuk-source.h"
#include "vuk-video.h"
#include "vuk-volmeter-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

using libvuk::audio_controls::callback_list;

// Receives each audio block of the attached source through on_audio_block, measures it in
// data_received and passes the dB values to the callbacks. The mutex guards the link, volume,
// meter type and measurements, which the audio, signal and API paths share; callbacks is called
// and changed without that mutex. A meter has to be detached before it is freed, which
// vuk_volmeter_destroy sees to.
struct vuk_volmeter {
	pthread_mutex_t mutex;
	vuk_fader_type type;
	// Source volume in dB; the zero a new meter starts with means a gain of 1.
	float cur_db;
	audio_control_link source;
	callback_list<vuk_volmeter_updated_t> callbacks;
	vuk_peak_meter_type peak_meter_type;
	// The last four samples of each channel's previous block, so true peak windows can span the
	// border between blocks; zero until the first block.
	float prev_samples[MAX_AUDIO_CHANNELS][4];
	float magnitude[MAX_AUDIO_CHANNELS];
	float peak[MAX_AUDIO_CHANNELS];
};

namespace {

// Four running sums side by side, so the pass is not held up by one long chain of additions.
float magnitude_of(const float *samples, size_t frames)
{
	// Avoids dividing zero by zero, which would give NaN.
	if (!frames)
		return 0.0f;
	__m128 sums = _mm_setzero_ps();
	size_t i = 0;
	for (; i + 4 <= frames; i += 4) {
		const __m128 group = _mm_loadu_ps(samples + i);
		sums = _mm_add_ps(sums, _mm_mul_ps(group, group));
	}
	float lanes[4];
	_mm_storeu_ps(lanes, sums);
	// Four samples of 0.5 leave 0.25 in each lane: sum 1, mean 0.25, RMS 0.5. The loop below adds
	// the one to three samples that fill no group.
	float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
	for (; i < frames; i++)
		sum += samples[i] * samples[i];
	return sqrtf(sum / float(frames));
}

} // namespace

namespace libvuk::volmeter {

void data_received(vuk_volmeter_t *volmeter, const audio_data *data, bool muted, bool source_muted)
{
	// Results go to local arrays so that the callbacks run after the mutex is released and may
	// call meter functions that take it.
	float magnitude_db[MAX_AUDIO_CHANNELS], peak_db[MAX_AUDIO_CHANNELS], input_peak_db[MAX_AUDIO_CHANNELS];
	{
		mutex_lock lock(&volmeter->mutex);
		int channels = 0;
		for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
			// Empty planes are passed over and channel numbers stay contiguous: with planes 0 and
			// 2 filled, plane 2 is measured as channel 1.
			if (!data->data[plane])
				continue;
			const auto *samples = reinterpret_cast<const float *>(data->data[plane]);
			volmeter->peak[channels] = process_peak(samples, data->frames, volmeter->prev_samples[channels],
								volmeter->peak_meter_type);
			volmeter->magnitude[channels] = magnitude_of(samples, data->frames);
			channels++;
		}
		// Without this, channels the block lacks would go on showing the peak of an earlier block.
		for (int c = channels; c < MAX_AUDIO_CHANNELS; c++)
			volmeter->peak[c] = 0.0f;

		// A block silenced by push-to-mute or push-to-talk shows nothing; the user's own mute still
		// shows the level, so the input can be judged.
		const float mul = muted && !source_muted ? 0.0f : vuk_db_to_mul(volmeter->cur_db);
		for (int c = 0; c < MAX_AUDIO_CHANNELS; c++) {
			magnitude_db[c] = vuk_mul_to_db(volmeter->magnitude[c] * mul);
			peak_db[c] = vuk_mul_to_db(volmeter->peak[c] * mul);
			// The input peak leaves out mul, so it shows the level before volume and mute.
			input_peak_db[c] = vuk_mul_to_db(volmeter->peak[c]);
		}
	}
	volmeter->callbacks.call(static_cast<const float *>(magnitude_db), static_cast<const float *>(peak_db),
				 static_cast<const float *>(input_peak_db));
}

} // namespace libvuk::volmeter

namespace {

void volmeter_on_source_volume(void *param, calldata *data)
{
	vuk_volmeter *volmeter = static_cast<vuk_volmeter *>(param);
	mutex_lock lock(&volmeter->mutex);
	volmeter->cur_db = vuk_mul_to_db(static_cast<float>(calldata_float(data, "volume")));
}

void volmeter_on_source_destroyed(void *param, calldata *)
{
	vuk_volmeter_detach_source(static_cast<vuk_volmeter *>(param));
}

// The source hands its own pointer, alive for the call, so the user's mute is read from it.
void on_audio_block(void *param, vuk_source *source, const audio_data *data, bool muted)
{
	libvuk::volmeter::data_received(static_cast<vuk_volmeter *>(param), data, muted, vuk_source_muted(source));
}

audio_control_handlers handlers_of(vuk_volmeter *volmeter)
{
	return {volmeter_on_source_volume, volmeter_on_source_destroyed, volmeter};
}

void remove_capture(vuk_source *source, void *param)
{
	vuk_source_remove_audio_capture_callback(source, on_audio_block, param);
}

} // namespace

extern "C" {

vuk_volmeter_t *vuk_volmeter_create(vuk_fader_type type)
{
	// Zeroed memory with no constructor run, so callbacks needs init() here and free() in
	// vuk_volmeter_destroy.
	auto *volmeter = static_cast<vuk_volmeter *>(bzalloc(sizeof(vuk_volmeter)));
	if (pthread_mutex_init(&volmeter->mutex, nullptr) != 0) {
		bfree(volmeter);
		return nullptr;
	}
	if (!volmeter->callbacks.init()) {
		pthread_mutex_destroy(&volmeter->mutex);
		bfree(volmeter);
		return nullptr;
	}
	volmeter->type = type;
	return volmeter;
}

void vuk_volmeter_destroy(vuk_volmeter_t *volmeter)
{
	if (!volmeter)
		return;
	vuk_volmeter_detach_source(volmeter);
	volmeter->callbacks.free();
	pthread_mutex_destroy(&volmeter->mutex);
	bfree(volmeter);
}

void vuk_volmeter_set_peak_meter_type(vuk_volmeter_t *volmeter, vuk_peak_meter_type peak_meter_type)
{
	if (!volmeter)
		return;
	mutex_lock lock(&volmeter->mutex);
	volmeter->peak_meter_type = peak_meter_type;
}

bool vuk_volmeter_attach_source(vuk_volmeter_t *volmeter, vuk_source *source)
{
	if (!volmeter || !source)
		return false;
	vuk_volmeter_detach_source(volmeter);
	audio_control_link link = audio_control_connect(source, handlers_of(volmeter));
	vuk_source_add_audio_capture_callback(source, on_audio_block, volmeter);
	const float volume = vuk_source_get_volume(source);
	// Taken only after the calls into the source, so the meter's mutex is not held while they run.
	mutex_lock lock(&volmeter->mutex);
	volmeter->source = link;
	volmeter->cur_db = vuk_mul_to_db(volume);
	return true;
}

void vuk_volmeter_detach_source(vuk_volmeter_t *volmeter)
{
	if (!volmeter)
		return;
	// The link is moved out under the mutex, so a second detach finds it empty, and disconnected
	// without the mutex, as the volume handler being removed takes it too.
	audio_control_link link;
	{
		mutex_lock lock(&volmeter->mutex);
		link = volmeter->source;
		volmeter->source = {};
	}
	// A source being destroyed has dropped its capture callbacks already.
	audio_control_disconnect(link, handlers_of(volmeter), remove_capture);
}

// Gives the smaller of the source's and the output's channel counts: a six channel source on
// stereo output gives 2, and a meter with no live source gives 0.
int vuk_volmeter_get_nr_channels(vuk_volmeter_t *volmeter)
{
	if (!volmeter)
		return 0;
	vuk_weak_source *weak;
	{
		// The extra reference keeps the weak source usable after unlocking, even if another thread
		// detaches the meter meanwhile.
		mutex_lock lock(&volmeter->mutex);
		weak = volmeter->source.weak;
		if (weak)
			vuk_weak_source_addref(weak);
	}
	int source_channels = 0;
	if (vuk_source *source = weak ? vuk_weak_source_get_source(weak) : nullptr) {
		source_channels = static_cast<int>(get_audio_channels(vuk_source_get_speaker_layout(source)));
		vuk_source_release(source);
	}
	vuk_weak_source_release(weak);
	audio_t *audio = vuk_get_audio();
	const int output_channels = audio ? static_cast<int>(audio_output_get_channels(audio)) : 2;
	return std::min(source_channels, output_channels);
}

void vuk_volmeter_add_callback(vuk_volmeter_t *volmeter, vuk_volmeter_updated_t callback, void *param)
{
	if (!volmeter) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", "vuk_volmeter_add_callback", "volmeter");
		return;
	}
	volmeter->callbacks.add(callback, param);
}

void vuk_volmeter_remove_callback(vuk_volmeter_t *volmeter, vuk_volmeter_updated_t callback, void *param)
{
	if (!volmeter) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", "vuk_volmeter_remove_callback", "volmeter");
		return;
	}
	volmeter->callbacks.remove(callback, param);
}

} // extern "C"
