// One front-end event delivered to 100 registered callbacks through the callback list's walk
// (last registered first, re-reading the list at each step), beside a plain loop over the same
// 100 function pointers.
#include "bench/support/bench-runner.hpp"

#include "main-window/frontend-api/vuk-studio-api.hpp"

#include <vector>

namespace {

constexpr int callback_count = 100;

void count_event(enum vuk_frontend_event event, void *data)
{
	*static_cast<long *>(data) += int(event);
}

void BM_event_to_100_callbacks(benchmark::State &state)
{
	std::vector<long> counters(callback_count);
	VUKCallbackList<vuk_frontend_event_cb> list;
	for (long &counter : counters)
		list.Add(count_event, &counter);
	for (auto _ : state) {
		list.WalkBackwards([](const VUKCallbackPair<vuk_frontend_event_cb> &pair) {
			pair.callback(VUK_FRONTEND_EVENT_SCENE_CHANGED, pair.private_data);
		});
		benchmark::ClobberMemory();
	}
}

void BM_plain_loop_over_100_callbacks(benchmark::State &state)
{
	std::vector<long> counters(callback_count);
	std::vector<VUKCallbackPair<vuk_frontend_event_cb>> pairs;
	for (long &counter : counters)
		pairs.push_back({count_event, &counter});
	for (auto _ : state) {
		for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
			it->callback(VUK_FRONTEND_EVENT_SCENE_CHANGED, it->private_data);
		benchmark::ClobberMemory();
	}
}

} // namespace

BENCHMARK(BM_event_to_100_callbacks);
BENCHMARK(BM_plain_loop_over_100_callbacks);

[[maybe_unused]] const bool frontend_event_delivery_ratios =
	vuk_bench::add_ratios({{"BM_event_to_100_callbacks", "BM_plain_loop_over_100_callbacks", "read"}});
