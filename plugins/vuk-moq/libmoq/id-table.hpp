// IdTable: the objects of one kind behind 32-bit ids, slot index + 1, the most recently vacated
// slot reused first.
#pragma once

#include "libmoq/fault.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace moq {

template <class T> class IdTable {
      public:
	// Slot indexes run to 0xFFFFFFFE, so that every id fits 32 bits and 0 stays free.
	static constexpr uint64_t max_slots = 0xFFFFFFFF;

	// A smaller slot limit lets tests reach the overflow.
	explicit IdTable(uint64_t slot_limit = max_slots) : slot_limit_(slot_limit) {}

	// The new id; a fault "u32 overflow" when every slot is taken.
	uint32_t insert(T object)
	{
		size_t index = free_head_;
		if (index < slots_.size()) {
			free_head_ = std::get<size_t>(slots_[index]);
			slots_[index].template emplace<T>(std::move(object));
		} else {
			if (index >= slot_limit_)
				throw Fault("u32 overflow");
			slots_.emplace_back(std::in_place_type<T>, std::move(object));
			free_head_ = slots_.size();
		}
		++occupied_;
		return static_cast<uint32_t>(index + 1);
	}

	// Null for 0, an id past the table, or a vacant slot.
	T *get(uint32_t id)
	{
		if (id == 0 || id > slots_.size())
			return nullptr;
		return std::get_if<T>(&slots_[id - 1]);
	}

	// The object, handed over for the caller to drop; nothing when there is none.
	std::optional<T> remove(uint32_t id)
	{
		T *object = get(id);
		if (!object)
			return std::nullopt;
		std::optional<T> removed(std::move(*object));
		slots_[id - 1].template emplace<size_t>(free_head_);
		free_head_ = id - 1;
		--occupied_;
		return removed;
	}

	size_t size() const { return occupied_; }
	// Occupied and vacant slots together.
	size_t slot_count() const { return slots_.size(); }
	// For tests, to reach the overflow in a table that is in use.
	void set_slot_limit(uint64_t slot_limit) { slot_limit_ = slot_limit; }

      private:
	// Occupied: the object; vacant: the index of the next vacant slot (the length ends the list).
	std::vector<std::variant<T, size_t>> slots_;
	size_t free_head_ = 0;
	size_t occupied_ = 0;
	uint64_t slot_limit_;
};

} // namespace moq
