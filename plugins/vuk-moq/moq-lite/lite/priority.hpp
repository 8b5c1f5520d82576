// The ranking of a session's open group streams by (track priority, group sequence), greatest
// first. Each stream gets a rank from 0 to 254 while among the 255 greatest, 255 beyond them, and
// learns through its handle when the rank changes, to set its send priority at once.
#pragma once

#include "moq-lite/runtime/cell.hpp"
#include "moq-lite/runtime/select.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace moq_lite::lite {

class PriorityHandle;

namespace detail {
struct PriorityState;
}

class PriorityQueue {
      public:
	// An empty queue; copies share it.
	PriorityQueue();

	// A new item with this key; several items may share a key.
	PriorityHandle insert(uint8_t priority, uint64_t sequence);

      private:
	std::shared_ptr<detail::PriorityState> state_;
};

// One item of the queue; releasing it removes the item and re-ranks the others.
class PriorityHandle {
      public:
	class Changed : public BranchAwaitable<Changed> {
	      public:
		using Output = uint8_t;
		explicit Changed(CellReader<uint8_t> &rank) : rank_(&rank), changed_(rank) {}
		std::optional<uint8_t> poll()
		{
			if (!changed_.poll())
				return std::nullopt;
			return rank_->read([](const uint8_t &rank) { return rank; });
		}
		void subscribe(moq_lite::detail::TaskRoot &root) { changed_.subscribe(root); }
		void unsubscribe() { changed_.unsubscribe(); }

	      private:
		CellReader<uint8_t> *rank_;
		CellReader<uint8_t>::Changed changed_;
	};

	PriorityHandle(PriorityHandle &&other) noexcept = default;
	PriorityHandle &operator=(PriorityHandle &&other) noexcept;
	PriorityHandle(const PriorityHandle &) = delete;
	PriorityHandle &operator=(const PriorityHandle &) = delete;
	~PriorityHandle();

	uint64_t id() const { return id_; }
	// The rank now, marked as seen.
	uint8_t current()
	{
		return rank_.read([](const uint8_t &rank) { return rank; });
	}
	// Ready once the rank changed since it was last seen; yields the rank then.
	Changed changed() { return Changed(rank_); }

      private:
	friend class PriorityQueue;
	PriorityHandle(CellReader<uint8_t> rank, std::shared_ptr<detail::PriorityState> queue, uint64_t id)
	    : rank_(std::move(rank)), queue_(std::move(queue)), id_(id)
	{
	}
	void release();

	CellReader<uint8_t> rank_;
	std::shared_ptr<detail::PriorityState> queue_;
	uint64_t id_ = 0;
};

} // namespace moq_lite::lite
