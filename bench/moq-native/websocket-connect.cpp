// Time to a WebSocket session over loopback: a first connect to a server, which waits the 200 ms
// head start, and a connect to a server where WebSocket already won, which does not; beside a
// bare TCP connect to the same kind of server.
#include "bench/libvuk/baseline-ratio.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/websocket-byte-stream.hpp"
#include "moq-native/websocket-connect.hpp"
#include "moq-native/websocket-server.hpp"

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using moq_lite::Runtime;
using moq_lite::Session;
using moq_lite::Task;

namespace {

// A WebSocket server on 127.0.0.1 that upgrades whatever connects.
class Server {
public:
	Server() : acceptor_(Runtime::current()->io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
	{
	}
	uint16_t port() const { return acceptor_.local_endpoint().port(); }

	Task<void> serve()
	{
		for (;;) {
			asio::ip::tcp::socket socket(acceptor_.get_executor());
			auto accepting = acceptor_.async_accept(socket, moq_lite::use_task);
			auto error = co_await std::move(accepting);
			if (error)
				co_return;
			auto upgrading = moq_native::websocket_upgrade(moq_native::tcp_byte_stream(std::move(socket)));
			auto session = co_await std::move(upgrading);
			if (session)
				sessions_.push_back(std::move(session).value());
		}
	}

private:
	asio::ip::tcp::acceptor acceptor_;
	std::vector<std::shared_ptr<Session>> sessions_;
};

moq_native::Url relay_url(uint16_t port)
{
	return moq_native::Url{"http", "127.0.0.1", port, "/moq", "", ""};
}

// One connect against a running server; its time, or nothing when it failed.
Task<std::optional<double>> timed_connect(uint16_t port, bool websocket)
{
	const auto start = std::chrono::steady_clock::now();
	if (websocket) {
		auto connecting = moq_native::connect_websocket(nullptr, true, 200ms, relay_url(port));
		auto session = co_await std::move(connecting);
		if (!session)
			co_return std::nullopt;
	} else {
		auto connecting = moq_native::tcp_connect("127.0.0.1", port);
		auto stream = co_await std::move(connecting);
		if (!stream)
			co_return std::nullopt;
	}
	co_return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each connect goes to a new server, so the head start always applies.
Task<std::optional<double>> first_connect()
{
	auto server = std::make_unique<Server>();
	auto serving = moq_lite::spawn_child(server->serve());
	auto connecting = timed_connect(server->port(), true);
	auto took = co_await std::move(connecting);
	auto stopping = serving.stop();
	co_await std::move(stopping);
	co_return took;
}

void BM_WebSocketWithHeadStart(benchmark::State &state)
{
	Runtime runtime;
	runtime.start("bench-ws");
	for (auto _ : state) {
		auto took = runtime.block_on(first_connect());
		if (!took) {
			state.SkipWithError("connect failed");
			return;
		}
		state.SetIterationTime(*took);
	}
}

// Connects repeatedly to one server: WebSocket once won there, or bare TCP.
void connect_again(benchmark::State &state, bool websocket)
{
	Runtime runtime;
	runtime.start("bench-ws");
	auto server = runtime.block_on([]() -> Task<std::unique_ptr<Server>> { co_return std::make_unique<Server>(); }());
	auto serving = runtime.block_on([](Server &running) -> Task<moq_lite::ChildTask<void>> {
		co_return moq_lite::spawn_child(running.serve());
	}(*server));
	const uint16_t port = server->port();
	if (websocket && !runtime.block_on(timed_connect(port, true))) {
		state.SkipWithError("first connect failed");
		return;
	}
	for (auto _ : state) {
		auto took = runtime.block_on(timed_connect(port, websocket));
		if (!took) {
			state.SkipWithError("connect failed");
			return;
		}
		state.SetIterationTime(*took);
	}
	runtime.block_on([](moq_lite::ChildTask<void> running, std::unique_ptr<Server> gone) -> Task<void> {
		auto stopping = running.stop();
		co_await std::move(stopping);
		gone.reset();
	}(std::move(serving), std::move(server)));
}

void BM_WebSocketWon(benchmark::State &state)
{
	connect_again(state, true);
}

void BM_TcpConnect(benchmark::State &state)
{
	connect_again(state, false);
}

} // namespace

BENCHMARK(BM_WebSocketWithHeadStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebSocketWon)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpConnect)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	return run_with_baseline_ratios(
		argc, argv,
		{{"BM_WebSocketWon/iterations:50/manual_time", "BM_TcpConnect/iterations:50/manual_time",
		  "the won connect under 20 ms"},
		 {"BM_WebSocketWithHeadStart/iterations:5/manual_time", "BM_WebSocketWon/iterations:50/manual_time",
		  "the head start at least 200 ms"}});
}
