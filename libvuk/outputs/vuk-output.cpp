// The life of outputs: creation from the type record with the output's signals, locks, events and
// reconnect defaults, release, and the destroy that stops a running output first.
#include "core/vuk-typed-object-internal.hpp"
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"

#include <cstdlib>

namespace {

// Each entry is a declaration that vuk_output_create passes to signal_handler_add. One that cannot
// be added fails the whole creation.
const char *const output_signals[] = {
	"void start(ptr output)",     "void stop(ptr output, int code)",
	"void pause(ptr output)",     "void unpause(ptr output)",
	"void starting(ptr output)",  "void stopping(ptr output)",
	"void activate(ptr output)",  "void deactivate(ptr output)",
	"void reconnect(ptr output)", "void reconnect_success(ptr output)",
};

// Built anew on each call because the list and mutex addresses come from the live `vuk`, which
// must therefore exist; vuk_output_create checks that first.
typed_object_kind output_kind(void)
{
	return {VUK_OBJ_TYPE_OUTPUT, "output", "Output ID '%s' not found", &vuk->data.outputs_mutex,
		&vuk->data.first_output};
}

void output_destroy_from_release(void *object)
{
	vuk_output_destroy(static_cast<vuk_output *>(object));
}

void free_output_record(void *object)
{
	vuk_delete(static_cast<vuk_output *>(object));
}

// Returns false at the first failure and leaves what was already made in place; the caller undoes
// it with free_output_locks.
bool init_output_locks(vuk_output *output)
{
	pthread_mutex_t *mutexes[] = {&output->interleaved_mutex, &output->packet_callbacks_mutex,
				      &output->delay_mutex};
	for (pthread_mutex_t *mutex : mutexes) {
		if (pthread_mutex_init(mutex, nullptr) != 0)
			return false;
		// Counts only successful inits, so that cleanup touches no uninitialised mutex: if the
		// second init fails the count is 1 and only interleaved_mutex is destroyed.
		output->mutexes_made++;
	}
	return os_event_init(&output->stopping_event, OS_EVENT_TYPE_MANUAL) == 0 &&
	       os_event_init(&output->reconnect_stop_event, OS_EVENT_TYPE_MANUAL) == 0;
}

void free_output_locks(vuk_output *output)
{
	// The order must match init_output_locks, because mutexes_made is used as a prefix length of
	// this array.
	pthread_mutex_t *mutexes[] = {&output->interleaved_mutex, &output->packet_callbacks_mutex,
				      &output->delay_mutex};
	for (int i = 0; i < output->mutexes_made; i++)
		pthread_mutex_destroy(mutexes[i]);
	output->mutexes_made = 0;
	os_event_destroy(output->stopping_event);
	os_event_destroy(output->reconnect_stop_event);
	output->stopping_event = nullptr;
	output->reconnect_stop_event = nullptr;
}

// A spread of ±5 % around 1.5, so that outputs losing one server together do not retry in step.
float draw_retry_factor(void)
{
	// rand() / RAND_MAX lies in 0 to 1 and is stretched to -1 to 1, so the factor runs from 1.45
	// (rand() gives 0) to 1.55 (rand() gives RAND_MAX).
	const float spread = static_cast<float>(static_cast<double>(rand()) / RAND_MAX * 2.0 - 1.0);
	return 1.5f + 0.05f * spread;
}

void release_encoders(vuk_output *output)
{
	for (size_t i = 0; i < MAX_OUTPUT_VIDEO_ENCODERS; i++) {
		if (vuk_encoder *encoder = output->video_encoders[i]) {
			// The encoder forgets this output before the reference goes, so an encoder that others
			// keep alive holds no pointer to a freed output.
			encoder_remove_output(encoder, output);
			vuk_encoder_release(encoder);
		}
		output->video_encoders[i] = nullptr;
		free_caption_track(output->caption_tracks[i]);
		output->caption_tracks[i] = nullptr;
	}
	for (size_t i = 0; i < MAX_OUTPUT_AUDIO_ENCODERS; i++) {
		if (vuk_encoder *encoder = output->audio_encoders[i]) {
			encoder_remove_output(encoder, output);
			vuk_encoder_release(encoder);
		}
		output->audio_encoders[i] = nullptr;
	}
}

} // namespace

vuk_output *vuk_output_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	if (!vuk || !id)
		return nullptr;
	vuk_output *output = vuk_new<vuk_output>();
	const typed_object_kind kind = output_kind();
	// The && matters: when a lock cannot be made, init_typed_object is never run.
	bool made =
		init_output_locks(output) && init_typed_object(output, kind, find_output_type(id), id, name, settings,
							       hotkey_data, false, output_destroy_from_release);
	for (const char *declaration : output_signals)
		made = made && signal_handler_add(output->context.signals, declaration);
	if (!made) {
		// The control block shows whether there is a typed object to undo; the locks and the
		// record are freed either way.
		if (output->context.control)
			free_typed_object(output, kind);
		free_output_locks(output);
		vuk_delete(output);
		return nullptr;
	}
	// vuk_output_destroy waits on this event, so an output that was never started must already
	// count as stopped or its destroy would block.
	os_event_signal(output->stopping_event);
	if (!output_is_encoded(output)) {
		output->video = vuk_get_video();
		output->audio = vuk_get_audio();
	}
	// Defaults go in before the type's create call, which reads the same settings.
	if (output->info.get_defaults)
		output->info.get_defaults(output->context.settings);
	output->reconnect_retry_sec = 2;
	output->reconnect_retry_max = 20;
	output->reconnect_retry_exp = draw_retry_factor();
	output->valid = true;
	enter_typed_list(output, kind);
	if (output->info.create)
		output->context.data = output->info.create(output->context.settings, output);
	// A type that returns no data is only logged: the caller still gets a non-null output and has
	// to release it.
	if (!output->context.data)
		blog(LOG_ERROR, "Failed to create output '%s'!", output->context.name ? output->context.name : "");
	return output;
}

void vuk_output_destroy(vuk_output *output)
{
	// Leaving the list comes first, so that nobody can look the output up while it is taken apart.
	leave_typed_list(output);
	// A reconnect thread still waiting would wake to a freed output.
	if (output->valid && output_running(output))
		output_stop_internal(output, true, 0);
	os_event_wait(output->stopping_event);
	// Joined before the releases below, so that the thread cannot run while the output's members
	// go.
	join_end_data_capture_thread(output);
	// The service may have been handed to another output since; only a link back to this one is
	// cleared.
	if (output->service && output->service->output == output)
		output->service->output = nullptr;
	free_typed_object(output, output_kind());
	{
		mutex_lock lock(&output->interleaved_mutex);
		release_interleaved_packets(output);
	}
	output_delay_clear(output);
	circbuf_free(&output->delay_data);
	release_encoders(output);
	free_raw_audio_buffers(output);
	// The locks outlive the packet release above, which takes interleaved_mutex.
	free_output_locks(output);
	bfree(output->last_error);
	output->last_error = nullptr;
	vuk_free_record(free_output_record, output);
}

void vuk_output_release(vuk_output *output)
{
	vuk_release_reference(output, "Tried to release an output when the VUK core is shut down!");
}
