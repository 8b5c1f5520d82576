// One connection attempt's TLS side: the server name, the verifier (the standard one, the pin, or
// none) and the key log, installed into the attempt's GnuTLS client session.
#include "moq-native/tls/attempt.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/log-targets.hpp"

#include <arpa/inet.h>
#include <gnutls/crypto.h>

namespace moq_native {

std::vector<uint8_t> certificate_fingerprint(const uint8_t *der, size_t size)
{
	std::vector<uint8_t> digest(32);
	gnutls_hash_fast(GNUTLS_DIG_SHA256, der, size, digest.data());
	return digest;
}

namespace {

bool is_ip_literal(const std::string &host)
{
	unsigned char address[16];
	return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The session's own user pointer belongs to the QUIC crypto helper; the client side never uses the
// resumption database, so its pointer carries the attempt.
TlsAttempt *attempt_of(gnutls_session_t session)
{
	return static_cast<TlsAttempt *>(gnutls_db_get_ptr(session));
}

} // namespace

TlsAttempt::TlsAttempt(std::shared_ptr<const TlsConfig> config, std::string host,
		       std::optional<std::vector<uint8_t>> fingerprint, bool key_log)
    : config_(std::move(config)), host_(std::move(host)), host_is_address_(is_ip_literal(host_)),
      fingerprint_(std::move(fingerprint))
{
	if (key_log)
		key_log_ = std::make_unique<KeyLog>();
}

moq_lite::Result<bool, ClientError> TlsAttempt::install(gnutls_session_t session)
{
	int rc = gnutls_priority_set(session, config_->priorities());
	if (rc == 0)
		rc = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, config_->credentials());
	// IP literals are matched against the certificate's IP addresses and never sent as a name.
	if (rc == 0 && !host_is_address_ && !host_.empty())
		rc = gnutls_server_name_set(session, GNUTLS_NAME_DNS, host_.data(), host_.size());
	if (rc < 0)
		return moq_lite::failure(ClientError{gnutls_strerror(rc), ""});
	gnutls_db_set_ptr(session, this);
	if (fingerprint_ || config_->verify_disabled())
		gnutls_session_set_verify_function(session, &TlsAttempt::verify);
	else
		gnutls_session_set_verify_cert(session, host_.c_str(), 0);
	if (key_log_ && key_log_->active())
		gnutls_session_set_keylog_function(session, &TlsAttempt::write_key);
	return true;
}

// Only the chain check is replaced: GnuTLS still verifies the handshake signature against the
// certificate's key, so the server must hold the key of what it presents.
int TlsAttempt::verify(gnutls_session_t session)
{
	TlsAttempt *attempt = attempt_of(session);
	if (!attempt)
		return GNUTLS_E_CERTIFICATE_ERROR;
	if (attempt->fingerprint_)
		return attempt->verify_pin(session);
	return 0;
}

int TlsAttempt::verify_pin(gnutls_session_t session)
{
	unsigned int count = 0;
	const gnutls_datum_t *chain = gnutls_certificate_get_peers(session, &count);
	if (chain && count > 0 && certificate_fingerprint(chain[0].data, chain[0].size) == *fingerprint_)
		return 0;
	verify_failure_ = "fingerprint mismatch";
	return GNUTLS_E_CERTIFICATE_ERROR;
}

int TlsAttempt::write_key(gnutls_session_t session, const char *label, const gnutls_datum_t *secret)
{
	if (TlsAttempt *attempt = attempt_of(session); attempt && attempt->key_log_)
		attempt->key_log_->write(session, label, secret);
	return 0;
}

} // namespace moq_native
