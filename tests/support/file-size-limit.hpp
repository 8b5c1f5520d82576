// A full disk for one test: files this process writes cannot grow past a few bytes, and a write
// past the limit fails with EFBIG instead of raising SIGXFSZ.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vuk_test {

class file_size_limit {
      public:
	explicit file_size_limit(rlim_t bytes) : previous_handler(std::signal(SIGXFSZ, SIG_IGN))
	{
		getrlimit(RLIMIT_FSIZE, &previous);
		const rlimit limited = {bytes, previous.rlim_max};
		setrlimit(RLIMIT_FSIZE, &limited);
	}
	~file_size_limit()
	{
		setrlimit(RLIMIT_FSIZE, &previous);
		std::signal(SIGXFSZ, previous_handler);
	}
	file_size_limit(const file_size_limit &) = delete;
	file_size_limit &operator=(const file_size_limit &) = delete;

      private:
	void (*previous_handler)(int);
	rlimit previous = {};
};

} // namespace vuk_test
