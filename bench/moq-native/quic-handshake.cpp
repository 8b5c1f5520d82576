// Loopback QUIC handshakes through the driver (client on "[::]:0", server on 127.0.0.1, until both
// sides are done), beside TLS 1.3 handshakes with GnuTLS over loopback TCP with the same
// certificate and suites. Target: a QUIC handshake under 30 ms.
#include "bench/moq-native/quic-bench-pair.hpp"

#include "bench/support/bench-runner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// The pair is built on the first call and lives until the program ends. Both cases call this
// before their timed loop, so building it is not measured, and both handshakes use the same
// credentials.
QuicBenchPair &bench_pair()
{
	static QuicBenchPair pair;
	return pair;
}

void BM_QuicHandshake(benchmark::State &state)
{
	QuicBenchPair &pair = bench_pair();
	// The sessions go out of scope at the end of the loop body, so letting them go is part of the
	// measured time.
	for (auto _ : state) {
		auto sessions = pair.connect();
		benchmark::DoNotOptimize(sessions.server.get());
	}
}

// A GnuTLS server on loopback TCP that completes one handshake per connection.
class TlsTcpServer {
      public:
	// Binding to port 0 lets the system pick a free port, which getsockname then reads back for
	// address(). The socket already listens before the thread starts, so a client may connect as
	// soon as the constructor returns. The credentials are borrowed and must outlive the server.
	explicit TlsTcpServer(gnutls_certificate_credentials_t credentials) : credentials_(credentials)
	{
		listener_ = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
		listen(listener_, 16);
		socklen_t size = sizeof address_;
		getsockname(listener_, reinterpret_cast<sockaddr *>(&address_), &size);
		thread_ = std::thread([this] { run(); });
	}
	// The flag is set first, so that when shutdown wakes the blocked accept, run() sees it and
	// leaves its loop; otherwise join would wait forever.
	~TlsTcpServer()
	{
		stopping_ = true;
		shutdown(listener_, SHUT_RDWR);
		close(listener_);
		thread_.join();
	}

	const sockaddr_in &address() const { return address_; }
	std::atomic<uint64_t> done{0};

      private:
	void run()
	{
		while (!stopping_) {
			const int fd = accept(listener_, nullptr, nullptr);
			if (fd < 0)
				continue;
			int one = 1;
			setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
			gnutls_session_t session;
			gnutls_init(&session, GNUTLS_SERVER);
			gnutls_priority_set_direct(session, moq_native::tls_priorities, nullptr);
			gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials_);
			gnutls_transport_set_int(session, fd);
			int rc;
			// Non-fatal codes, such as a warning alert, only mean that the call must be repeated;
			// the loop ends on success or a fatal error.
			do {
				rc = gnutls_handshake(session);
			} while (rc < 0 && !gnutls_error_is_fatal(rc));
			// Counted after a failed handshake too, because the client waits for this number to
			// change.
			done.fetch_add(1);
			gnutls_deinit(session);
			close(fd);
		}
	}

	gnutls_certificate_credentials_t credentials_;
	int listener_ = -1;
	sockaddr_in address_{};
	std::atomic<bool> stopping_{false};
	std::thread thread_;
};

void BM_TlsTcpHandshake(benchmark::State &state)
{
	QuicBenchPair &pair = bench_pair();
	TlsTcpServer server(pair.credentials);
	for (auto _ : state) {
		// Read before connecting, so this connection's increment cannot be missed: from 4, the
		// wait below ends at 5.
		const uint64_t before = server.done.load();
		const int fd = socket(AF_INET, SOCK_STREAM, 0);
		int one = 1;
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
		connect(fd, reinterpret_cast<const sockaddr *>(&server.address()), sizeof(sockaddr_in));
		moq_native::TlsAttempt attempt(pair.tls, "localhost", std::nullopt, false);
		gnutls_session_t session;
		gnutls_init(&session, GNUTLS_CLIENT);
		(void)attempt.install(session);
		gnutls_transport_set_int(session, fd);
		int rc;
		do {
			rc = gnutls_handshake(session);
		} while (rc < 0 && !gnutls_error_is_fatal(rc));
		if (rc < 0)
			state.SkipWithError(gnutls_strerror(rc));
		// In TLS 1.3 the client is done once it has sent its Finished message, before the server
		// has checked it. This wait makes the time cover both sides.
		while (server.done.load() == before)
			std::this_thread::yield();
		gnutls_deinit(session);
		close(fd);
	}
}

} // namespace

// Wall time counts work done on other threads, and adds the "/real_time" suffix by which the ratio
// below names both cases.
BENCHMARK(BM_QuicHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TlsTcpHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool quic_handshake_ratios =
	vuk_bench::add_ratios({{"BM_QuicHandshake/real_time", "BM_TlsTcpHandshake/real_time",
				"2 (QUIC within 2x of TLS over TCP), QUIC under 30 ms"}});
