// Time to a WebTransport session over loopback (the QUIC handshake, the SETTINGS exchange and the
// extended CONNECT) beside the bare QUIC handshake with the same server.
#include "bench/support/bench-runner.hpp"
#include "bench/moq-native/quic-bench-pair.hpp"

#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <chrono>
#include <memory>
#include <optional>

using moq_lite::Task;
using moq_native::QuicEndpoint;

namespace {

struct WebTransportBench {
	WebTransportBench()
	{
		// Port 0 lets the system choose, so clients ask local_address() for the real port. The
		// "h3" offered here has to match the protocol the client names when it connects.
		auto made = QuicEndpoint::server(pair.runtime,
						 asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
						 {pair.credentials, {"h3"}});
		if (!made)
			throw std::runtime_error(made.error().text());
		server = std::move(made).value();
	}
	~WebTransportBench() { server.reset(); }

	// Declared before the server, which is built on this pair's runtime, so the pair is
	// constructed first and destroyed last.
	QuicBenchPair pair;
	std::unique_ptr<QuicEndpoint> server;
};

// One set-up, timed on the client from the first datagram to the session; nothing on failure.
Task<std::optional<double>> timed_setup(WebTransportBench &bench, bool webtransport)
{
	const auto start = std::chrono::steady_clock::now();
	auto connecting = bench.pair.client->connect(
		bench.server->local_address(),
		std::make_unique<moq_native::TlsAttempt>(bench.pair.tls, "localhost", std::nullopt, false), "h3");
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return std::nullopt;
	// Taking the server's session before the clock is read makes the bare handshake include the
	// server's side as well.
	auto accepting = bench.server->accept();
	auto server_side = co_await std::move(accepting);
	if (!webtransport)
		co_return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	// The server's half runs as a child task because the two halves answer each other; awaiting it
	// here before the client starts would never finish.
	auto serving = moq_lite::spawn_child(moq_native::webtransport_accept(server_side));
	const moq_native::Url url{"https", "localhost", bench.server->local_address().port(), "/moq", "", ""};
	auto opening = moq_native::webtransport_connect(connected.value(), url);
	auto session = co_await std::move(opening);
	// Read before the join and the close, so neither counts towards the set-up.
	const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	auto joining = serving.join();
	auto served = co_await std::move(joining);
	// The client's session, the child's result and the session inside that result must all be
	// there.
	if (!session || !served || !*served)
		co_return std::nullopt;
	session.value()->close(0, "");
	co_return took;
}

void run(benchmark::State &state, bool webtransport)
{
	// One server and client endpoint serve all iterations, each with a new connection. Building
	// them is not timed, since only the seconds passed to SetIterationTime count: 0.012 is
	// reported as 12 ms.
	WebTransportBench bench;
	for (auto _ : state) {
		auto took = bench.pair.runtime.block_on(timed_setup(bench, webtransport));
		if (!took) {
			state.SkipWithError("set-up failed");
			return;
		}
		state.SetIterationTime(*took);
	}
}

void BM_WebTransportSetup(benchmark::State &state)
{
	run(state, true);
}

// Named as quic-handshake.cpp's own case, with its own arguments: they tell apart by their suffix.
void webtransport_quic_handshake(benchmark::State &state)
{
	// With false, timed_setup returns once both sides hold the QUIC connection, before any
	// WebTransport exchange.
	run(state, false);
}

} // namespace

BENCHMARK(BM_WebTransportSetup)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
// Registered by call because the macro would take the function's name instead; the variable exists
// so that the call runs during static initialisation.
[[maybe_unused]] const auto *const webtransport_quic_handshake_case =
	benchmark::RegisterBenchmark("BM_QuicHandshake", webtransport_quic_handshake) -> UseManualTime()
		-> Iterations(50) -> Unit(benchmark::kMillisecond);

// These names include the iteration count, so changing Iterations(50) above means changing them
// too.
[[maybe_unused]] const bool webtransport_setup_ratios =
	vuk_bench::add_ratios({{"BM_WebTransportSetup/iterations:50/manual_time",
				"BM_QuicHandshake/iterations:50/manual_time", "the set-up under 40 ms"}});
