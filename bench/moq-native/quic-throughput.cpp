// One QUIC stream's throughput over loopback through the driver (16 MiB written, read to the end at
// the other side), beside plain UDP sends of as many 1200-byte datagrams, counted as they arrive:
// the stream's throughput is printed as a share of the datagrams'. Target: 1 Gbit/s per core, and
// 0.8 of the datagrams.
#include "bench/moq-native/quic-bench-pair.hpp"

#include "bench/support/bench-runner.hpp"

#include "moq-lite/runtime/spawn.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr size_t payload_size = 16 * 1024 * 1024;
constexpr size_t datagram_size = 1200;

using Clock = std::chrono::steady_clock;

// Each case's throughput in Gbit/s, for the share printed after the run.
std::optional<double> stream_gbit_per_second;
std::optional<double> datagrams_gbit_per_second;

double gbit(double bytes, std::chrono::duration<double> elapsed)
{
	return bytes * 8 / 1e9 / elapsed.count();
}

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
	Clock::duration elapsed{};
	for (auto _ : state) {
		const auto start = Clock::now();
		const size_t received = pair.runtime.block_on(carry(*sessions.client, *sessions.server, payload));
		elapsed += Clock::now() - start;
		if (received != payload.size())
			state.SkipWithError("the stream lost bytes");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload_size));
	const double rate = gbit(static_cast<double>(state.iterations() * payload_size), elapsed);
	state.counters["gbit_per_second"] = rate;
	stream_gbit_per_second = rate;
}

// Until a wait of 10 ms brings no more: what the receiver's buffer held has been read by then.
void wait_until_quiet(const std::atomic<uint64_t> &received)
{
	uint64_t seen = received.load();
	for (;;) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		const uint64_t now = received.load();
		if (now == seen)
			return;
		seen = now;
	}
}

void BM_UdpDatagrams(benchmark::State &state)
{
	const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
	const int sender = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(receiver, reinterpret_cast<sockaddr *>(&address), sizeof address);
	// Room for a whole payload, so the baseline is what loopback carries rather than what a small
	// buffer drops while the reader is not scheduled (past the system's limit only for root).
	int room = 64 << 20;
	if (setsockopt(receiver, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
		setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
	socklen_t size = sizeof address;
	getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &size);
	connect(sender, reinterpret_cast<sockaddr *>(&address), sizeof address);
	std::atomic<bool> stopping{false};
	std::atomic<uint64_t> received{0};
	std::atomic<Clock::rep> last_arrival{0};
	// Read in batches, as the QUIC driver reads its socket.
	std::thread draining([&] {
		constexpr unsigned batch = 64;
		std::vector<uint8_t> buffers(batch * 2048);
		std::vector<iovec> parts(batch);
		std::vector<mmsghdr> headers(batch);
		for (unsigned i = 0; i < batch; ++i) {
			parts[i] = {buffers.data() + i * 2048, 2048};
			headers[i].msg_hdr.msg_iov = &parts[i];
			headers[i].msg_hdr.msg_iovlen = 1;
		}
		while (!stopping) {
			pollfd fd{receiver, POLLIN, 0};
			if (poll(&fd, 1, 50) <= 0)
				continue;
			const int count = recvmmsg(receiver, headers.data(), batch, MSG_DONTWAIT, nullptr);
			if (count > 0) {
				last_arrival.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
				received.fetch_add(static_cast<uint64_t>(count), std::memory_order_release);
			}
		}
	});
	const std::vector<uint8_t> datagram(datagram_size, 0xa5);
	const size_t count = payload_size / datagram_size;
	uint64_t delivered = 0;
	Clock::duration elapsed{};
	for (auto _ : state) {
		const uint64_t before = received.load();
		const auto start = Clock::now();
		for (size_t i = 0; i < count; ++i)
			send(sender, datagram.data(), datagram.size(), 0);
		wait_until_quiet(received);
		// From the first send to the last arrival; the quiet wait is not the datagrams' time.
		const uint64_t arrived = received.load(std::memory_order_acquire) - before;
		const auto taken = Clock::time_point(Clock::duration(last_arrival.load())) - start;
		delivered += arrived;
		elapsed += taken;
		// The time a whole payload takes at the rate the datagrams arrived.
		state.SetIterationTime(std::chrono::duration<double>(taken).count() * static_cast<double>(count) /
				       static_cast<double>(std::max<uint64_t>(arrived, 1)));
	}
	stopping = true;
	draining.join();
	close(sender);
	close(receiver);
	// Against the iteration times above, which are a whole payload's: the rate of arrival.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * datagram_size));
	const double rate = gbit(static_cast<double>(delivered * datagram_size), elapsed);
	state.counters["gbit_per_second"] = rate;
	state.counters["delivered"] = static_cast<double>(delivered) / static_cast<double>(state.iterations() * count);
	datagrams_gbit_per_second = rate;
}

} // namespace

BENCHMARK(BM_QuicStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpDatagrams)->Unit(benchmark::kMillisecond)->UseManualTime();

[[maybe_unused]] const bool quic_throughput_share = vuk_bench::after_run([] {
	if (stream_gbit_per_second && datagrams_gbit_per_second && *datagrams_gbit_per_second > 0)
		std::printf("QUIC stream throughput as a share of the UDP datagrams received: %.3f (%.2f of %.2f "
			    "Gbit/s; goal 0.8)\n",
			    *stream_gbit_per_second / *datagrams_gbit_per_second, *stream_gbit_per_second,
			    *datagrams_gbit_per_second);
});
