// The worker task queue: jobs run one after another, in queue order, on the queue's own thread.
#include "task-queue.h"
#include "task-queue-failure-point-internal.hpp"
#include "task-queue-pending-internal.hpp"
#include "bmem.h"
#include "threading.h"

#include <atomic>
#include <deque>
#include <new>
#include <pthread.h>

namespace {

struct queued_task {
	os_task task;
	void *param;
};

// Starts at 1 so no queue ever has id 0, the id of threads that serve no queue.
std::atomic<int32_t> last_queue_id{1};

thread_local int32_t worker_queue_id = 0;
thread_local bool worker_stop = false;

void wait_marker(void *param);

void stop_marker(void *)
{
	worker_stop = true;
}

} // namespace

struct os_task_queue {
	pthread_t thread;
	os_sem *sem = nullptr;
	int32_t id = 0;
	bool waiting = false;
	bool ran_while_waiting = false;
	// Set when the worker left its loop on a failed wait: nothing queued runs any more.
	bool worker_gone = false;
	std::atomic<bool> fail_next_wait{false};
	// Each wait has its own done flag: a shared auto-reset event would merge the wake-ups of
	// concurrent waits and leave one of them blocked for good.
	pthread_cond_t drained;
	pthread_mutex_t mutex;
	std::deque<queued_task> tasks;
};

namespace {

// Lives on the waiting caller's stack; touched only under the queue's mutex.
struct wait_request {
	os_task_queue *queue;
	bool done;
};

void wait_marker(void *param)
{
	auto *request = static_cast<wait_request *>(param);
	os_task_queue *queue = request->queue;
	pthread_mutex_lock(&queue->mutex);
	request->done = true;
	pthread_mutex_unlock(&queue->mutex);
	pthread_cond_broadcast(&queue->drained);
}

// Appends under the mutex, then counts the job on the semaphore; false once the worker is gone.
bool push_task(os_task_queue *queue, os_task task, void *param)
{
	pthread_mutex_lock(&queue->mutex);
	const bool accepted = !queue->worker_gone;
	if (accepted)
		queue->tasks.push_back({task, param});
	pthread_mutex_unlock(&queue->mutex);
	if (accepted)
		os_sem_post(queue->sem);
	return accepted;
}

// After a failed wait no job runs again: every wait still queued is answered now, and later
// calls answer at once, so no caller blocks for ever on a worker that is not there.
void leave_after_failure(os_task_queue *queue)
{
	pthread_mutex_lock(&queue->mutex);
	queue->worker_gone = true;
	for (const queued_task &job : queue->tasks)
		if (job.task == wait_marker)
			static_cast<wait_request *>(job.param)->done = true;
	std::erase_if(queue->tasks, [](const queued_task &job) { return job.task == wait_marker; });
	pthread_mutex_unlock(&queue->mutex);
	pthread_cond_broadcast(&queue->drained);
}

queued_task take_front(os_task_queue *queue)
{
	queued_task job = queue->tasks.front();
	queue->tasks.pop_front();
	return job;
}

// A marker taken while jobs remain goes back to the end and the next job runs on its count.
void defer_marker(os_task_queue *queue, queued_task &job, os_task marker)
{
	if (!queue->tasks.empty() && job.task == marker) {
		queue->tasks.push_back(job);
		job = take_front(queue);
	}
}

void *worker_main(void *param)
{
	auto *queue = static_cast<os_task_queue *>(param);
	worker_queue_id = queue->id;
	os_set_thread_name("tiny_tubular_task_thread");

	while (!worker_stop) {
		if (os_sem_wait(queue->sem) != 0 || queue->fail_next_wait.exchange(false)) {
			leave_after_failure(queue);
			break;
		}

		pthread_mutex_lock(&queue->mutex);
		if (queue->tasks.empty()) {
			pthread_mutex_unlock(&queue->mutex);
			continue;
		}
		queued_task job = take_front(queue);
		defer_marker(queue, job, wait_marker);
		defer_marker(queue, job, stop_marker);
		if (queue->waiting) {
			if (job.task == wait_marker)
				queue->waiting = false;
			else
				queue->ran_while_waiting = true;
		}
		pthread_mutex_unlock(&queue->mutex);

		job.task(job.param);
	}
	return nullptr;
}

enum class made_parts { none, mutex, condition };

// Releases in reverse order of creation; the semaphore calls ignore one never made.
void release_queue(os_task_queue *queue, made_parts made)
{
	os_sem_destroy(queue->sem);
	if (made >= made_parts::condition)
		pthread_cond_destroy(&queue->drained);
	if (made >= made_parts::mutex)
		pthread_mutex_destroy(&queue->mutex);
	queue->~os_task_queue();
	bfree(queue);
}

} // namespace

extern "C" {

os_task_queue *os_task_queue_create(void)
{
	auto *queue = new (bzalloc(sizeof(os_task_queue))) os_task_queue{};
	queue->id = last_queue_id.fetch_add(1) + 1;

	if (pthread_mutex_init(&queue->mutex, nullptr) != 0) {
		release_queue(queue, made_parts::none);
		return nullptr;
	}
	if (pthread_cond_init(&queue->drained, nullptr) != 0) {
		release_queue(queue, made_parts::mutex);
		return nullptr;
	}
	if (os_sem_init(&queue->sem, 0) != 0 || pthread_create(&queue->thread, nullptr, worker_main, queue) != 0) {
		release_queue(queue, made_parts::condition);
		return nullptr;
	}
	return queue;
}

bool os_task_queue_queue_task(os_task_queue *queue, os_task task, void *param)
{
	if (!queue)
		return false;
	return push_task(queue, task, param);
}

bool os_task_queue_wait(os_task_queue *queue)
{
	if (!queue)
		return false;

	wait_request request{queue, false};
	pthread_mutex_lock(&queue->mutex);
	if (queue->worker_gone) {
		pthread_mutex_unlock(&queue->mutex);
		return false;
	}
	queue->waiting = true;
	queue->ran_while_waiting = false;
	queue->tasks.push_back({wait_marker, &request});
	pthread_mutex_unlock(&queue->mutex);
	os_sem_post(queue->sem);

	pthread_mutex_lock(&queue->mutex);
	while (!request.done)
		pthread_cond_wait(&queue->drained, &queue->mutex);
	bool ran = queue->ran_while_waiting;
	pthread_mutex_unlock(&queue->mutex);
	return ran;
}

bool os_task_queue_inside(os_task_queue *queue)
{
	return queue && worker_queue_id == queue->id;
}

void os_task_queue_fail_next_wait(os_task_queue *queue)
{
	if (!queue)
		return;
	queue->fail_next_wait = true;
	os_sem_post(queue->sem);
}

size_t os_task_queue_pending(os_task_queue *queue)
{
	pthread_mutex_lock(&queue->mutex);
	const size_t pending = queue->tasks.size();
	pthread_mutex_unlock(&queue->mutex);
	return pending;
}

void os_task_queue_destroy(os_task_queue *queue)
{
	if (!queue)
		return;
	push_task(queue, stop_marker, nullptr);
	pthread_join(queue->thread, nullptr);
	release_queue(queue, made_parts::condition);
}

} // extern "C"
