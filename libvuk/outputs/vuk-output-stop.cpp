// The end of a run: stop and force stop, the end of data capture with its statistics, and the
// end-capture thread that stops encoders, disconnects pipes and deactivates the service.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

void emit_stop_signal(vuk_output *output)
{
	const char *last_error = vuk_output_get_last_error(output);
	vuk_signal_pack pack(calldata_string_entry_size("last_error", last_error) +
			     calldata_entry_size("code", sizeof(long long)) +
			     calldata_entry_size("output", sizeof(void *)));
	calldata_set_string(&pack.data, "last_error", last_error);
	calldata_set_int(&pack.data, "code", output->stop_code);
	calldata_set_ptr(&pack.data, "output", output);
	signal_handler_signal(output->context.signals, "stop", &pack.data);
}

void stop_encoders(vuk_output *output)
{
	const vuk_encoder_packet_callback receiver =
		output->active_delay_ns ? output_delay_packet_received : output_packet_receiver(output);
	for_each_track_encoder(output, false,
			       [&](vuk_encoder *encoder) { vuk_encoder_stop(encoder, receiver, output); });
}

void *end_data_capture_thread(void *param)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	if (output_is_encoded(output)) {
		stop_encoders(output);
	} else {
		if (output_has_video(output) && video_output_disconnect2(output->video, on_raw_video_frame, output))
			if (video_mix *mix = find_video_mix_by_output(output->video))
				mix->raw_active--;
		if (output_has_audio(output))
			disconnect_raw_audio(output);
	}
	if (output->info.flags & VUK_OUTPUT_SERVICE)
		vuk_service_deactivate(output->service);
	if (output->active_delay_ns)
		output_delay_clear(output);
	emit_output_signal(output, "deactivate");
	output->active = false;
	os_event_signal(output->stopping_event);
	output->end_data_capture_thread_active = false;
	return nullptr;
}

} // namespace

// A finished thread is joined too: its flag only says whether it still runs.
void join_end_data_capture_thread(vuk_output *output)
{
	if (output->end_data_capture_thread_joinable) {
		pthread_join(output->end_data_capture_thread, nullptr);
		output->end_data_capture_thread_joinable = false;
	}
}

bool output_stop_in_progress(const vuk_output *output)
{
	return output->stopping_event && os_event_try(output->stopping_event) == EAGAIN;
}

void end_data_capture_internal(vuk_output *output, bool signal)
{
	output->start_pending = false;
	if (!output->active || !output->data_active) {
		if (signal) {
			emit_stop_signal(output);
			output->stop_code = VUK_OUTPUT_SUCCESS;
			os_event_signal(output->stopping_event);
		}
		return;
	}
	if (output->delay_active) {
		output->delay_capturing = false;
		// A queued start or a reconnect keeps the delayed run, and its encoders, going.
		if (output->delay_restart_refs != 0) {
			os_event_signal(output->stopping_event);
			return;
		}
		output->delay_active = false;
	}
	output->data_active = false;
	if (output_has_video(output))
		log_output_statistics(output);
	join_end_data_capture_thread(output);
	output->end_data_capture_thread_active = true;
	if (pthread_create(&output->end_data_capture_thread, nullptr, end_data_capture_thread, output) == 0) {
		output->end_data_capture_thread_joinable = true;
	} else {
		blog(LOG_WARNING, "Failed to create end_data_capture_thread for output '%s'!", output->context.name);
		end_data_capture_thread(output);
	}
	if (signal) {
		emit_stop_signal(output);
		output->stop_code = VUK_OUTPUT_SUCCESS;
	}
}

void vuk_output_end_data_capture(vuk_output *output)
{
	if (vuk_output_valid(output, "vuk_output_end_data_capture"))
		end_data_capture_internal(output, true);
}

void output_stop_internal(vuk_output *output, bool force, uint64_t timestamp)
{
	if (output_stop_in_progress(output) && !force)
		return;
	vuk_output_pause(output, false);
	bool was_reconnecting = output->reconnecting && !output->delay_active;
	if (output->reconnecting) {
		// Cancelled and joined before the stop shows as in progress: a restart waits for no stop in
		// progress, and would wait for this one forever.
		os_event_signal(output->reconnect_stop_event);
		if (output->reconnect_thread_active.exchange(false))
			pthread_join(output->reconnect_thread, nullptr);
		// A restart that already ran and failed left no thread to end the cycle: the stop ends it.
		output->reconnecting = false;
		// One that began data capture, or is still connecting, runs the type again: the type stops it.
		if (output->data_active || output->start_pending)
			was_reconnecting = false;
	}
	os_event_reset(output->stopping_event);
	// Read after the reset: a run whose end signalled before it left the type nothing to stop, and
	// nothing would answer this stop.
	bool call_stop = output_running(output);
	if (force && output->delay_active) {
		call_stop = output->delay_capturing;
		output->delay_active = false;
		output->delay_capturing = false;
		output->stop_code = VUK_OUTPUT_SUCCESS;
		end_data_capture_internal(output, true);
		os_event_signal(output->stopping_event);
	}
	// A reconnecting output's type already ended its run; the stop is the core's to report.
	if (output->context.data && call_stop && !was_reconnecting) {
		output->info.stop(output->context.data, timestamp);
	} else {
		if (was_reconnecting) {
			output->stop_code = VUK_OUTPUT_SUCCESS;
			emit_stop_signal(output);
		}
		// No type will end this stop: without the signal the next start and the destroy would wait forever.
		os_event_signal(output->stopping_event);
	}
	for (output_caption_track *track : output->caption_tracks) {
		if (!track)
			continue;
		mutex_lock lock(&track->mutex);
		free_caption_texts(track);
	}
	mutex_lock lock(&output->interleaved_mutex);
	output->keyframe_groups.clear();
}

void vuk_output_stop(vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_stop") || !output->context.data)
		return;
	if (!output_running(output))
		return;
	if (output->reconnecting) {
		if (!output_stop_in_progress(output)) {
			output->stop_code = VUK_OUTPUT_SUCCESS;
			emit_output_signal(output, "stopping");
		}
		output_stop_internal(output, true, 0);
		return;
	}
	if (output_is_encoded(output) && output->delay_active) {
		output_delay_stop(output);
		emit_output_signal(output, "stopping");
		return;
	}
	if (output_stop_in_progress(output))
		return;
	emit_output_signal(output, "stopping");
	output_stop_internal(output, false, os_gettime_ns());
}

void vuk_output_force_stop(vuk_output *output)
{
	if (!vuk_output_valid(output, "vuk_output_force_stop"))
		return;
	if (!output_stop_in_progress(output)) {
		output->stop_code = VUK_OUTPUT_SUCCESS;
		emit_output_signal(output, "stopping");
	}
	output_stop_internal(output, true, 0);
}

void output_stop_on_encoder_error(vuk_output *output, int code)
{
	// An idle output has no run to end, and its type may not answer a stop it never started.
	if (!output_running(output))
		return;
	if (!output_stop_in_progress(output))
		emit_output_signal(output, "stopping");
	// Set before the type's stop, which may end data capture at once and report the code.
	output->stop_code = code;
	output_stop_internal(output, true, 0);
}
