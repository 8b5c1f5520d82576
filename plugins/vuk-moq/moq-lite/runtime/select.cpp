// The random source of select's order: a per-thread xorshift generator.
#include "moq-lite/runtime/select.hpp"

#include <random>

namespace moq_lite {

namespace {

uint64_t initial_seed()
{
	std::random_device device;
	return (uint64_t(device()) << 32) | device();
}

thread_local uint64_t draw_state = 0;

} // namespace

void select_seed(uint64_t seed)
{
	// Zero is the one state xorshift never leaves.
	draw_state = seed ? seed : 0x9E3779B97F4A7C15ull;
}

namespace detail {

uint64_t select_draw()
{
	if (draw_state == 0)
		select_seed(initial_seed());
	uint64_t x = draw_state;
	x ^= x >> 12;
	x ^= x << 25;
	x ^= x >> 27;
	draw_state = x;
	return x * 0x2545F4914F6CDD1Dull;
}

} // namespace detail

} // namespace moq_lite
