// The priority queue: a sorted list of the 255 greatest items, whose positions are their ranks, and
// a heap of the rest at rank 255. Ranks are set only when they differ, so only moved items wake.
#include "moq-lite/lite/priority.hpp"

#include "moq-lite/panic.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace moq_lite::lite {

namespace detail {

namespace {

// Positions 0 to 254 are ranks; 255 means beyond the ranked list.
constexpr size_t ranked_limit = 255;
constexpr uint8_t overflow_rank = 255;

struct Item {
	uint64_t id;
	uint64_t sequence;
	uint8_t priority;
};

bool key_less(const Item &a, const Item &b)
{
	if (a.priority != b.priority)
		return a.priority < b.priority;
	return a.sequence < b.sequence;
}

uint8_t rank_of(size_t position)
{
	invariant(position < ranked_limit, "only 255 items allowed");
	return static_cast<uint8_t>(position);
}

struct Entry {
	bool overflow;
	size_t position; // in the ranked list, when not in overflow
	CellWriter<uint8_t> rank;
};

} // namespace

// A ranked item carries its entry, so renumbering needs no lookups; entries of the index stay put.
struct RankedItem {
	Item item;
	Entry *entry;
};

struct PriorityState {
	std::mutex lock;
	std::vector<RankedItem> ranked; // greatest key first
	std::vector<Item> overflow;     // a max-heap by key; every key at most the smallest ranked one
	std::unordered_map<uint64_t, Entry> index;
	uint64_t next_id = 0;

	Entry &entry_of(uint64_t id)
	{
		auto found = index.find(id);
		invariant(found != index.end(), "item not in indexes");
		return found->second;
	}

	// After every item with a greater or equal key: equal keys keep their order and their ranks.
	size_t position_for(const Item &item) const
	{
		auto after = std::upper_bound(ranked.begin(), ranked.end(), item,
					      [](const Item &a, const RankedItem &b) { return key_less(b.item, a); });
		return static_cast<size_t>(after - ranked.begin());
	}

	void renumber_from(size_t from)
	{
		for (size_t position = from; position < ranked.size(); ++position) {
			Entry &entry = *ranked[position].entry;
			entry.position = position;
			entry.rank.set_if_changed(rank_of(position));
		}
	}

	CellReader<uint8_t> insert(const Item &item)
	{
		if (ranked.size() == ranked_limit) {
			const Item &smallest = ranked.back().item;
			if (key_less(item, smallest)) {
				auto [writer, reader] = make_cell<uint8_t>(overflow_rank);
				overflow.push_back(item);
				std::push_heap(overflow.begin(), overflow.end(), key_less);
				index.emplace(item.id, Entry{true, 0, std::move(writer)});
				return std::move(reader);
			}
			// The smallest ranked item makes room.
			Entry &evicted = *ranked.back().entry;
			evicted.overflow = true;
			evicted.rank.set_if_changed(overflow_rank);
			overflow.push_back(smallest);
			std::push_heap(overflow.begin(), overflow.end(), key_less);
			ranked.pop_back();
		}
		const size_t position = position_for(item);
		auto [writer, reader] = make_cell<uint8_t>(rank_of(position));
		Entry &entry = index.emplace(item.id, Entry{false, position, std::move(writer)}).first->second;
		ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(position), RankedItem{item, &entry});
		renumber_from(position + 1);
		return std::move(reader);
	}

	void remove(uint64_t id)
	{
		auto found = index.find(id);
		invariant(found != index.end(), "item not in indexes");
		const Entry entry = std::move(found->second);
		index.erase(found);
		if (entry.overflow) {
			const size_t before = overflow.size();
			std::erase_if(overflow, [id](const Item &item) { return item.id == id; });
			invariant(overflow.size() + 1 == before, "item not found in overflow heap");
			std::make_heap(overflow.begin(), overflow.end(), key_less);
			return;
		}
		ranked.erase(ranked.begin() + static_cast<std::ptrdiff_t>(entry.position));
		if (!overflow.empty()) {
			// The greatest overflow key is at most every ranked key: it belongs at the end.
			std::pop_heap(overflow.begin(), overflow.end(), key_less);
			const Item greatest = overflow.back();
			overflow.pop_back();
			Entry &promoted = entry_of(greatest.id);
			ranked.push_back(RankedItem{greatest, &promoted});
			promoted.overflow = false;
			promoted.position = ranked.size() - 1;
			promoted.rank.set_if_changed(rank_of(promoted.position));
		}
		renumber_from(entry.position);
	}
};

} // namespace detail

PriorityQueue::PriorityQueue() : state_(std::make_shared<detail::PriorityState>()) {}

PriorityHandle PriorityQueue::insert(uint8_t priority, uint64_t sequence)
{
	std::lock_guard guard(state_->lock);
	const uint64_t id = state_->next_id++;
	CellReader<uint8_t> rank = state_->insert({id, sequence, priority});
	return PriorityHandle(std::move(rank), state_, id);
}

PriorityHandle &PriorityHandle::operator=(PriorityHandle &&other) noexcept
{
	if (this != &other) {
		release();
		rank_ = std::move(other.rank_);
		queue_ = std::move(other.queue_);
		id_ = other.id_;
	}
	return *this;
}

PriorityHandle::~PriorityHandle()
{
	release();
}

void PriorityHandle::release()
{
	auto queue = std::move(queue_);
	if (!queue)
		return;
	std::lock_guard guard(queue->lock);
	queue->remove(id_);
}

} // namespace moq_lite::lite
