// The interlocked reference count of a COM object.
#pragma once

#include <atomic>

#include "win-types.h"

class ReferenceCount {
      public:
	explicit ReferenceCount(ULONG initial) : count(initial) {}
	ULONG add() { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
	// The count after the release: 0 tells the caller to destroy the object.
	ULONG release() { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

      private:
	std::atomic<ULONG> count;
};

// Release of a COM object that destroys itself when its count reaches 0.
template <typename Object> ULONG release_reference(Object *object, ReferenceCount &count)
{
	const ULONG left = count.release();
	if (left == 0)
		delete object;
	return left;
}
