// Opens a monitor's playback device step by step, and plays, times and silences its blocks.
#include "audio-monitor-playback-internal.hpp"
#include "base.h"
#include "platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace libvuk::audio {
namespace {

// Each block arrives at audio_monitor_play, which opens the device if none is open, resamples the
// block to the device's rate and layout, lets sync_buffer hold or replace it when the source has
// video, and writes it out with the volume applied. A failed device call ends in
// audio_monitor_reset, so the next block starts again from audio_monitor_init_device. The server
// retry fields outlive that reset, because they decide when a monitor on the fallback device
// probes for a sound server.
constexpr uint64_t buffer_duration_ns = 1000000000; // one second
constexpr size_t max_id_length = 511;
// The waits run 0.5, 1, 2, 4 and then 8 seconds, where they stay.
constexpr uint64_t first_server_retry_ns = 500000000;
constexpr uint64_t longest_server_retry_ns = 8000000000;

void log_failure(const monitor_facts &facts, const char *step, int error)
{
	// Going through unsigned int keeps a negative error at eight hex digits: -1 prints as
	// FFFFFFFF.
	blog(LOG_WARNING, "[audio monitoring: '%s'] %s: Failed to %s: %08lX", facts.source_name,
	     "audio_monitor_init_device", step, static_cast<unsigned long>(static_cast<unsigned int>(error)));
}

// One log line when the sound server goes or does not answer, one when it answers again.
void note_sound_server(monitor_playback &playback, const monitor_facts &facts, bool answers)
{
	if (answers && playback.waiting_for_server) {
		blog(LOG_INFO, "[audio monitoring: '%s'] Connected to the sound server", facts.source_name);
	} else if (!answers && !playback.waiting_for_server) {
		blog(LOG_WARNING, "[audio monitoring: '%s'] No sound server answers; retrying", facts.source_name);
		// Set only on the change to waiting, so reopening the fallback device does not restart the
		// doubled waits.
		playback.server_retry_ns = first_server_retry_ns;
		playback.next_server_try_ns = os_gettime_ns() + playback.server_retry_ns;
	}
	playback.waiting_for_server = !answers;
}

// While playing to the stand-in, asks for the sound server now and then; true when it answers.
bool sound_server_returned(monitor_playback &playback)
{
	const uint64_t now = os_gettime_ns();
	// Runs for every block on an open device; the time check keeps the costly probe rare.
	if (!playback.waiting_for_server || now < playback.next_server_try_ns)
		return false;
	std::unique_ptr<device_backend> backend;
	// This backend is only a probe and goes away on return. The waiting flag stays set, so that
	// note_sound_server can log the connection when the device is reopened.
	if (create_device_backend(backend) == 0 && backend && backend->is_sound_server())
		return true;
	playback.server_retry_ns = std::min(playback.server_retry_ns * 2, longest_server_retry_ns);
	playback.next_server_try_ns = now + playback.server_retry_ns;
	return false;
}

} // namespace

monitor_playback::~monitor_playback()
{
	audio_monitor_reset(*this);
}

speaker_layout speaker_layout_from_mask(uint32_t mask, uint32_t channels)
{
	switch (mask) {
	case 0x0b:
		return SPEAKERS_2POINT1;
	case 0x3f:
		return SPEAKERS_5POINT1;
	case 0xff:
		return SPEAKERS_7POINT1;
	case 0x107:
		return SPEAKERS_4POINT0;
	case 0x10f:
		return SPEAKERS_4POINT1;
	default:
		// The count itself becomes the enum value: an unlisted mask with 2 channels gives the
		// layout numbered 2.
		return static_cast<speaker_layout>(channels);
	}
}

// A failure may leave the client or resampler set, so the caller must run audio_monitor_reset
// afterwards.
bool audio_monitor_init_device(monitor_playback &playback, const monitor_facts &facts)
{
	std::unique_ptr<device_backend> enumerator;
	int error = create_device_backend(enumerator);
	if (error || !enumerator) {
		log_failure(facts, "create device enumerator", error);
		return false;
	}
	note_sound_server(playback, facts, enumerator->is_sound_server());

	std::string id = facts.device_id ? facts.device_id : "";
	if (id.size() > max_id_length)
		id.resize(max_id_length);
	// Kept local until activation succeeds, so audio_monitor_reset only ever stops an activated
	// device.
	std::unique_ptr<playback_device> device;
	if ((error = enumerator->open(id, device)) != 0) {
		log_failure(facts, "get device", error);
		return false;
	}
	if ((error = device->activate()) != 0) {
		log_failure(facts, "activate device", error);
		return false;
	}
	playback.client = std::move(device);

	mix_format format;
	if ((error = playback.client->get_mix_format(format)) != 0) {
		log_failure(facts, "get mix format", error);
		return false;
	}
	if ((error = playback.client->initialize(buffer_duration_ns, format)) != 0) {
		log_failure(facts, "initialize", error);
		return false;
	}

	// The target is interleaved float, which is why audio_monitor_play reads plane 0 alone and
	// copies it in one piece.
	const resampler_format to = {format.sample_rate, AUDIO_FORMAT_FLOAT,
				     speaker_layout_from_mask(format.channel_mask, format.channels)};
	const resampler_format from = {facts.core_format.samples_per_sec, AUDIO_FORMAT_FLOAT_PLANAR,
				       facts.core_format.speakers};
	playback.sample_rate = format.sample_rate;
	playback.channels = format.channels;
	playback.resampler = audio_resampler_create(&to, &from);
	if (!playback.resampler)
		return false;

	uint32_t buffer_frames;
	if ((error = playback.client->get_buffer_size(buffer_frames)) != 0) {
		log_failure(facts, "get buffer size", error);
		return false;
	}
	if ((error = playback.client->get_render_client()) != 0) {
		log_failure(facts, "get render client", error);
		return false;
	}
	playback.render_client = true;
	if ((error = playback.client->start()) != 0) {
		log_failure(facts, "start audio", error);
		return false;
	}
	return true;
}

void audio_monitor_reset(monitor_playback &playback)
{
	if (playback.client)
		playback.client->stop();
	playback.render_client = false;
	playback.client.reset();
	audio_resampler_destroy(playback.resampler);
	playback.resampler = nullptr;
	sync_state_free(playback.sync);
	// Drops the delayed blocks and the video tracking, which belong to the playback that just
	// ended.
	playback.sync = {};
}

void audio_monitor_play(monitor_playback &playback, const monitor_facts &facts, const audio_data &block, bool muted)
{
	// After this reset the next condition holds, so the same block already opens the device on the
	// server.
	if (playback.client && sound_server_returned(playback))
		audio_monitor_reset(playback);
	if (!playback.client && !audio_monitor_init_device(playback, facts)) {
		audio_monitor_reset(playback);
		return;
	}

	uint8_t *resampled[MAX_AV_PLANES] = {};
	uint32_t frames = 0;
	uint64_t offset = 0;
	if (!playback.resampler ||
	    !audio_resampler_resample(playback.resampler, resampled, &frames, &offset, block.data, block.frames))
		return;
	auto *samples = reinterpret_cast<float *>(resampled[0]);

	// Frames still waiting in the device delay this block, so sync_buffer needs their number.
	uint32_t queued = 0;
	if (playback.client->get_queued_frames(queued) != 0) {
		audio_monitor_reset(playback);
		return;
	}

	if (facts.has_video && !facts.unbuffered_and_decoupled) {
		const sync_facts sync = {facts.now, facts.video_ts, facts.sync_offset, playback.sample_rate,
					 playback.channels};
		// On true, samples and frames may describe an older block from the delay buffer, so the
		// device buffer is requested only afterwards.
		if (!sync_buffer(playback.sync, samples, frames, block.timestamp - offset, queued, sync, samples))
			return;
	}

	float *output = nullptr;
	if (playback.client->get_buffer(frames, output) != 0) {
		audio_monitor_reset(playback);
		return;
	}
	// Counts floats, not frames: 480 stereo frames are 960 samples.
	const size_t count = size_t(frames) * playback.channels;
	if (!muted) {
		if (std::fabs(facts.volume - 1.0f) > 0.0001f)
			for (size_t i = 0; i < count; i++)
				samples[i] *= facts.volume;
		std::memcpy(output, samples, count * sizeof(float));
	}
	// A muted block leaves the output unwritten and relies on the flag passed here for its
	// silence.
	if (playback.client->release_buffer(frames, muted) != 0)
		audio_monitor_reset(playback);
}

} // namespace libvuk::audio
