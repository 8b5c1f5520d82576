// Reconnecting: a disconnect ends data capture quietly and restarts the type after a back-off that
// grows by the output's retry factor, until the retry limit ends the run.
#include "vuk-output-internal.hpp"

#include <cerrno>

namespace {

constexpr uint32_t longest_retry_ms = 900000;

int create_reconnect_thread(pthread_t *thread, void *(*run)(void *), void *param)
{
	return pthread_create(thread, nullptr, run, param);
}

void emit_reconnect_signal(vuk_output *output)
{
	vuk_signal_pack pack(calldata_entry_size("timeout_sec", sizeof(long long)) +
			     calldata_entry_size("output", sizeof(void *)));
	calldata_set_int(&pack.data, "timeout_sec", output->reconnect_retry_cur_msec / 1000);
	calldata_set_ptr(&pack.data, "output", output);
	signal_handler_signal(output->context.signals, "reconnect", &pack.data);
}

// The cycle is over without a restart: the run ends with DISCONNECTED and its "stop".
void end_reconnecting(vuk_output *output)
{
	output->stop_code = VUK_OUTPUT_DISCONNECTED;
	output->reconnecting = false;
	output->delay_active = false;
	end_data_capture_internal(output, true);
}

bool reconnect_cancelled(const vuk_output *output)
{
	return !output->reconnect_stop_event || os_event_try(output->reconnect_stop_event) != EAGAIN;
}

// The lost run's teardown ends before the restart: its type cannot begin data capture while the output
// is still active. A stop cancels this wait as it does the back-off, for it joins this thread.
bool wait_for_capture_end(vuk_output *output)
{
	while (output->end_data_capture_thread_active)
		if (os_event_timedwait(output->reconnect_stop_event, 10) != ETIMEDOUT)
			return false;
	return true;
}

void *reconnect_thread(void *param)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	const int waited = reconnect_seam.wait(output->reconnect_stop_event, output->reconnect_retry_cur_msec);
	// A back-off that ends as a stop cancels the cycle restarts nothing.
	if (waited == ETIMEDOUT && !reconnect_cancelled(output) && reconnect_seam.wait_for_capture_end(output) &&
	    !reconnect_cancelled(output))
		output_start_internal(output);
	const bool owns_handle = pthread_equal(pthread_self(), output->reconnect_thread) != 0;
	const bool cancelled = reconnect_cancelled(output);
	if (cancelled)
		output->reconnecting = false;
	// The stop joins the thread whose handle it takes; every other one ends detached.
	if (!owns_handle || (!cancelled && output->reconnect_thread_active.exchange(false)))
		pthread_detach(pthread_self());
	return nullptr;
}

void start_reconnect(vuk_output *output)
{
	const bool continuing = output->reconnecting;
	if (continuing && (!output->reconnect_stop_event || os_event_try(output->reconnect_stop_event) == 0)) {
		output->reconnecting = false;
		return;
	}
	if (!continuing) {
		output->reconnect_retries = 0;
		output->reconnect_retry_cur_msec = static_cast<uint32_t>(output->reconnect_retry_sec) * 1000;
	}
	if (output->reconnect_retries >= output->reconnect_retry_max) {
		end_reconnecting(output);
		return;
	}
	if (!continuing) {
		output->reconnecting = true;
		os_event_reset(output->reconnect_stop_event);
	}
	if (output->reconnect_retries > 0) {
		const float grown = static_cast<float>(output->reconnect_retry_cur_msec) * output->reconnect_retry_exp;
		output->reconnect_retry_cur_msec =
			grown > static_cast<float>(longest_retry_ms) ? longest_retry_ms : static_cast<uint32_t>(grown);
	}
	output->stop_code = VUK_OUTPUT_DISCONNECTED;
	output->reconnect_retries++;
	output->reconnect_thread_active = true;
	if (reconnect_seam.create_thread(&output->reconnect_thread, reconnect_thread, output) != 0) {
		blog(LOG_WARNING, "Failed to create reconnect thread");
		output->reconnect_thread_active = false;
		// Nothing will restart the type: the run ends as when the retries run out.
		end_reconnecting(output);
		return;
	}
	blog(LOG_INFO, "Output '%s': Reconnecting in %.02f seconds..", output->context.name,
	     static_cast<double>(output->reconnect_retry_cur_msec) / 1000.0);
	emit_reconnect_signal(output);
}

} // namespace

output_reconnect_seam reconnect_seam = {create_reconnect_thread, os_event_timedwait, wait_for_capture_end};

void vuk_output_signal_stop(vuk_output *output, int code)
{
	if (!vuk_ptr_valid(output, "vuk_output_signal_stop", "output"))
		return;
	output->stop_code = code;
	const bool allowed = output->reconnect_retry_max != 0;
	const bool refused = allowed && output->reconnect_callback &&
			     !output->reconnect_callback(output->reconnect_callback_param, output, code);
	if (!refused &&
	    ((output->reconnecting && code != VUK_OUTPUT_SUCCESS) || (allowed && code == VUK_OUTPUT_DISCONNECTED))) {
		if (output->delay_active)
			output->delay_restart_refs++;
		end_data_capture_internal(output, false);
		start_reconnect(output);
		return;
	}
	output->delay_active = false;
	output->reconnecting = false;
	end_data_capture_internal(output, true);
}

void vuk_output_set_reconnect_settings(vuk_output *output, int retry_count, int retry_sec)
{
	if (!vuk_ptr_valid(output, "vuk_output_set_reconnect_settings", "output"))
		return;
	// A negative delay would wrap into a wait of weeks.
	output->reconnect_retry_max = std::max(retry_count, 0);
	output->reconnect_retry_sec = std::max(retry_sec, 0);
}
