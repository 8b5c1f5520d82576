// A device kept streaming on a thread of its own: frames go to the sink with the device's times;
// when the device goes away the frames stop and that is logged, and it is opened again when it
// comes back.
#pragma once

#include "v4l2-device.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class v4l2_capture {
      public:
	using frame_sink = std::function<void(const v4l2_frame &frame)>;

	v4l2_capture(std::shared_ptr<v4l2_system> system, v4l2_request request, frame_sink sink,
		     std::chrono::milliseconds retry_interval = std::chrono::seconds(1));
	~v4l2_capture();
	v4l2_capture(const v4l2_capture &) = delete;
	v4l2_capture &operator=(const v4l2_capture &) = delete;

	bool streaming() const;

      private:
	void run();
	// False when stopping.
	bool wait_retry();

	std::shared_ptr<v4l2_system> system;
	const v4l2_request request;
	const frame_sink sink;
	const std::chrono::milliseconds retry_interval;
	mutable std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	bool is_streaming = false;
	std::thread thread;
};
