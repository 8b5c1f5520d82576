// The audio output pipe: the "audio-io: audio thread", its six buses and their consumers.
#include "profile-name-internal.hpp"
#include "audio-io.h"
#include "audio-io-internal.hpp"
#include "media-time.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/dstr.h"
#include "util/platform.h"
#include "util/profiler.h"
#include "util/threading.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace {

// Produces audio in fixed blocks on a dedicated thread and hands them to connected consumers. For
// each block audio_thread waits until the block's end time, then output_block has the input
// callback fill the buses, clamps those with consumers and delivers them, through a resampler
// where a consumer asked for another format. Connecting, disconnecting and delivery share the
// consumer lists under input_mutex, which is recursive, so a consumer may connect or disconnect
// from inside its callback. audio_output_close joins the thread before it frees anything, so it
// must not be called from a callback on that thread.
std::atomic<libvuk::media::sleep_until_fn> audio_sleep{nullptr};

// One consumer of one bus, identified by callback and param together. The entry owns its
// resampler, which is null when the consumer takes the output's own format.
struct audio_input {
	audio_convert_request conversion;
	audio_resampler_t *resampler;
	audio_output_callback_t callback;
	void *param;
};

struct audio_mix {
	DARRAY(audio_input) inputs;
	float buffer[MAX_AUDIO_CHANNELS][AUDIO_OUTPUT_FRAMES];
	// Filled by clamp_bus with the samples as the input mixed them, for consumers that set
	// allow_clipping.
	float buffer_unclamped[MAX_AUDIO_CHANNELS][AUDIO_OUTPUT_FRAMES];
};

} // namespace

struct audio_output {
	audio_output_info info;
	size_t block_size;
	size_t channels;
	size_t planes;

	pthread_t thread;
	os_event *stop_event;
	bool thread_started;

	audio_input_callback_t input_cb;
	void *input_param;
	pthread_mutex_t input_mutex;
	bool mutex_ready;
	audio_mix mixes[MAX_AUDIO_MIXES];

	media_profile_name profile_name;
};

namespace {

// The "Audio" class of the scheduler: real-time round robin when the system grants it; a refusal
// (no privilege) leaves the thread as it was, silently.
bool raise_audio_priority()
{
	sched_param param = {};
	// The lowest real-time priority is enough to run ahead of ordinary SCHED_OTHER threads.
	param.sched_priority = sched_get_priority_min(SCHED_RR);
	return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

void revert_audio_priority()
{
	sched_param param = {};
	pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

// Saves the raw samples first, then limits the bus to -1 to 1 in place. A sample of 1.7 becomes
// 1.0 here and stays 1.7 in the unclamped copy. NaN needs its own test because it compares false
// with both limits and would slip through; it turns into silence.
void clamp_bus(audio_mix &mix, size_t planes)
{
	for (size_t plane = 0; plane < planes; plane++) {
		float *samples = mix.buffer[plane];
		std::memcpy(mix.buffer_unclamped[plane], samples, sizeof(mix.buffer[plane]));
		for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
			const float sample = samples[i];
			if (std::isnan(sample))
				samples[i] = 0.0f;
			else if (sample > 1.0f)
				samples[i] = 1.0f;
			else if (sample < -1.0f)
				samples[i] = -1.0f;
		}
	}
}

void deliver_bus(audio_output *audio, size_t mix_idx, uint64_t timestamp)
{
	audio_mix &mix = audio->mixes[mix_idx];
	pthread_mutex_lock(&audio->input_mutex);
	// Runs backwards so that a consumer may disconnect itself in its callback. With three
	// consumers, when index 1 removes itself, index 2 moves down to 1, but it has been served
	// already and the loop goes on with index 0. The entry's address is taken anew on each turn,
	// because a connect can move the array.
	for (size_t i = mix.inputs.num; i > 0; i--) {
		audio_input *input = &mix.inputs.array[i - 1];
		float(*planes)[AUDIO_OUTPUT_FRAMES] =
			input->conversion.allow_clipping ? mix.buffer_unclamped : mix.buffer;
		audio_data data = {};
		// Without a resampler the consumer gets the bus memory itself, so anything it writes there
		// is seen by the next consumer that reads the same copy.
		for (size_t p = 0; p < audio->planes; p++)
			data.data[p] = reinterpret_cast<uint8_t *>(planes[p]);
		data.frames = AUDIO_OUTPUT_FRAMES;
		data.timestamp = timestamp;

		if (input->resampler) {
			uint8_t *converted[MAX_AV_PLANES] = {};
			uint64_t offset = 0;
			// A failed conversion costs this consumer the block; the others are still served.
			if (!audio_resampler_resample(input->resampler, converted, &data.frames, &offset, data.data,
						      AUDIO_OUTPUT_FRAMES))
				continue;
			// Replaces the whole pointer array, nulls included, so no bus plane is left behind
			// when the converted format has fewer planes.
			std::memcpy(data.data, converted, sizeof(converted));
			// The converted frames begin with audio held back from earlier blocks, so their time
			// is earlier: a timestamp of 100,000,000 ns with an offset of 2,000,000 becomes
			// 98,000,000.
			data.timestamp -= offset;
		}
		input->callback(input->param, mix_idx, &data);
	}
	pthread_mutex_unlock(&audio->input_mutex);
}

void output_block(audio_output *audio, uint64_t start, uint64_t end)
{
	// Bit i stands for bus i: consumers on buses 0 and 2 give 5. The lock is dropped before the
	// input callback, so mixing does not hold up a connect.
	uint32_t active = 0;
	pthread_mutex_lock(&audio->input_mutex);
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		if (audio->mixes[i].inputs.num)
			active |= 1u << i;
	pthread_mutex_unlock(&audio->input_mutex);

	audio_output_data data[MAX_AUDIO_MIXES] = {};
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		// The buffers still hold the last block; once cleared, a bus the input leaves alone is
		// silent.
		std::memset(audio->mixes[mix].buffer, 0, sizeof(audio->mixes[mix].buffer));
		for (size_t plane = 0; plane < audio->planes; plane++)
			data[mix].data[plane] = audio->mixes[mix].buffer[plane];
	}

	uint64_t new_ts = 0;
	if (!audio->input_cb(audio->input_param, start, end, &new_ts, active, data))
		return;

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		if (active & (1u << mix))
			clamp_bus(audio->mixes[mix], audio->planes);
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		deliver_bus(audio, mix, new_ts);
}

void *audio_thread(void *param)
{
	auto *audio = static_cast<audio_output *>(param);
	const bool raised = raise_audio_priority();
	const uint32_t rate = audio->info.samples_per_sec;
	const uint64_t start_time = os_gettime_ns();
	uint64_t prev_time = start_time;
	uint64_t samples = 0;

	os_set_thread_name("audio-io: audio thread");
	profile_register_root(audio->profile_name.text, audio_frames_to_ns(rate, AUDIO_OUTPUT_FRAMES));

	// EAGAIN means not signalled yet. The test comes once per block, so a close may have to wait
	// for the current block to be slept through and delivered.
	while (os_event_try(audio->stop_event) == EAGAIN) {
		// Counted before the wait, so a block is produced at the end of the time it covers. At
		// 48000 Hz three blocks are 3072 frames, exactly 64,000,000 ns, where three rounded
		// intervals of 21,333,333 would give 63,999,999.
		samples += AUDIO_OUTPUT_FRAMES;
		// From the total count, never from summed intervals: the schedule cannot drift.
		const uint64_t audio_time = start_time + audio_frames_to_ns(rate, samples);
		const libvuk::media::sleep_until_fn sleep_until = audio_sleep.load(std::memory_order_relaxed);
		(sleep_until ? sleep_until : os_sleepto_ns_fast)(audio_time);

		// Started after the wait, so the profile measures the work and not the sleep.
		profile_start(audio->profile_name.text);
		output_block(audio, prev_time, audio_time);
		profile_end(audio->profile_name.text);

		// One block's end is the next one's start, so the input sees time without gaps or
		// overlaps, even when the thread runs late.
		prev_time = audio_time;
		profile_reenable_thread();
	}

	if (raised)
		revert_audio_priority();
	return nullptr;
}

// Callers hold input_mutex, and the index is good only while they do. The same callback with
// another param is another consumer.
size_t find_input(const audio_mix &mix, audio_output_callback_t callback, void *param)
{
	for (size_t i = 0; i < mix.inputs.num; i++)
		if (mix.inputs.array[i].callback == callback && mix.inputs.array[i].param == param)
			return i;
	return darray_invalid_index;
}

// Expects the request's zero fields to be filled in already. If rate, format and speakers all
// equal the output's, the resampler stays null and delivery skips conversion; one difference, such
// as 44100 against 48000, creates one.
bool init_input(const audio_output *audio, audio_input *input)
{
	const audio_output_info &info = audio->info;
	if (input->conversion.format == info.format && input->conversion.samples_per_sec == info.samples_per_sec &&
	    input->conversion.speakers == info.speakers)
		return true;
	const resampler_format from = {info.samples_per_sec, info.format, info.speakers};
	const resampler_format to = {input->conversion.samples_per_sec, input->conversion.format,
				     input->conversion.speakers};
	input->resampler = audio_resampler_create(&to, &from);
	if (!input->resampler) {
		blog(LOG_ERROR, "audio_input_init: Failed to create resampler");
		return false;
	}
	return true;
}

} // namespace

void libvuk::media::set_audio_thread_sleep(sleep_until_fn sleep_until)
{
	audio_sleep.store(sleep_until, std::memory_order_relaxed);
}

extern "C" {

int audio_output_open(audio_t **out, const audio_output_info *info)
{
	if (!out || !info || info->format == AUDIO_FORMAT_UNKNOWN || !info->name || !info->samples_per_sec ||
	    info->speakers <= 0 || !info->input_callback)
		return AUDIO_OUTPUT_INVALIDPARAM;

	// Zeroed memory is what lets audio_output_close clean up after a failure at any step below:
	// the flags are false and the lists empty.
	auto *audio = static_cast<audio_output *>(bzalloc(sizeof(audio_output)));
	audio->info = *info;
	audio->channels = get_audio_channels(info->speakers);
	audio->planes = is_audio_planar(info->format) ? audio->channels : 1;
	audio->block_size = get_audio_size(info->format, info->speakers);
	audio->input_cb = info->input_callback;
	audio->input_param = info->input_param;
	audio->profile_name = make_media_profile_name("audio_thread", info->name);

	// The thread may run before pthread_create returns, so the fields it reads are set above. On
	// failure the caller's pointer is left unwritten.
	if (mutex_init_recursive(&audio->input_mutex) == 0) {
		audio->mutex_ready = true;
		if (os_event_init(&audio->stop_event, OS_EVENT_TYPE_MANUAL) == 0 &&
		    pthread_create(&audio->thread, nullptr, audio_thread, audio) == 0) {
			audio->thread_started = true;
			*out = audio;
			return AUDIO_OUTPUT_SUCCESS;
		}
	}
	audio_output_close(audio);
	return AUDIO_OUTPUT_FAIL;
}

void audio_output_close(audio_t *audio)
{
	if (!audio)
		return;
	if (audio->thread_started) {
		os_event_signal(audio->stop_event);
		pthread_join(audio->thread, nullptr);
	}
	os_event_destroy(audio->stop_event);
	for (audio_mix &mix : audio->mixes) {
		for (size_t i = 0; i < mix.inputs.num; i++)
			audio_resampler_destroy(mix.inputs.array[i].resampler);
		da_free(mix.inputs);
	}
	if (audio->mutex_ready)
		pthread_mutex_destroy(&audio->input_mutex);
	free_media_profile_name(audio->profile_name);
	bfree(audio);
}

bool audio_output_connect(audio_t *audio, size_t mix_idx, const audio_convert_request *conversion,
			  audio_output_callback_t callback, void *param)
{
	if (!audio || mix_idx >= MAX_AUDIO_MIXES || !callback)
		return false;

	pthread_mutex_lock(&audio->input_mutex);
	audio_mix &mix = audio->mixes[mix_idx];
	bool success = false;
	// A pair already on this bus is refused with false, and its existing connection is left as it
	// was.
	if (find_input(mix, callback, param) == darray_invalid_index) {
		audio_input input = {};
		input.callback = callback;
		input.param = param;
		if (conversion)
			input.conversion = *conversion;
		else
			input.conversion = {audio->info.samples_per_sec, audio->info.format, audio->info.speakers,
					    false};
		// The fields are filled in one by one, so a request with just a rate of 44100 keeps the
		// output's format and speakers.
		if (!input.conversion.samples_per_sec)
			input.conversion.samples_per_sec = audio->info.samples_per_sec;
		if (input.conversion.format == AUDIO_FORMAT_UNKNOWN)
			input.conversion.format = audio->info.format;
		if (input.conversion.speakers == SPEAKERS_UNKNOWN)
			input.conversion.speakers = audio->info.speakers;

		// The resampler is made before the entry joins the list, so a failure leaves the bus
		// unchanged.
		success = init_input(audio, &input);
		if (success)
			da_push_back(mix.inputs, &input);
	}
	pthread_mutex_unlock(&audio->input_mutex);
	return success;
}

void audio_output_disconnect(audio_t *audio, size_t mix_idx, audio_output_callback_t callback, void *param)
{
	if (!audio || mix_idx >= MAX_AUDIO_MIXES)
		return;
	pthread_mutex_lock(&audio->input_mutex);
	audio_mix &mix = audio->mixes[mix_idx];
	const size_t index = find_input(mix, callback, param);
	if (index != darray_invalid_index) {
		// Done under the lock, so the audio thread cannot be converting with it. A consumer that
		// disconnects itself from its callback must have finished with the converted planes, which
		// are freed here.
		audio_resampler_destroy(mix.inputs.array[index].resampler);
		da_erase(mix.inputs, index);
	}
	pthread_mutex_unlock(&audio->input_mutex);
}

bool audio_output_active(const audio_t *audio)
{
	if (!audio)
		return false;
	// Read without the lock: a snapshot is all a caller can use anyway.
	for (const audio_mix &mix : audio->mixes)
		if (__atomic_load_n(&mix.inputs.num, __ATOMIC_RELAXED))
			return true;
	return false;
}

size_t audio_output_get_block_size(const audio_t *audio)
{
	return audio ? audio->block_size : 0;
}

size_t audio_output_get_planes(const audio_t *audio)
{
	return audio ? audio->planes : 0;
}

size_t audio_output_get_channels(const audio_t *audio)
{
	return audio ? audio->channels : 0;
}

uint32_t audio_output_get_sample_rate(const audio_t *audio)
{
	return audio ? audio->info.samples_per_sec : 0;
}

const audio_output_info *audio_output_get_info(const audio_t *audio)
{
	// Points into the output itself, so it is valid until the close.
	return audio ? &audio->info : nullptr;
}

} // extern "C"
