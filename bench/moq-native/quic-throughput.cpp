// One QUIC stream's throughput over loopback through the driver (16 MiB written, read to the end at
// the other side), beside plain UDP sends of as many 1200-byte datagrams. Target: 1 Gbit/s per core.
#include "bench/moq-native/quic-bench-pair.hpp"

#include "bench/support/bench-runner.hpp"

#include "moq-lite/runtime/spawn.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

constexpr size_t payload_size = 16 * 1024 * 1024;
constexpr size_t datagram_size = 1200;

moq_lite::Task<bool> write_payload(moq_native::QuicSendStream &send, const std::vector<uint8_t> &payload)
{
	size_t written = 0;
	while (written < payload.size()) {
		auto writing = send.write(std::span(payload).subspan(written));
		auto taken = co_await std::move(writing);
		if (!taken)
			co_return false;
		written += taken.value();
	}
	co_return send.finish().ok();
}

moq_lite::Task<size_t> carry(moq_native::QuicSession &from, moq_native::QuicSession &to,
			     const std::vector<uint8_t> &payload)
{
	auto opening = from.open_uni();
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return 0;
	auto send = std::move(opened).value();
	auto writer = moq_lite::spawn_child(write_payload(*send, payload));
	auto accepting = to.accept_uni();
	auto accepted = co_await std::move(accepting);
	if (!accepted)
		co_return 0;
	auto recv = std::move(accepted).value();
	size_t received = 0;
	for (;;) {
		auto reading = recv->read(1 << 20);
		auto chunk = co_await std::move(reading);
		if (!chunk || chunk.value().empty())
			break;
		received += chunk.value().size();
	}
	auto joining = writer.join();
	co_await std::move(joining);
	co_return received;
}

void BM_QuicStream(benchmark::State &state)
{
	QuicBenchPair pair;
	auto sessions = pair.connect();
	const std::vector<uint8_t> payload(payload_size, 0xa5);
	for (auto _ : state) {
		const size_t received = pair.runtime.block_on(carry(*sessions.client, *sessions.server, payload));
		if (received != payload.size())
			state.SkipWithError("the stream lost bytes");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload_size));
	state.counters["gbit_per_second"] = benchmark::Counter(
		static_cast<double>(state.iterations() * payload_size) * 8 / 1e9, benchmark::Counter::kIsRate);
}

void BM_UdpDatagrams(benchmark::State &state)
{
	const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
	const int sender = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(receiver, reinterpret_cast<sockaddr *>(&address), sizeof address);
	socklen_t size = sizeof address;
	getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &size);
	connect(sender, reinterpret_cast<sockaddr *>(&address), sizeof address);
	std::atomic<bool> stopping{false};
	std::atomic<uint64_t> received{0};
	std::thread draining([&] {
		uint8_t buffer[2048];
		while (!stopping) {
			pollfd fd{receiver, POLLIN, 0};
			if (poll(&fd, 1, 50) > 0 && recv(receiver, buffer, sizeof buffer, 0) > 0)
				received.fetch_add(1, std::memory_order_relaxed);
		}
	});
	const std::vector<uint8_t> datagram(datagram_size, 0xa5);
	const size_t count = payload_size / datagram_size;
	for (auto _ : state)
		for (size_t i = 0; i < count; ++i)
			send(sender, datagram.data(), datagram.size(), 0);
	stopping = true;
	draining.join();
	close(sender);
	close(receiver);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * datagram_size));
	state.counters["gbit_per_second"] = benchmark::Counter(
		static_cast<double>(state.iterations() * count * datagram_size) * 8 / 1e9, benchmark::Counter::kIsRate);
	state.counters["delivered"] =
		static_cast<double>(received.load()) / static_cast<double>(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_QuicStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpDatagrams)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool quic_throughput_ratios =
	vuk_bench::add_ratios({{"BM_QuicStream/real_time", "BM_UdpDatagrams/real_time", "1 Gbit/s on the stream"}});
