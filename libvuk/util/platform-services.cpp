// Keeping the machine awake, random UUIDs and high-performance requests.
#include "platform.h"
#include "platform-screensaver-internal.hpp"

#include "base.h"
#include "bmem.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>

struct os_inhibit_info {
	bool active;
	char *reason;
	// Null while inactive, and while active when no screensaver answered.
	libvuk::os::screensaver_inhibition *inhibition;
};

namespace {

bool fill_random(unsigned char *bytes, size_t size, int &error)
{
	size_t filled = 0;
	while (filled < size) {
		ssize_t got = getrandom(bytes + filled, size - filled, 0);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			error = errno;
			return false;
		}
		filled += static_cast<size_t>(got);
	}
	return true;
}

// A system call per UUID is most of the cost of creating an object, so each thread draws the
// kernel's random bytes a page at a time.
struct random_pool {
	unsigned char bytes[4096];
	size_t left = 0;
};

thread_local random_pool pool;

// A forked child must not hand out the bytes its parent already holds.
void forget_pool_in_child(void)
{
	pool.left = 0;
}

bool take_random(unsigned char *bytes, size_t size, int &error)
{
	static pthread_once_t fork_guard = PTHREAD_ONCE_INIT;
	pthread_once(&fork_guard, [] { pthread_atfork(nullptr, nullptr, forget_pool_in_child); });

	if (pool.left < size) {
		if (!fill_random(pool.bytes, sizeof(pool.bytes), error))
			return false;
		pool.left = sizeof(pool.bytes);
	}
	memcpy(bytes, pool.bytes + sizeof(pool.bytes) - pool.left, size);
	pool.left -= size;
	return true;
}

} // namespace

extern "C" {

os_inhibit_t *os_inhibit_sleep_create(const char *reason)
{
	auto *info = static_cast<os_inhibit_t *>(bzalloc(sizeof(os_inhibit_t)));
	info->reason = bstrdup(reason ? reason : "");
	return info;
}

bool os_inhibit_sleep_set_active(os_inhibit_t *info, bool active)
{
	if (!info || info->active == active)
		return false;
	if (active) {
		info->inhibition = libvuk::os::inhibit_screensaver(info->reason);
	} else {
		libvuk::os::release_screensaver(info->inhibition);
		info->inhibition = nullptr;
	}
	info->active = active;
	return true;
}

void os_inhibit_sleep_destroy(os_inhibit_t *info)
{
	if (!info)
		return;
	if (info->active)
		os_inhibit_sleep_set_active(info, false);
	bfree(info->reason);
	bfree(info);
}

char *os_generate_uuid(void)
{
	unsigned char b[16];
	int error = 0;
	if (!take_random(b, sizeof(b), error))
		bcrash("Failed to get UUID, getrandom: %d", error);

	// Version 4 (random), variant of RFC 4122.
	b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
	b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);

	static const char digits[] = "0123456789abcdef";
	auto *text = static_cast<char *>(bmalloc(37));
	char *out = text;
	for (size_t i = 0; i < sizeof(b); i++) {
		if (i == 4 || i == 6 || i == 8 || i == 10)
			*out++ = '-';
		*out++ = digits[b[i] >> 4];
		*out++ = digits[b[i] & 0x0F];
	}
	*out = '\0';
	return text;
}

void *os_request_high_performance(const char *)
{
	return nullptr;
}

void os_end_high_performance(void *) {}

} // extern "C"
