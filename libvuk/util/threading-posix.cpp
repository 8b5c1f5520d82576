// Threads, events and semaphores over POSIX threads.
#include "threading.h"
#include "base.h"
#include "bmem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <semaphore.h>
#include <string>

namespace {

enum class handle_kind { event, semaphore };

// Events and semaphores are closed by one body, as kernel handles are.
struct kernel_handle {
	handle_kind kind;
};

} // namespace

struct os_event : kernel_handle {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	bool signalled = false;
	bool manual = false;
};

struct os_sem : kernel_handle {
	sem_t sem;
	// Set by the first failed wait, so later waits answer at once instead of blocking on a
	// broken object.
	std::atomic<bool> broken{false};
};

namespace {

template <typename T> T *new_handle(handle_kind kind)
{
	T *handle = new (bzalloc(sizeof(T))) T{};
	handle->kind = kind;
	return handle;
}

template <typename T> void free_handle(T *handle)
{
	handle->~T();
	bfree(handle);
}

void close_handle(kernel_handle *handle)
{
	if (!handle)
		return;
	if (handle->kind == handle_kind::event) {
		auto *event = static_cast<os_event *>(handle);
		pthread_cond_destroy(&event->cond);
		pthread_mutex_destroy(&event->mutex);
		free_handle(event);
	} else {
		auto *sem = static_cast<os_sem *>(handle);
		sem_destroy(&sem->sem);
		free_handle(sem);
	}
}

// Timed waits run on the monotonic clock so a wall-clock change cannot stretch them.
bool init_event_sync(os_event *event)
{
	pthread_condattr_t attr;
	if (pthread_condattr_init(&attr) != 0)
		return false;
	bool made =
		pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&event->cond, &attr) == 0;
	pthread_condattr_destroy(&attr);
	if (!made)
		return false;
	if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
		pthread_cond_destroy(&event->cond);
		return false;
	}
	return true;
}

timespec deadline_after(uint32_t milliseconds)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	uint64_t nanoseconds = (uint64_t)now.tv_nsec + (uint64_t)(milliseconds % 1000) * 1000000;
	now.tv_sec += (time_t)(milliseconds / 1000 + nanoseconds / 1000000000);
	now.tv_nsec = (long)(nanoseconds % 1000000000);
	return now;
}

// Waits under the event's mutex; a null deadline waits without limit.
int wait_for_event(os_event *event, const timespec *deadline)
{
	if (!event || pthread_mutex_lock(&event->mutex) != 0)
		return EINVAL;
	int ret = 0;
	while (!event->signalled && ret == 0)
		ret = deadline ? pthread_cond_timedwait(&event->cond, &event->mutex, deadline)
			       : pthread_cond_wait(&event->cond, &event->mutex);
	if (event->signalled) {
		if (!event->manual)
			event->signalled = false;
		ret = 0;
	} else if (ret != ETIMEDOUT) {
		ret = EINVAL;
	}
	pthread_mutex_unlock(&event->mutex);
	return ret;
}

// Always readable, even from a signal handler; points into the slot below while it lives.
thread_local const char *current_thread_name = nullptr;

struct thread_name_slot {
	std::string name;
	~thread_name_slot() { current_thread_name = nullptr; }
};
thread_local thread_name_slot owned_thread_name;

// The kernel keeps 15 bytes of a name; cut there without splitting a UTF-8 sequence.
constexpr size_t kernel_name_limit = 15;

size_t kernel_name_length(const std::string &name)
{
	if (name.size() <= kernel_name_limit)
		return name.size();
	size_t cut = kernel_name_limit;
	while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
		cut--;
	return cut;
}

} // namespace

extern "C" {

int mutex_init_recursive(pthread_mutex_t *mutex)
{
	pthread_mutexattr_t attr;
	int ret = pthread_mutexattr_init(&attr);
	if (ret != 0)
		return ret;
	ret = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	if (ret == 0)
		ret = pthread_mutex_init(mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	return ret;
}

int os_event_init(os_event **event, enum os_event_type type)
{
	auto *made = new_handle<os_event>(handle_kind::event);
	if (!init_event_sync(made)) {
		free_handle(made);
		return -1;
	}
	made->manual = type == OS_EVENT_TYPE_MANUAL;
	*event = made;
	return 0;
}

void os_event_destroy(os_event *event)
{
	close_handle(event);
}

int os_event_wait(os_event *event)
{
	return wait_for_event(event, nullptr);
}

int os_event_timedwait(os_event *event, uint32_t milliseconds)
{
	timespec deadline = deadline_after(milliseconds);
	return wait_for_event(event, &deadline);
}

int os_event_try(os_event *event)
{
	if (!event || pthread_mutex_lock(&event->mutex) != 0)
		return EINVAL;
	int ret = EAGAIN;
	if (event->signalled) {
		if (!event->manual)
			event->signalled = false;
		ret = 0;
	}
	pthread_mutex_unlock(&event->mutex);
	return ret;
}

int os_event_signal(os_event *event)
{
	if (!event || pthread_mutex_lock(&event->mutex) != 0)
		return EINVAL;
	event->signalled = true;
	int ret = event->manual ? pthread_cond_broadcast(&event->cond) : pthread_cond_signal(&event->cond);
	pthread_mutex_unlock(&event->mutex);
	return ret == 0 ? 0 : EINVAL;
}

void os_event_reset(os_event *event)
{
	if (!event || pthread_mutex_lock(&event->mutex) != 0)
		return;
	event->signalled = false;
	pthread_mutex_unlock(&event->mutex);
}

int os_sem_init(os_sem **sem, int value)
{
	if (value < 0)
		return -1;
	auto *made = new_handle<os_sem>(handle_kind::semaphore);
	if (sem_init(&made->sem, 0, (unsigned int)value) != 0) {
		free_handle(made);
		return -1;
	}
	*sem = made;
	return 0;
}

void os_sem_destroy(os_sem *sem)
{
	close_handle(sem);
}

int os_sem_post(os_sem *sem)
{
	if (!sem)
		return -1;
	return sem_post(&sem->sem) == 0 ? 0 : -1;
}

int os_sem_wait(os_sem *sem)
{
	if (!sem || sem->broken.load())
		return -1;
	int ret;
	do {
		ret = sem_wait(&sem->sem);
	} while (ret != 0 && errno == EINTR);
	if (ret == 0)
		return 0;
	int error = errno;
	if (!sem->broken.exchange(true))
		blog(LOG_ERROR, "os_sem_wait: sem_wait failed: %s", strerrordesc_np(error));
	return -1;
}

void os_set_thread_name(const char *name)
{
	// Hide the old text from a crash report while the string is replaced.
	current_thread_name = nullptr;
	std::atomic_signal_fence(std::memory_order_seq_cst);
	owned_thread_name.name = name ? name : "";
	std::atomic_signal_fence(std::memory_order_seq_cst);
	current_thread_name = owned_thread_name.name.c_str();

	char kernel_name[kernel_name_limit + 1];
	size_t length = kernel_name_length(owned_thread_name.name);
	memcpy(kernel_name, owned_thread_name.name.data(), length);
	kernel_name[length] = 0;
	pthread_setname_np(pthread_self(), kernel_name);
}

const char *os_get_thread_name(void)
{
	return current_thread_name;
}

} // extern "C"
