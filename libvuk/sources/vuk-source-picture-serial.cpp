// A source's picture serial: the view's picture key reads it to know a still picture unchanged.
// Serials come from one counter, so a source made where a destroyed one lived never repeats one.
#include "vuk-source-internal.hpp"

#include <atomic>

void vuk_source_picture_changed(vuk_source *source)
{
	static std::atomic<uint64_t> last_serial{0};
	if (vuk_source_valid(source, "vuk_source_picture_changed"))
		source->picture_serial.store(last_serial.fetch_add(1) + 1);
}
