// The reconnect seam of output tests: each wait is recorded and returns at once, when the stop
// cancels it, or when the test opens a gate; every reconnect thread is counted to its end, so a test
// outlives them all.
#pragma once

#include "libvuk/outputs/vuk-output-internal.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace vuk_test {

struct reconnect_record {
	std::mutex mutex;
	std::vector<uint32_t> waits;
	std::vector<long long> timeouts;
	enum { time_out, wait_for_cancel, wait_for_gate, time_out_at_stop } mode = time_out;
	// In time_out_at_stop, the back-off ends once a stop of this output began.
	vuk_output *watched = nullptr;
	std::atomic<bool> gate{false};
	std::atomic<int> threads_made{0};
	std::atomic<int> threads_done{0};
	bool fail_creation = false;
	// Reconnect threads that came to wait for the lost run's teardown.
	std::atomic<int> capture_end_waits{0};
};

inline reconnect_record *seam_record = nullptr;

inline int recording_wait(os_event *event, uint32_t milliseconds)
{
	{
		std::lock_guard lock(seam_record->mutex);
		seam_record->waits.push_back(milliseconds);
	}
	if (seam_record->mode == reconnect_record::wait_for_cancel)
		return os_event_timedwait(event, 120000);
	if (seam_record->mode == reconnect_record::wait_for_gate)
		vuk_test::wait_until([] { return seam_record->gate.load(); });
	if (seam_record->mode == reconnect_record::time_out_at_stop)
		vuk_test::wait_until([event] {
			return seam_record->gate || os_event_try(event) == 0 ||
			       output_stop_in_progress(seam_record->watched);
		});
	return ETIMEDOUT;
}

struct thread_start {
	void *(*run)(void *);
	void *param;
};

// Counts the threads that ran to their end, so the test outlives every one of them.
inline void *counted_thread(void *param)
{
	thread_start start = *static_cast<thread_start *>(param);
	delete static_cast<thread_start *>(param);
	start.run(start.param);
	seam_record->threads_done++;
	return nullptr;
}

inline int counting_create(pthread_t *thread, void *(*run)(void *), void *param)
{
	if (seam_record->fail_creation)
		return EAGAIN;
	seam_record->threads_made++;
	return pthread_create(thread, nullptr, counted_thread, new thread_start{run, param});
}

inline output_reconnect_seam saved_reconnect_seam = {};

inline bool counting_capture_end_wait(vuk_output *output)
{
	seam_record->capture_end_waits++;
	return saved_reconnect_seam.wait_for_capture_end(output);
}

inline void install_reconnect_seam(reconnect_record *record)
{
	seam_record = record;
	saved_reconnect_seam = reconnect_seam;
	reconnect_seam = {counting_create, recording_wait, counting_capture_end_wait};
}

// Lets every waiting thread go and waits for all of them to end.
inline void remove_reconnect_seam()
{
	seam_record->gate = true;
	EXPECT_TRUE(wait_until([] { return seam_record->threads_done == seam_record->threads_made; }));
	reconnect_seam = saved_reconnect_seam;
	seam_record = nullptr;
}

} // namespace vuk_test
