// The device calls the video-device code and the virtual camera's loopback writer make, behind one
// interface, so that tests can put a fake device below them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class v4l2_system {
      public:
	virtual ~v4l2_system() = default;
	// The device nodes that may be cameras, sorted.
	virtual std::vector<std::string> device_paths() = 0;
	// As the system calls: -1 with errno set on failure.
	virtual int open(const std::string &path) = 0;
	virtual void close(int fd) = 0;
	virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
	virtual void *mmap(size_t length, int fd, off_t offset) = 0; // null on failure
	virtual void munmap(void *address, size_t length) = 0;
	// 1 when a frame can be taken, 0 after the time (milliseconds), -1 when the device failed.
	virtual int wait_readable(int fd, int timeout_ms) = 0;
	// As write(2): the bytes taken, or -1 with errno set.
	virtual ssize_t write(int fd, const void *data, size_t size) = 0;
};

// The kernel's: /dev/video*, open(2), ioctl(2), mmap(2) and poll(2).
std::shared_ptr<v4l2_system> kernel_v4l2_system();
