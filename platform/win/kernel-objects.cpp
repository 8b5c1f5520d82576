// Kernel objects over POSIX. Every event shares one lock and one condition, so a wait on several
// events needs nothing more than a wait on one.
#include "kernel-objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "wide-text.h"

namespace {

// A HANDLE made here is a pointer to this base. The virtual destructor lets CloseHandle delete an
// object without knowing its kind, and makes the type polymorphic, so that dynamic_cast in
// as_event and as_descriptor can refuse a handle of the other kind.
struct KernelObject {
	virtual ~KernelObject() = default;
};

// CreateEventW fills both fields before anyone else has the handle. After that manual_reset stays
// as it is, and set is read and written under event_lock.
struct Event final : KernelObject {
	bool manual_reset = false;
	bool set = false;
};

// Owns the file descriptor, for opened files and shared memory alike. Closing it does not end a
// view made from it, since a mapping outlives its descriptor.
struct Descriptor final : KernelObject {
	explicit Descriptor(int descriptor) : descriptor(descriptor) {}
	~Descriptor() override { close(descriptor); }
	int descriptor;
};

std::mutex event_lock;
std::condition_variable event_changed;

std::mutex view_lock;
// The length of each live view by its start address: munmap needs it, and UnmapViewOfFile is given
// only the address. Guarded by view_lock.
std::map<const void *, size_t> view_sizes;

Event *as_event(HANDLE handle)
{
	return handle ? dynamic_cast<Event *>(static_cast<KernelObject *>(handle)) : nullptr;
}

Descriptor *as_descriptor(HANDLE handle)
{
	if (!handle || handle == INVALID_HANDLE_VALUE)
		return nullptr;
	return dynamic_cast<Descriptor *>(static_cast<KernelObject *>(handle));
}

// The index of the first event set, taking it when it resets by itself; -1 when none is.
int take_set_event(Event *const *events, DWORD count)
{
	for (DWORD i = 0; i < count; i++) {
		if (events[i]->set) {
			if (!events[i]->manual_reset)
				events[i]->set = false;
			return static_cast<int>(i);
		}
	}
	return -1;
}

} // namespace

BOOL CloseHandle(HANDLE handle)
{
	if (!handle || handle == INVALID_HANDLE_VALUE)
		return FALSE;
	// Runs the destructor of the actual kind. The handle is dangling afterwards and must not be
	// used or closed again.
	delete static_cast<KernelObject *>(handle);
	return TRUE;
}

HANDLE CreateEventW(void *, BOOL manual_reset, BOOL initially_set, LPCWSTR name)
{
	if (name)
		return nullptr; // named events are not needed here
	auto *event = new Event;
	event->manual_reset = manual_reset;
	event->set = initially_set;
	// Converted to the base before it becomes a HANDLE, because as_event and CloseHandle cast the
	// bare pointer back to KernelObject.
	return static_cast<KernelObject *>(event);
}

namespace {

BOOL put_event(HANDLE handle, bool set)
{
	Event *event = as_event(handle);
	if (!event)
		return FALSE;
	// Changing the flag under the lock keeps a waiter from missing it between its check and its
	// sleep.
	std::lock_guard guard(event_lock);
	event->set = set;
	// All waiters are woken because they share one condition while waiting for different events;
	// waking just one might pick a thread that has no use for this event.
	if (set)
		event_changed.notify_all();
	return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE handle)
{
	return put_event(handle, true);
}

BOOL ResetEvent(HANDLE handle)
{
	return put_event(handle, false);
}

DWORD WaitForSingleObject(HANDLE event, DWORD timeout_ms)
{
	return WaitForMultipleObjects(1, &event, FALSE, timeout_ms);
}

// Each handle must be an event, and must stay open until the call returns, since the wait works on
// the bare pointers.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD timeout_ms)
{
	constexpr DWORD most_objects = 64;
	if (wait_all || count == 0 || count > most_objects || !handles)
		return WAIT_FAILED;
	Event *events[most_objects];
	for (DWORD i = 0; i < count; i++) {
		events[i] = as_event(handles[i]);
		if (!events[i])
			return WAIT_FAILED;
	}
	std::unique_lock guard(event_lock);
	int index = -1;
	// Runs with the lock held, before sleeping and after each wake-up. A timeout of 0 therefore
	// still takes an event that is already set, and a wake-up for someone else's event goes back
	// to sleep.
	const auto ready = [&] { return (index = take_set_event(events, count)) >= 0; };
	if (timeout_ms == INFINITE)
		event_changed.wait(guard, ready);
	else
		event_changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), ready);
	return index < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(index);
}

void Sleep(DWORD ms)
{
	if (ms == 0)
		std::this_thread::yield();
	else
		std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count)
{
	if (!count)
		return FALSE;
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Counts nanoseconds, which must agree with the frequency reported below: 2 s and 5 ns give
	// 2,000,000,005. The monotonic clock does not jump when the time of day is set.
	count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
	return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency)
{
	if (!frequency)
		return FALSE;
	frequency->QuadPart = 1'000'000'000;
	return TRUE;
}

// For session "a", user 1000 and name "x/y" the result is "/a.u1000.x_y". Slashes are replaced
// because a portable shared-memory name has only the leading one. A writer must build its name the
// same way to be found.
std::string shared_memory_name(LPCWSTR name)
{
	const char *session = std::getenv("VUK_OBJECT_NAMESPACE");
	std::string out = "/";
	if (session && session[0])
		out += std::string(session) + ".";
	// Each user's objects have names of their own: no other account can take a name first.
	out += "u" + std::to_string(geteuid()) + ".";
	for (char character : utf8_from_wide(name ? name : L""))
		out += character == '/' ? '_' : character;
	return out;
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name)
{
	if (access != FILE_MAP_READ || !name || !name[0])
		return nullptr;
	const int descriptor = shm_open(shared_memory_name(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
	if (descriptor < 0)
		return nullptr;
	// Only the user's own writer may feed the reader.
	struct stat status {};
	// Asked of the open descriptor and not of the name, so the answer concerns the very object
	// that will be mapped.
	if (fstat(descriptor, &status) != 0 || status.st_uid != geteuid()) {
		close(descriptor);
		return nullptr;
	}
	return static_cast<KernelObject *>(new Descriptor(descriptor));
}

const void *MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, size_t length)
{
	Descriptor *object = as_descriptor(mapping);
	if (!object || access != FILE_MAP_READ || offset_high || offset_low || length)
		return nullptr;
	struct stat status {};
	// An empty object is refused, as mmap does not accept length 0. The size is the one at this
	// moment; later growth is not part of the view.
	if (fstat(object->descriptor, &status) != 0 || status.st_size <= 0)
		return nullptr;
	const auto size = static_cast<size_t>(status.st_size);
	void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, object->descriptor, 0);
	if (view == MAP_FAILED)
		return nullptr;
	std::lock_guard guard(view_lock);
	view_sizes[view] = size;
	return view;
}

BOOL UnmapViewOfFile(const void *view)
{
	size_t size = 0;
	{
		std::lock_guard guard(view_lock);
		auto found = view_sizes.find(view);
		if (found == view_sizes.end())
			return FALSE;
		size = found->second;
		// Forgotten before it is unmapped: once munmap has run, another thread may be given the
		// same address, and its new entry must not be the one erased.
		view_sizes.erase(found);
	}
	return munmap(const_cast<void *>(view), size) == 0;
}

size_t VirtualQuery(const void *address, MEMORY_BASIC_INFORMATION *info, size_t info_size)
{
	if (!info || info_size < sizeof(MEMORY_BASIC_INFORMATION))
		return 0;
	std::lock_guard guard(view_lock);
	// Finds the first view that starts beyond the address, so the one before it is the only view
	// that can contain it.
	auto after = view_sizes.upper_bound(address);
	if (after == view_sizes.begin())
		return 0;
	const auto &[start, size] = *std::prev(after);
	if (static_cast<const BYTE *>(address) >= static_cast<const BYTE *>(start) + size)
		return 0;
	info->BaseAddress = start;
	// Counts from the address to the end of the view: for a view at 0x1000 of 0x2000 bytes,
	// address 0x1800 gives 0x1800. BaseAddress remains the start of the view.
	info->RegionSize =
		size - static_cast<size_t>(static_cast<const BYTE *>(address) - static_cast<const BYTE *>(start));
	return sizeof(MEMORY_BASIC_INFORMATION);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, void *, DWORD disposition, DWORD, HANDLE)
{
	if (!path || access != GENERIC_READ || disposition != OPEN_EXISTING)
		return INVALID_HANDLE_VALUE;
	const int descriptor = open(utf8_from_wide(path).c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return INVALID_HANDLE_VALUE;
	return static_cast<KernelObject *>(new Descriptor(descriptor));
}

// May deliver fewer bytes than asked for. The end of the file is a success with a count of 0, so
// callers must look at read_count.
BOOL ReadFile(HANDLE file, void *buffer, DWORD size, DWORD *read_count, void *)
{
	Descriptor *object = as_descriptor(file);
	if (read_count)
		*read_count = 0;
	if (!object || (!buffer && size))
		return FALSE;
	ssize_t got;
	do {
		// A read interrupted by a signal before any data came is simply tried again.
		got = read(object->descriptor, buffer, size);
	} while (got < 0 && errno == EINTR);
	if (got < 0)
		return FALSE;
	if (read_count)
		*read_count = static_cast<DWORD>(got);
	return TRUE;
}
