// Dropping a large collection on a runtime's thread hands it to the runtime, which frees its items
// a part at a time (Runtime::reclaim); elsewhere, or when they are few, they go at once.
#pragma once

#include "moq-lite/runtime/runtime.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace moq_lite {

namespace detail {

inline constexpr size_t release_at_once = 32;

template <class T> class ReclaimedVector final : public Reclaimable {
      public:
	explicit ReclaimedVector(std::vector<T> items) : items_(std::move(items)) {}

	size_t free_some(size_t count) override
	{
		size_t freed = 0;
		for (; freed < count && !items_.empty(); ++freed)
			items_.pop_back();
		return freed;
	}

      private:
	std::vector<T> items_;
};

} // namespace detail

template <class T> void release_gradually(std::vector<T> items)
{
	Runtime *runtime = Runtime::current();
	if (!runtime || items.size() <= detail::release_at_once)
		return;
	runtime->reclaim(std::make_unique<detail::ReclaimedVector<T>>(std::move(items)));
}

} // namespace moq_lite
