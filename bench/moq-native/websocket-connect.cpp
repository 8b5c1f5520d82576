// Time to a WebSocket session over loopback: a first connect to a server, which waits the 200 ms
// head start, and connects to a server where WebSocket already won, which do not ("ws", and "wss"
// with its TLS handshake); beside a bare TCP connect to the same kind of server.
#include "bench/support/bench-runner.hpp"
// The tests' certificate maker, for the "wss" server.
#include "tests/plugins/vuk-moq/moq-native/test-certificates.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/connect.hpp"
#include "moq-native/testing/websocket-server.hpp"

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using moq_lite::Runtime;
using moq_lite::Session;
using moq_lite::Task;

namespace {

// A WebSocket server on 127.0.0.1 that upgrades whatever connects, over TLS when given credentials.
class Server {
      public:
	explicit Server(gnutls_certificate_credentials_t credentials = nullptr)
	    : acceptor_(Runtime::current()->io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
	      credentials_(credentials)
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
			auto upgrading = moq_native::websocket_upgrade(moq_native::tcp_byte_stream(std::move(socket)),
								       {}, credentials_);
			auto session = co_await std::move(upgrading);
			if (session)
				sessions_.push_back(std::move(session).value());
		}
	}

      private:
	asio::ip::tcp::acceptor acceptor_;
	gnutls_certificate_credentials_t credentials_;
	std::vector<std::shared_ptr<Session>> sessions_;
};

enum class Kind { Tcp, WebSocket, SecureWebSocket };

// A self-signed certificate for localhost, and a client that does not verify it.
struct Secure {
	gnutls_certificate_credentials_t credentials = nullptr;
	std::shared_ptr<const moq_native::TlsConfig> config;

	Secure()
	{
		const TestCertificate certificate = make_self_signed_certificate();
		gnutls_certificate_allocate_credentials(&credentials);
		gnutls_datum_t chain{
			reinterpret_cast<unsigned char *>(const_cast<char *>(certificate.certificate_pem.data())),
			static_cast<unsigned>(certificate.certificate_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(const_cast<char *>(certificate.key_pem.data())),
				   static_cast<unsigned>(certificate.key_pem.size())};
		gnutls_certificate_set_x509_key_mem(credentials, &chain, &key, GNUTLS_X509_FMT_PEM);
		auto built = moq_native::TlsConfig::build({}, true);
		if (built)
			config = built.value();
	}
	~Secure() { gnutls_certificate_free_credentials(credentials); }
};

Secure &secure()
{
	static Secure made;
	return made;
}

// One connect against a running server; its time, or nothing when it failed.
Task<std::optional<double>> timed_connect(uint16_t port, Kind kind)
{
	const auto start = std::chrono::steady_clock::now();
	if (kind != Kind::Tcp) {
		const bool tls = kind == Kind::SecureWebSocket;
		const moq_native::Url relay{tls ? "https" : "http", "localhost", port, "/moq", "", ""};
		auto connecting = moq_native::connect_websocket(tls ? secure().config : nullptr, true, 200ms, relay);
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
	auto connecting = timed_connect(server->port(), Kind::WebSocket);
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
void connect_again(benchmark::State &state, Kind kind)
{
	Runtime runtime;
	runtime.start("bench-ws");
	gnutls_certificate_credentials_t credentials = kind == Kind::SecureWebSocket ? secure().credentials : nullptr;
	auto server = runtime.block_on([](gnutls_certificate_credentials_t with) -> Task<std::unique_ptr<Server>> {
		co_return std::make_unique<Server>(with);
	}(credentials));
	auto serving = runtime.block_on([](Server &running) -> Task<moq_lite::ChildTask<void>> {
		co_return moq_lite::spawn_child(running.serve());
	}(*server));
	const uint16_t port = server->port();
	if (kind != Kind::Tcp && !runtime.block_on(timed_connect(port, kind))) {
		state.SkipWithError("first connect failed");
		return;
	}
	for (auto _ : state) {
		auto took = runtime.block_on(timed_connect(port, kind));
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
	connect_again(state, Kind::WebSocket);
}

void BM_SecureWebSocketWon(benchmark::State &state)
{
	connect_again(state, Kind::SecureWebSocket);
}

void BM_TcpConnect(benchmark::State &state)
{
	connect_again(state, Kind::Tcp);
}

} // namespace

BENCHMARK(BM_WebSocketWithHeadStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebSocketWon)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecureWebSocketWon)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpConnect)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool websocket_connect_ratios =
	vuk_bench::add_ratios({{"BM_WebSocketWon/iterations:50/manual_time", "BM_TcpConnect/iterations:50/manual_time",
				"the won connect under 20 ms"},
			       {"BM_SecureWebSocketWon/iterations:50/manual_time",
				"BM_TcpConnect/iterations:50/manual_time", "the won connect under 20 ms"},
			       {"BM_WebSocketWithHeadStart/iterations:5/manual_time",
				"BM_WebSocketWon/iterations:50/manual_time", "the head start at least 200 ms"}});
