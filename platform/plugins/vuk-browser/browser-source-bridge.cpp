// The browser source's hand-over of pictures from Qt's GUI thread to the core.
#include "browser-source-bridge.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/vuk-source-frame.h"

#include <QImage>

void browser_source_bridge::output(const QImage &picture)
{
	vuk_source_frame frame = {};
	// The core copies the planes before it returns, so the picture's own bits are lent.
	frame.data[0] = const_cast<uint8_t *>(picture.constBits());
	frame.linesize[0] = static_cast<uint32_t>(picture.bytesPerLine());
	frame.width = static_cast<uint32_t>(picture.width());
	frame.height = static_cast<uint32_t>(picture.height());
	frame.format = VIDEO_FORMAT_BGRA;
	frame.full_range = true;
	frame.timestamp = os_gettime_ns();
	std::lock_guard lock(mutex);
	if (source)
		vuk_source_output_video(source, &frame);
}

void browser_source_bridge::clear()
{
	std::lock_guard lock(mutex);
	if (source)
		vuk_source_output_video(source, nullptr);
}

void browser_source_bridge::close()
{
	std::lock_guard lock(mutex);
	source = nullptr;
}

void browser_source_bridge::set_load_error(std::string text)
{
	std::lock_guard lock(mutex);
	if (text == error)
		return;
	error = std::move(text);
	// Properties open now show the reason, or drop it, without being opened again; they read it
	// back through load_error on this thread, under this lock.
	if (source)
		vuk_source_update_properties(source);
}

std::string browser_source_bridge::load_error() const
{
	std::lock_guard lock(mutex);
	return error;
}

std::string browser_source_bridge::source_name() const
{
	std::lock_guard lock(mutex);
	const char *name = source ? vuk_source_get_name(source) : nullptr;
	return name ? name : "";
}
