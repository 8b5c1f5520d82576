// Debug markers around groups of GPU work, named plainly or through a format.
#include "graphics-calls-internal.hpp"

#include <cstdarg>
#include <cstdio>

// Marker begins and ends go to the back end when gs_valid passes, with "(null)" standing in for a
// null name.
void gs_debug_marker_begin(const float color[4], const char *markername)
{
	if (gs_valid(__func__))
		backend().device_debug_marker_begin(device(), markername ? markername : "(null)", color);
}

void gs_debug_marker_begin_format(const float color[4], const char *format, ...)
{
	if (!format) {
		gs_debug_marker_begin(color, nullptr);
		return;
	}

	// vsnprintf keeps at most 63 characters and the closing zero, so a longer name is cut short.
	char markername[64];
	va_list args;
	va_start(args, format);
	vsnprintf(markername, sizeof(markername), format, args);
	va_end(args);
	gs_debug_marker_begin(color, markername);
}

void gs_debug_marker_end(void)
{
	if (gs_valid(__func__))
		backend().device_debug_marker_end(device());
}
