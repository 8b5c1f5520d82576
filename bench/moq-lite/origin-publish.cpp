// Origin publish and withdraw: an origin holding 10,000 broadcasts under 100 prefixes, with one
// consumer on each prefix. A publish is the call itself; a withdraw runs from the close until the
// consumer holds the ended announcement (the watcher runs on the library's runtime). Baseline: the
// same paths inserted into and erased from a map under a mutex. Target: under 50 us each.
#include "bench/support/bench-runner.hpp"

#include "moq-lite/model/origin.hpp"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace moq_lite;

namespace {

constexpr int prefixes = 100;
constexpr int per_prefix = 100;

struct Setup {
	Setup() : top(origin.consume())
	{
		for (int p = 0; p < prefixes; ++p) {
			auto view = top.consume_prefix({Path("room" + std::to_string(p))});
			consumers.push_back(std::move(*view));
		}
		for (int p = 0; p < prefixes; ++p) {
			for (int b = 0; b < per_prefix; ++b) {
				auto [producer, consumer] = BroadcastProducer::new_pair();
				origin.publish_broadcast("room" + std::to_string(p) + "/b" + std::to_string(b),
							 consumer);
				producers.push_back(std::move(producer));
			}
		}
		for (auto &consumer : consumers)
			while (consumer.try_announced()) {
			}
		while (top.try_announced()) {
		}
	}

	OriginProducer origin;
	OriginConsumer top;
	std::vector<OriginConsumer> consumers;
	std::vector<BroadcastProducer> producers;
};

Setup &setup()
{
	static Setup shared;
	return shared;
}

// Waits until the consumer holds an ended announcement.
void await_ended(OriginConsumer &consumer)
{
	for (;;) {
		auto announcement = consumer.try_announced();
		if (announcement && !announcement->broadcast)
			return;
		if (!announcement)
			std::this_thread::yield();
	}
}

void drain(OriginConsumer &consumer)
{
	while (consumer.try_announced()) {
	}
}

std::string extra_path(uint64_t n)
{
	return "room" + std::to_string(n % prefixes) + "/extra" + std::to_string(n);
}

void BM_OriginPublish(benchmark::State &state)
{
	auto &shared = setup();
	uint64_t n = 0;
	for (auto _ : state) {
		state.PauseTiming();
		auto [producer, consumer] = BroadcastProducer::new_pair();
		const std::string path = extra_path(n);
		state.ResumeTiming();
		shared.origin.publish_broadcast(path, std::move(consumer));
		state.PauseTiming();
		producer.close();
		await_ended(shared.consumers[n % prefixes]);
		drain(shared.top);
		++n;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_OriginPublish)->Iterations(5000);

void BM_OriginWithdraw(benchmark::State &state)
{
	auto &shared = setup();
	uint64_t n = 0;
	for (auto _ : state) {
		state.PauseTiming();
		auto [producer, consumer] = BroadcastProducer::new_pair();
		shared.origin.publish_broadcast(extra_path(n), std::move(consumer));
		state.ResumeTiming();
		producer.close();
		await_ended(shared.consumers[n % prefixes]);
		state.PauseTiming();
		drain(shared.top);
		++n;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_OriginWithdraw)->Iterations(5000);

// The baseline directory: a map of the same size under one lock.
struct Directory {
	Directory()
	{
		for (int p = 0; p < prefixes; ++p)
			for (int b = 0; b < per_prefix; ++b)
				entries.emplace("room" + std::to_string(p) + "/b" + std::to_string(b),
						BroadcastProducer::new_pair().second);
	}
	std::mutex lock;
	std::map<std::string, BroadcastConsumer> entries;
};

void BM_MapInsert(benchmark::State &state)
{
	static Directory directory;
	uint64_t n = 0;
	for (auto _ : state) {
		state.PauseTiming();
		BroadcastConsumer consumer = BroadcastProducer::new_pair().second;
		const std::string path = extra_path(n++);
		state.ResumeTiming();
		{
			std::lock_guard guard(directory.lock);
			directory.entries.emplace(path, std::move(consumer));
		}
		state.PauseTiming();
		directory.entries.erase(path);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_MapInsert)->Iterations(5000);

void BM_MapErase(benchmark::State &state)
{
	static Directory directory;
	uint64_t n = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const std::string path = extra_path(n++);
		directory.entries.emplace(path, BroadcastProducer::new_pair().second);
		state.ResumeTiming();
		std::lock_guard guard(directory.lock);
		directory.entries.erase(path);
	}
}
BENCHMARK(BM_MapErase)->Iterations(5000);

} // namespace

[[maybe_unused]] const bool origin_publish_ratios = vuk_bench::add_ratios(
	{{"BM_OriginPublish/iterations:5000", "BM_MapInsert/iterations:5000", "publish under 50 us"},
	 {"BM_OriginWithdraw/iterations:5000", "BM_MapErase/iterations:5000", "withdraw under 50 us"}});
