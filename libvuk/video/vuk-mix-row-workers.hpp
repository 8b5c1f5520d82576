// A few threads that share one job's bands of rows with the thread that asks: the CPU output stage
// of a mix done in a part of the frame's time, where one thread would hold up the next frame.
#pragma once

#include "vuk-defs.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class mix_row_workers {
      public:
	// `helpers` threads beside the caller.
	EXPORT explicit mix_row_workers(unsigned helpers);
	// Helpers enough to take a job's time well below a frame's, few enough to leave the renderer's
	// and the encoder's threads their cores.
	EXPORT static unsigned helpers_for_a_frame();
	EXPORT ~mix_row_workers();
	mix_row_workers(const mix_row_workers &) = delete;
	mix_row_workers &operator=(const mix_row_workers &) = delete;

	// The bands a job is split into: the helpers and the caller.
	unsigned bands() const { return unsigned(threads.size()) + 1; }
	// Runs job(band) for every band, band 0 on this thread; returns once all have run.
	EXPORT void run(const std::function<void(unsigned band)> &job);

      private:
	void serve(unsigned band);

	std::vector<std::thread> threads;
	std::mutex mutex;
	std::condition_variable started, finished;
	const std::function<void(unsigned)> *job = nullptr;
	uint64_t generation = 0;
	unsigned running = 0;
	bool stopping = false;
};
