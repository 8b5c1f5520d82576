// A TLS handshake over a socket pair between a client session set up by a TlsAttempt and a GnuTLS
// server presenting the given chain.
#include "tls-handshake.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

int run_handshake(gnutls_session_t session)
{
	int rc;
	do
		rc = gnutls_handshake(session);
	while (rc < 0 && !gnutls_error_is_fatal(rc));
	return rc;
}

} // namespace

HandshakeOutcome tls_handshake(moq_native::TlsAttempt &attempt, const std::string &chain_pem,
			       const std::string &key_pem, const char *server_priorities)
{
	// A peer that gave up closes its end; writing to it must fail, not end the test.
	signal(SIGPIPE, SIG_IGN);
	HandshakeOutcome outcome;
	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
		return {-1, -1, {}, {}};

	std::thread server([&] {
		gnutls_certificate_credentials_t credentials;
		gnutls_certificate_allocate_credentials(&credentials);
		// Lets a test serve a certificate with a key that is not its own.
		gnutls_certificate_set_flags(credentials, GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);
		gnutls_datum_t chain{reinterpret_cast<unsigned char *>(const_cast<char *>(chain_pem.data())),
				     static_cast<unsigned>(chain_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(const_cast<char *>(key_pem.data())),
				   static_cast<unsigned>(key_pem.size())};
		outcome.server_rc = gnutls_certificate_set_x509_key_mem(credentials, &chain, &key, GNUTLS_X509_FMT_PEM);
		gnutls_session_t session;
		gnutls_init(&session, GNUTLS_SERVER);
		gnutls_priority_set_direct(session, server_priorities, nullptr);
		gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
		gnutls_transport_set_int(session, fds[1]);
		if (outcome.server_rc >= 0)
			outcome.server_rc = run_handshake(session);
		char name[256];
		size_t name_size = sizeof name;
		unsigned int type = 0;
		if (gnutls_server_name_get(session, name, &name_size, &type, 0) == 0)
			outcome.server_name.assign(name, name_size);
		if (outcome.server_rc == 0)
			gnutls_bye(session, GNUTLS_SHUT_WR);
		gnutls_deinit(session);
		gnutls_certificate_free_credentials(credentials);
		close(fds[1]);
	});

	gnutls_session_t session;
	gnutls_init(&session, GNUTLS_CLIENT);
	auto installed = attempt.install(session);
	gnutls_transport_set_int(session, fds[0]);
	outcome.client_rc = installed ? run_handshake(session) : -1;
	if (outcome.client_rc == 0)
		if (const char *name = gnutls_cipher_get_name(gnutls_cipher_get(session)))
			outcome.cipher = name;
	// Closing at once lets a server waiting on a refused handshake see the end.
	shutdown(fds[0], SHUT_RDWR);
	server.join();
	gnutls_deinit(session);
	close(fds[0]);
	return outcome;
}
