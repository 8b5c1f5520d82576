// The video-device calls as the kernel answers them.
#include "v4l2-system.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>

namespace {

// Passes each device call to the kernel and evens out the results for callers: calls cut short by
// a signal are repeated or count as a timeout, and a failed mapping becomes null. It holds no
// state, so kernel_v4l2_system shares one instance.
class kernel_system final : public v4l2_system {
      public:
	std::vector<std::string> device_paths() override
	{
		std::vector<std::string> paths;
		std::error_code error;
		// With the error code given, a directory that cannot be opened yields an empty list
		// instead of an exception.
		for (const auto &entry : std::filesystem::directory_iterator("/dev", error)) {
			const std::string name = entry.path().filename().string();
			if (name.compare(0, 5, "video") == 0)
				paths.push_back(entry.path().string());
		}
		// Directory order is unspecified. The sort is by text, so video10 comes before video2.
		std::sort(paths.begin(), paths.end());
		return paths;
	}
	int open(const std::string &path) override { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
	void close(int fd) override { ::close(fd); }
	int ioctl(int fd, unsigned long request, void *arg) override
	{
		int result;
		do
			result = ::ioctl(fd, request, arg);
		while (result < 0 && errno == EINTR);
		return result;
	}
	void *mmap(size_t length, int fd, off_t offset) override
	{
		void *address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
		// mmap reports failure as MAP_FAILED, which is not null.
		return address == MAP_FAILED ? nullptr : address;
	}
	void munmap(void *address, size_t length) override { ::munmap(address, length); }
	int wait_readable(int fd, int timeout_ms) override
	{
		pollfd entry = {fd, POLLIN, 0};
		const int result = ::poll(&entry, 1, timeout_ms);
		// An interrupted wait counts as a timeout, so the caller simply asks again.
		if (result < 0)
			return errno == EINTR ? 0 : -1;
		if (result == 0)
			return 0;
		// An error flag wins even when a frame is readable too.
		return entry.revents & (POLLERR | POLLHUP | POLLNVAL) ? -1 : 1;
	}
	ssize_t write(int fd, const void *data, size_t size) override
	{
		ssize_t result;
		do
			result = ::write(fd, data, size);
		while (result < 0 && errno == EINTR);
		return result;
	}
};

} // namespace

std::shared_ptr<v4l2_system> kernel_v4l2_system()
{
	static const std::shared_ptr<v4l2_system> system = std::make_shared<kernel_system>();
	return system;
}
