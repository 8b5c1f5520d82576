// The core library's log lines dropped: a fuzzer runs the same failing paths millions of times.
#pragma once

#include "util/base.h"

#include <cstdarg>

namespace vuk_fuzz {

inline void drop_log_line(int, const char *, va_list, void *) {}

inline void quiet_libvuk_logs()
{
	static const bool installed = (base_set_log_handler(drop_log_line, nullptr), true);
	(void)installed;
}

} // namespace vuk_fuzz
