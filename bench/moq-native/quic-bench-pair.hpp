// A loopback QUIC client and server for the benchmarks of the QUIC driver: one runtime on its own
// thread, a server endpoint presenting a self-signed certificate, a client endpoint on "[::]:0"
// that does not verify it. Include it in one file of a program: it carries the certificate maker.
#pragma once

#include "moq-native/quic/endpoint.hpp"
#include "moq-native/tls/config.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/select.hpp"

#include "tests/plugins/vuk-moq/moq-native/test-certificates.hpp"

#include <stdexcept>

struct QuicBenchPair {
	QuicBenchPair()
	{
		runtime.start("quic-bench");
		gnutls_certificate_allocate_credentials(&credentials);
		gnutls_datum_t chain{reinterpret_cast<unsigned char *>(certificate.certificate_pem.data()),
				     static_cast<unsigned>(certificate.certificate_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(certificate.key_pem.data()),
				   static_cast<unsigned>(certificate.key_pem.size())};
		if (gnutls_certificate_set_x509_key_mem(credentials, &chain, &key, GNUTLS_X509_FMT_PEM) != 0)
			throw std::runtime_error("server credentials");
		auto made_server = moq_native::QuicEndpoint::server(
			runtime, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
			{credentials, {"moql"}});
		auto made_client = moq_native::QuicEndpoint::client(
			runtime, asio::ip::udp::endpoint(asio::ip::make_address("::"), 0));
		auto made_tls = moq_native::TlsConfig::build({}, true);
		if (!made_server || !made_client || !made_tls)
			throw std::runtime_error("endpoints");
		server = std::move(made_server).value();
		client = std::move(made_client).value();
		tls = made_tls.value();
	}
	~QuicBenchPair()
	{
		client.reset();
		server.reset();
		gnutls_certificate_free_credentials(credentials);
	}

	struct Sessions {
		std::shared_ptr<moq_native::QuicSession> client;
		std::shared_ptr<moq_native::QuicSession> server;
	};

	// A handshaken connection, seen from both sides.
	Sessions connect()
	{
		return runtime.block_on([](QuicBenchPair &pair) -> moq_lite::Task<Sessions> {
			Sessions sessions;
			auto connecting = pair.client->connect(
				pair.server->local_address(),
				std::make_unique<moq_native::TlsAttempt>(pair.tls, "localhost", std::nullopt, false),
				"moql");
			auto connected = co_await std::move(connecting);
			if (!connected)
				throw std::runtime_error(connected.error().text());
			sessions.client = connected.value();
			auto accepting = pair.server->accept();
			sessions.server = co_await std::move(accepting);
			co_return sessions;
		}(*this));
	}

	moq_lite::Runtime runtime;
	TestCertificate certificate = make_self_signed_certificate();
	gnutls_certificate_credentials_t credentials = nullptr;
	std::unique_ptr<moq_native::QuicEndpoint> server;
	std::unique_ptr<moq_native::QuicEndpoint> client;
	std::shared_ptr<const moq_native::TlsConfig> tls;
};
