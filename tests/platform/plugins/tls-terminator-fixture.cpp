// The self-signed TLS end: GnuTLS in the server role over a plain loopback socket.
#include "tls-terminator.hpp"

#include "plugins/vuk-moq/moq-native/test-certificates.hpp"
#include "platform/plugins/stream-outputs/rtmp-receiver.hpp"

#include <gnutls/gnutls.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plugin_test {

struct tls_terminator::credentials {
	gnutls_certificate_credentials_t certificate = nullptr;
	credentials()
	{
		const TestCertificate made = make_self_signed_certificate();
		gnutls_certificate_allocate_credentials(&certificate);
		const gnutls_datum_t cert = {
			reinterpret_cast<unsigned char *>(const_cast<char *>(made.certificate_pem.data())),
			static_cast<unsigned>(made.certificate_pem.size())};
		const gnutls_datum_t key = {reinterpret_cast<unsigned char *>(const_cast<char *>(made.key_pem.data())),
					    static_cast<unsigned>(made.key_pem.size())};
		gnutls_certificate_set_x509_key_mem(certificate, &cert, &key, GNUTLS_X509_FMT_PEM);
	}
	~credentials() { gnutls_certificate_free_credentials(certificate); }
};

namespace {

// Polls, so that the end of the test stops the thread without a connection.
bool wait_readable(int fd, const std::atomic<bool> &quit)
{
	pollfd wait = {fd, POLLIN, 0};
	while (!quit)
		if (poll(&wait, 1, 10) > 0)
			return true;
	return false;
}

} // namespace

tls_terminator::tls_terminator()
    : own(new credentials), listening(loopback_listener_socket(port)), thread([this] { serve(); })
{
}

tls_terminator::~tls_terminator()
{
	quit = true;
	thread.join();
	close(listening);
	delete own;
}

std::string tls_terminator::address(const char *scheme, const char *path) const
{
	return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

std::string tls_terminator::received() const
{
	std::lock_guard lock(mutex);
	return bytes;
}

void tls_terminator::serve()
{
	while (wait_readable(listening, quit)) {
		const int connection = accept(listening, nullptr, nullptr);
		if (connection >= 0) {
			taken_connections++;
			serve_one(connection);
		}
	}
}

void tls_terminator::serve_one(int connection)
{
	gnutls_session_t session = nullptr;
	gnutls_init(&session, GNUTLS_SERVER);
	gnutls_set_default_priority(session);
	gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, own->certificate);
	gnutls_transport_set_int(session, connection);
	gnutls_handshake_set_timeout(session, GNUTLS_DEFAULT_HANDSHAKE_TIMEOUT);
	int result = GNUTLS_E_AGAIN;
	while (result < 0 && !gnutls_error_is_fatal(result) && !quit)
		result = gnutls_handshake(session);
	if (result == 0) {
		char buffer[4096];
		while (wait_readable(connection, quit)) {
			const ssize_t got = gnutls_record_recv(session, buffer, sizeof(buffer));
			if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED)
				continue;
			if (got <= 0)
				break;
			std::lock_guard lock(mutex);
			bytes.append(buffer, static_cast<size_t>(got));
		}
	}
	gnutls_deinit(session);
	close(connection);
}

} // namespace plugin_test
