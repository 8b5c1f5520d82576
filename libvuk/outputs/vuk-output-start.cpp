// The start of a run: the service checks, the type's start, and the begin of data capture that
// hooks the output to its raw pipes or starts its encoders with the packet receiver.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

bool has_encoder(vuk_encoder *const *encoders, size_t count)
{
	// Slots can have gaps, so an empty slot 0 does not end the search.
	for (size_t i = 0; i < count; i++)
		if (encoders[i])
			return true;
	return false;
}

// An encoded output needs one encoder, in whichever slot, for each kind of media it carries; a raw
// one needs the matching pipe. A service output also needs its service.
bool output_media_ready(const vuk_output *output)
{
	const bool encoded = output_is_encoded(output);
	if (output_has_video(output) &&
	    !(encoded ? has_encoder(output->video_encoders, MAX_OUTPUT_VIDEO_ENCODERS) : output->video != nullptr))
		return false;
	if (output_has_audio(output) &&
	    !(encoded ? has_encoder(output->audio_encoders, MAX_OUTPUT_AUDIO_ENCODERS) : output->audio != nullptr))
		return false;
	return !(output->info.flags & VUK_OUTPUT_SERVICE) || output->service;
}

// Only the first video encoder gets partners: audio starts with its first frame.
void pair_encoders(vuk_output *output)
{
	vuk_encoder *video = vuk_output_get_video_encoder(output);
	if (!video)
		return;
	// Locks are taken video first, then audio, and both are held while the pair is linked, so each
	// side gets its partner under its own lock.
	mutex_lock video_lock(&video->init_mutex);
	if (video->active)
		return;
	for (vuk_encoder *audio : output->audio_encoders) {
		if (!audio)
			continue;
		mutex_lock audio_lock(&audio->init_mutex);
		// An audio encoder that already runs or already has a partner keeps its present pairing.
		if (audio->active || !audio->partner_encoders.empty())
			continue;
		encoder_add_partner(video, audio);
		encoder_add_partner(audio, video);
	}
}

void connect_media_or_encoders(vuk_output *output)
{
	if (output_is_encoded(output)) {
		{
			// Cleared before the encoders start, so nothing left from an earlier run mixes with
			// the new packets. The inner scope drops the lock before vuk_encoder_start is called.
			mutex_lock lock(&output->interleaved_mutex);
			clear_interleave_state(output);
		}
		vuk_encoder_packet_callback receiver = output_packet_receiver(output);
		// With a delay, the encoders get the receiver that arm_output_delay returns instead of the
		// direct one. Stopping has to name the same receiver, which stop_encoders picks by
		// active_delay_ns.
		if (output->delay_sec)
			receiver = arm_output_delay(output, receiver);
		for_each_track_encoder(output, true,
				       [&](vuk_encoder *encoder) { vuk_encoder_start(encoder, receiver, output); });
		return;
	}
	if (output_has_video(output) && video_output_connect2(output->video, vuk_output_get_video_conversion(output), 1,
							      on_raw_video_frame, output)) {
		// Counted only after a successful connect; end_data_capture_thread takes it back after a
		// successful disconnect, which keeps the count balanced.
		if (video_mix *mix = find_video_mix_by_output(output->video))
			mix->raw_active++;
	}
	if (output_has_audio(output))
		connect_raw_audio(output);
}

uint64_t packet_duration(uint64_t units, uint64_t per_second)
{
	// The result is in nanoseconds: 1024 samples at 48000 per second give 21333333. A zero rate
	// gives 0 instead of a division by zero.
	return per_second ? units * 1000000000ULL / per_second : 0;
}

} // namespace

// Adds up how many packets each track yields within twice the longest packet duration. At 30/1 fps
// a frame lasts 33333333 ns and a 1024-sample packet at 48000 Hz lasts 21333333 ns; twice the
// longest is 66666666 ns, so video counts 2, audio 3, and the batch is 5.
size_t interleaver_batch_size(const vuk_output *output, uint32_t fps_num, uint32_t fps_den)
{
	std::vector<uint64_t> durations;
	// A frame lasts fps_den / fps_num seconds, hence the swapped arguments. The divisor stretches
	// it: divisor 2 at 60/1 fps gives 33333333 ns.
	for (vuk_encoder *encoder : output->video_encoders)
		if (encoder)
			durations.push_back(packet_duration(
				static_cast<uint32_t>(vuk_encoder_get_frame_rate_divisor(encoder) * fps_den), fps_num));
	for (vuk_encoder *encoder : output->audio_encoders)
		if (encoder)
			durations.push_back(packet_duration(vuk_encoder_get_frame_size(encoder),
							    vuk_encoder_get_sample_rate(encoder)));
	uint64_t longest = 0;
	for (uint64_t duration : durations)
		longest = std::max(longest, duration);
	size_t batch = 0;
	// A track without a known duration (no frame rate or sample rate yet) cannot count.
	for (uint64_t duration : durations)
		if (duration)
			batch += static_cast<size_t>(2 * longest / duration);
	return batch;
}

bool vuk_output_start(vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_start") || !output->context.data)
		return false;
	if (output->info.flags & VUK_OUTPUT_SERVICE) {
		// The service is initialized only when it says it can try to connect; either refusal ends
		// the start before the type is called.
		if (!vuk_service_can_try_to_connect(output->service) ||
		    !vuk_service_initialize(output->service, output))
			return false;
	}
	// A delayed start goes through output_delay_start, and this function then emits no "starting"
	// itself.
	if (output->delay_sec)
		return output_delay_start(output);
	if (!output_start_internal(output))
		return false;
	emit_output_signal(output, "starting");
	return true;
}

bool output_start_internal(vuk_output *output)
{
	// output_stop_internal resets this event, so a start that follows a stop blocks here until
	// that stop has signalled its end.
	os_event_wait(output->stopping_event);
	output->stop_code = VUK_OUTPUT_SUCCESS;
	vuk_output_set_last_error(output, nullptr);
	bool started = false;
	if (output->context.data) {
		// Set first: the type may begin data capture, or end its run, before its start returns.
		output->start_pending = true;
		started = output->info.start(output->context.data);
		if (!started)
			output->start_pending = false;
		if (started) {
			// Snapshots for log_output_statistics, which subtracts them: 1000 frames drawn at the
			// start and 4000 at the end are logged as 3000 for this run.
			output->starting_drawn_count = vuk->video.state.total_frames;
			output->starting_lagged_count = vuk->video.state.lagged_frames;
		}
	}
	// Uses up one queued restart, whether or not the start succeeded, and never goes below zero. A
	// failed exchange reloads restarts, so the condition is tested again on the current count.
	int32_t restarts = output->delay_restart_refs;
	while (restarts > 0 && !output->delay_restart_refs.compare_exchange_weak(restarts, restarts - 1)) {
	}
	for (output_caption_track *track : output->caption_tracks) {
		if (!track)
			continue;
		mutex_lock lock(&track->mutex);
		track->next_caption_time = 0.0;
		circbuf_free(&track->cc_data);
	}
	return started;
}

bool vuk_output_can_begin_data_capture(vuk_output *output, uint32_t)
{
	if (!vuk_output_valid(output, "vuk_output_can_begin_data_capture"))
		return false;
	// A delayed run already has its encoders going, so the type may begin on top of it.
	if (output->delay_active)
		return true;
	if (output->active)
		return false;
	// The last run's end-capture thread must be finished before the media are judged for a new
	// run.
	join_end_data_capture_thread(output);
	return output_media_ready(output);
}

bool vuk_output_initialize_encoders(vuk_output *output, uint32_t)
{
	if (!vuk_output_valid(output, "vuk_output_initialize_encoders"))
		return false;
	if (!output_is_encoded(output)) {
		log_output_misuse(output, "vuk_output_initialize_encoders", " raw");
		return false;
	}
	// In a running output, only a delayed run counts as initialized; otherwise a second run is
	// refused.
	if (output->active)
		return output->delay_active;
	bool initialized = true;
	for_each_track_encoder(output, false, [&](vuk_encoder *encoder) {
		// After the first failure the remaining encoders are skipped, so the error kept is that of
		// the first one to fail.
		if (initialized && !vuk_encoder_initialize_internal(encoder)) {
			vuk_output_set_last_error(output, vuk_encoder_get_last_error(encoder));
			initialized = false;
		}
	});
	return initialized;
}

bool vuk_output_begin_data_capture(vuk_output *output, uint32_t)
{
	if (!vuk_output_valid(output, "vuk_output_begin_data_capture"))
		return false;
	// A delayed run is already capturing: its type only begins to take the queue's packets.
	if (output->delay_active) {
		if (output->delay_capturing)
			return false;
		{
			// State and flag change under one lock, so code holding interleaved_mutex sees both or
			// neither.
			mutex_lock lock(&output->interleaved_mutex);
			clear_interleave_state(output);
			output->delay_capturing = true;
		}
		output->start_pending = false;
		emit_output_signal(output, output->reconnecting ? "reconnect_success" : "start");
		output->reconnecting = false;
		return true;
	}
	if (output->active)
		return false;
	output->total_frames = 0;
	if (!output_is_encoded(output))
		prepare_raw_audio(output);
	if (!output_media_ready(output))
		return false;
	// Pairing must come before the encoders start, because pair_encoders leaves an active video
	// encoder alone.
	if (output_has_video(output) && output_has_audio(output))
		pair_encoders(output);
	output->data_active = true;
	connect_media_or_encoders(output);

	vuk_video_info ovi = {};
	// Without video info the frame rate stays 0/0, and interleaver_batch_size then leaves the
	// video tracks out.
	if (!vuk_get_video_info(&ovi))
		ovi = {};
	output->interleaver_max_batch_size = interleaver_batch_size(output, ovi.fps_num, ovi.fps_den);
	blog(LOG_DEBUG, "Maximum interleaver batch size for '%s' calculated to be %zu packets", output->context.name,
	     output->interleaver_max_batch_size);

	if (output->info.flags & VUK_OUTPUT_SERVICE)
		vuk_service_activate(output->service);
	emit_output_signal(output, "activate");
	output->active = true;
	output->start_pending = false;
	if (output->reconnecting) {
		emit_output_signal(output, "reconnect_success");
		output->reconnecting = false;
		return true;
	}
	// With an active delay this is only the "starting" step; "start" follows from the delayed
	// branch above, when the type calls again.
	emit_output_signal(output, output->delay_active ? "starting" : "start");
	return true;
}

void emit_output_signal(vuk_output *output, const char *signal)
{
	// The size covers the single "output" entry, so a further parameter needs its own entry size
	// added, as emit_stop_signal does.
	vuk_signal_pack pack(calldata_entry_size("output", sizeof(void *)));
	calldata_set_ptr(&pack.data, "output", output);
	signal_handler_signal(output->context.signals, signal, &pack.data);
}
