// The one interface state of the process.
#include "libmoq/state.hpp"

#include <atomic>

namespace moq {
namespace {

std::atomic<uint32_t> largest_id{0x7FFFFFFF};

} // namespace

State &state()
{
	static State *shared = new State();
	return *shared;
}

uint32_t id_limit()
{
	return largest_id.load(std::memory_order_relaxed);
}

void set_id_limit(uint32_t limit)
{
	largest_id.store(limit, std::memory_order_relaxed);
}

} // namespace moq
