// Tasks handed to the UI thread, the graphics thread, the audio thread or the destruction queue,
// and the barrier that waits for all of them in the order destroys travel.
#include "vuk-core-internal.hpp"

namespace {

// Each thread has its own copy, so a mark has to be set by code running on the thread it
// describes, and it is not cleared again. The destruction queue needs no mark, since
// os_task_queue_inside answers for it.
thread_local bool is_ui_thread = false;
thread_local bool is_graphics_thread = false;
thread_local bool is_audio_thread = false;

// The record lives on the waiting caller's stack, so that caller must not return before the event
// is signalled. A null task makes it a pure marker, as the barrier uses it.
struct signalled_task {
	vuk_task_t task;
	void *param;
	os_event *event;
};

void run_and_signal_task(void *param)
{
	signalled_task *wrapper = static_cast<signalled_task *>(param);
	if (wrapper->task)
		wrapper->task(wrapper->param);
	// The signal comes last: once it is given, the waiter may return and the wrapper is gone.
	if (wrapper->event)
		os_event_signal(wrapper->event);
}

void mark_ui_thread_task(void *)
{
	is_ui_thread = true;
}

void append(pthread_mutex_t *mutex, std::vector<vuk_callback_entry<vuk_task_t>> &tasks, vuk_task_t task, void *param)
{
	mutex_lock lock(mutex);
	tasks.push_back({task, param});
}

void queue_without_wait(enum vuk_task_type type, vuk_task_t task, void *param)
{
	switch (type) {
	case VUK_TASK_GRAPHICS:
		append(&vuk->video.tasks_mutex, vuk->video.tasks, task, param);
		break;
	case VUK_TASK_AUDIO:
		append(&vuk->audio.tasks_mutex, vuk->audio.tasks, task, param);
		break;
	case VUK_TASK_DESTROY:
		os_task_queue_queue_task(vuk->destruction_task_queue, task, param);
		break;
	default:
		break;
	}
}

bool is_known_type(enum vuk_task_type type)
{
	return type >= VUK_TASK_UI && type <= VUK_TASK_DESTROY;
}

void drop_ui_task(void)
{
	blog(LOG_ERROR, "UI task could not be queued, there's no UI task handler!");
}

} // namespace

void vuk_mark_graphics_thread(void)
{
	is_graphics_thread = true;
}

void vuk_mark_audio_thread(void)
{
	is_audio_thread = true;
}

void vuk_run_queued_tasks(pthread_mutex_t *mutex, std::vector<vuk_callback_entry<vuk_task_t>> &tasks)
{
	// Each task runs under the mutex, so entries appended meanwhile run in the same pass.
	for (;;) {
		mutex_lock lock(mutex);
		if (tasks.empty())
			return;
		// The entry is copied and removed before it runs, so the task no longer depends on the
		// vector's storage, which an append could move.
		vuk_callback_entry<vuk_task_t> entry = tasks.front();
		tasks.erase(tasks.begin());
		entry.function(entry.param);
	}
}

void vuk_set_ui_task_handler(vuk_task_handler_t handler)
{
	vuk->ui_task_handler = handler;
	// The handler is given the marking task first, so whichever thread it runs tasks on becomes
	// the UI thread for vuk_in_task_thread.
	if (handler)
		handler(mark_ui_thread_task, nullptr, false);
	else
		drop_ui_task();
}

bool vuk_in_task_thread(enum vuk_task_type type)
{
	switch (type) {
	case VUK_TASK_UI:
		return is_ui_thread;
	case VUK_TASK_GRAPHICS:
		return is_graphics_thread;
	case VUK_TASK_AUDIO:
		return is_audio_thread;
	case VUK_TASK_DESTROY:
		return vuk && vuk->destruction_task_queue && os_task_queue_inside(vuk->destruction_task_queue);
	default:
		return false;
	}
}

void vuk_queue_task(enum vuk_task_type type, vuk_task_t task, void *param, bool wait)
{
	if (!vuk)
		return;
	if (type == VUK_TASK_UI) {
		if (vuk->ui_task_handler)
			vuk->ui_task_handler(task, param, wait);
		else
			drop_ui_task();
		return;
	}
	// A task for the calling thread runs at once, even without wait and ahead of those already
	// queued. Waiting on its own queue would block the thread that has to empty it.
	if (vuk_in_task_thread(type)) {
		task(param);
		return;
	}
	// Unknown types must not reach the wait below: queue_without_wait drops them, so the event
	// would never be signalled.
	if (!wait || !is_known_type(type)) {
		queue_without_wait(type, task, param);
		return;
	}

	signalled_task wrapper = {task, param, nullptr};
	if (os_event_init(&wrapper.event, OS_EVENT_TYPE_MANUAL) != 0) {
		queue_without_wait(type, task, param);
		return;
	}
	queue_without_wait(type, run_and_signal_task, &wrapper);
	os_event_wait(wrapper.event);
	os_event_destroy(wrapper.event);
}

bool vuk_wait_for_destroy_queue(void)
{
	// Without both threads running, nobody would pick up the markers and the waits would not end.
	// vuk_shutdown drains the destruction queue itself when this gives false.
	if (!vuk || !vuk->video.thread_running || !vuk->audio.output)
		return false;

	os_event *event = nullptr;
	if (os_event_init(&event, OS_EVENT_TYPE_AUTO) != 0)
		return false;
	signalled_task wrapper = {nullptr, nullptr, event};

	if (vuk_in_task_thread(VUK_TASK_GRAPHICS)) {
		// The try takes the signal straight back, so the audio wait further down starts from an
		// unsignalled event.
		os_event_signal(event);
		os_event_try(event);
	} else {
		// The event resets itself when the wait returns, so the same wrapper can serve the audio
		// marker next.
		append(&vuk->video.tasks_mutex, vuk->video.tasks, run_and_signal_task, &wrapper);
		os_event_wait(event);
	}

	if (vuk_in_task_thread(VUK_TASK_AUDIO))
		os_event_signal(event);
	else
		append(&vuk->audio.tasks_mutex, vuk->audio.tasks, run_and_signal_task, &wrapper);
	os_event_wait(event);
	os_event_destroy(event);

	// This wait comes last because tasks that ran ahead of the two markers may have put destroys
	// on this queue.
	return os_task_queue_wait(vuk->destruction_task_queue);
}
