// Threads that share one job's bands of rows: woken together for each job, the caller waiting
// until the last one is done.
#include "vuk-mix-row-workers.hpp"

#include "util/threading.h"

// Splits one call's work between the calling thread, which takes band 0, and helper threads that
// sleep on a condition variable. run() publishes a pointer to the caller's function and raises the
// generation under the mutex; serve() wakes, runs its band unlocked and counts itself off. The
// pointer stays valid because run() returns only once that count is zero.
mix_row_workers::mix_row_workers(unsigned helpers)
{
	for (unsigned band = 1; band <= helpers; band++)
		threads.emplace_back([this, band] { serve(band); });
}

unsigned mix_row_workers::helpers_for_a_frame()
{
	const unsigned cores = std::thread::hardware_concurrency();
	return cores > 3 ? 2 : (cores > 1 ? 1 : 0);
}

mix_row_workers::~mix_row_workers()
{
	{
		std::lock_guard lock(mutex);
		stopping = true;
	}
	started.notify_all();
	for (std::thread &thread : threads)
		thread.join();
}

void mix_row_workers::run(const std::function<void(unsigned band)> &work)
{
	{
		std::lock_guard lock(mutex);
		job = &work;
		running = unsigned(threads.size());
		generation++;
	}
	started.notify_all();
	work(0);
	std::unique_lock lock(mutex);
	finished.wait(lock, [this] { return running == 0; });
	job = nullptr;
}

void mix_row_workers::serve(unsigned band)
{
	os_set_thread_name("vuk: mix rows");
	uint64_t served = 0;
	std::unique_lock lock(mutex);
	for (;;) {
		started.wait(lock, [&] { return stopping || generation != served; });
		if (stopping)
			return;
		// Comparing generations lets a helper that reaches the wait after the notify still take
		// the job, and take it once.
		served = generation;
		const std::function<void(unsigned)> *work = job;
		lock.unlock();
		(*work)(band);
		lock.lock();
		if (--running == 0)
			finished.notify_one();
	}
}
