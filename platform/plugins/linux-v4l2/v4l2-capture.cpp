// The capture thread: open, stream until the device fails, log the loss once, try again at each
// interval until it answers, log its return.
#include "v4l2-capture.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/threading.h"

#include <cerrno>
#include <cstring>

namespace {

// How long one wait for a frame lasts, so that a stop is seen soon.
constexpr int frame_wait_ms = 100;

} // namespace

v4l2_capture::v4l2_capture(std::shared_ptr<v4l2_system> system, v4l2_request request, frame_sink sink,
			   std::chrono::milliseconds retry_interval)
    : system(std::move(system)), request(std::move(request)), sink(std::move(sink)), retry_interval(retry_interval)
{
	thread = std::thread(&v4l2_capture::run, this);
}

v4l2_capture::~v4l2_capture()
{
	{
		std::lock_guard lock(mutex);
		stopping = true;
	}
	wake.notify_all();
	thread.join();
}

bool v4l2_capture::streaming() const
{
	std::lock_guard lock(mutex);
	return is_streaming;
}

bool v4l2_capture::wait_retry()
{
	std::unique_lock lock(mutex);
	return !wake.wait_for(lock, retry_interval, [this] { return stopping; });
}

void v4l2_capture::run()
{
	os_set_thread_name("v4l2 capture");
	bool lost = false;
	bool reported_closed = false;
	for (;;) {
		{
			std::lock_guard lock(mutex);
			if (stopping)
				return;
		}
		std::unique_ptr<v4l2_stream> stream = v4l2_stream::open(system, request);
		if (!stream) {
			if (!reported_closed && !lost)
				blog(LOG_WARNING, "v4l2_input: cannot open '%s': %s", request.path.c_str(),
				     strerror(errno));
			reported_closed = true;
			if (!wait_retry())
				return;
			continue;
		}
		if (lost)
			blog(LOG_INFO, "v4l2_input: '%s' is back", request.path.c_str());
		lost = false;
		reported_closed = false;
		{
			std::lock_guard lock(mutex);
			is_streaming = true;
		}
		for (;;) {
			{
				std::lock_guard lock(mutex);
				if (stopping)
					break;
			}
			if (stream->next_frame(frame_wait_ms, sink) == v4l2_stream::result::failed) {
				blog(LOG_WARNING, "v4l2_input: '%s' stopped giving frames (unplugged?)",
				     request.path.c_str());
				lost = true;
				break;
			}
		}
		stream.reset();
		{
			std::lock_guard lock(mutex);
			is_streaming = false;
		}
		if (lost && !wait_retry())
			return;
	}
}
