// Holds a POSIX mutex for the life of a scope, or until it is let go early.
#pragma once

#include <pthread.h>

class mutex_lock {
      public:
	explicit mutex_lock(pthread_mutex_t *mutex) : mutex(mutex) { pthread_mutex_lock(mutex); }
	~mutex_lock() { unlock(); }
	mutex_lock(const mutex_lock &) = delete;
	mutex_lock &operator=(const mutex_lock &) = delete;

	void unlock()
	{
		if (mutex)
			pthread_mutex_unlock(mutex);
		mutex = nullptr;
	}

      private:
	pthread_mutex_t *mutex;
};
