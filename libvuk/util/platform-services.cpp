// Keeping the machine awake, random UUIDs and high-performance requests.
#include "platform.h"
#include "platform-screensaver-internal.hpp"

#include "base.h"
#include "bmem.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

struct os_inhibit_info {
	bool active;
	char *reason;
	// Null while inactive, and while active when no screensaver answered.
	vuk::os::screensaver_inhibition *inhibition;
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
		info->inhibition = vuk::os::inhibit_screensaver(info->reason);
	} else {
		vuk::os::release_screensaver(info->inhibition);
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
	if (!fill_random(b, sizeof(b), error))
		bcrash("Failed to get UUID, getrandom: %d", error);

	// Version 4 (random), variant of RFC 4122.
	b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
	b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);

	auto *text = static_cast<char *>(bmalloc(37));
	snprintf(text, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
		 b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
	return text;
}

void *os_request_high_performance(const char *)
{
	return nullptr;
}

void os_end_high_performance(void *) {}

} // extern "C"
