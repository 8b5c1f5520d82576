// The base TLS client configuration every connection attempt starts from: TLS 1.3 only, the trust
// anchors, and whether server certificates are verified.
#include "moq-native/tls/config.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/library-logs.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/tls/pem-reader.hpp"
#include "moq-native/tls/system-roots.hpp"

namespace moq_native {

namespace log = moq_lite::log;

// The count grows only after GnuTLS has taken the certificate, so a caller that carries on after
// an error still has a correct total.
std::optional<ClientError> add_root(gnutls_certificate_credentials_t credentials, const std::vector<uint8_t> &der,
				    size_t &count)
{
	gnutls_datum_t datum{const_cast<unsigned char *>(der.data()), static_cast<unsigned>(der.size())};
	const int rc = gnutls_certificate_set_x509_trust_mem(credentials, &datum, GNUTLS_X509_FMT_DER);
	if (rc < 0)
		return ClientError{"failed to add root cert", gnutls_strerror(rc)};
	// GnuTLS reports zero certificates taken without calling it an error; here it is one, since
	// the anchor would otherwise be missing unnoticed.
	if (rc == 0)
		return ClientError{"failed to add root cert", "certificate not usable as a trust anchor"};
	count += static_cast<size_t>(rc);
	return std::nullopt;
}

moq_lite::Result<std::shared_ptr<const TlsConfig>, ClientError> TlsConfig::build(const std::vector<std::string> &roots,
										 std::optional<bool> disable_verify)
{
	route_gnutls_log();
	// The constructor is private, which rules out std::make_shared. From here on the object owns
	// its handles, and a failed step frees them by dropping it.
	std::shared_ptr<TlsConfig> config(new TlsConfig());
	int rc = gnutls_certificate_allocate_credentials(&config->credentials_);
	if (rc < 0)
		return moq_lite::failure(ClientError{gnutls_strerror(rc), ""});
	const char *error_at = nullptr;
	rc = gnutls_priority_init2(&config->priorities_, tls_priorities, &error_at, 0);
	if (rc < 0)
		return moq_lite::failure(ClientError{gnutls_strerror(rc), error_at ? error_at : ""});

	if (!roots.empty()) {
		// Roots given by the caller are all required: one bad file ends the build with its message
		// and cause.
		for (const auto &path : roots) {
			auto der = read_first_certificate(path);
			if (!der)
				return moq_lite::failure(ClientError{der.error().message, der.error().cause});
			if (auto failed = add_root(config->credentials_, der.value(), config->root_count_))
				return moq_lite::failure(std::move(*failed));
		}
	} else {
		// System anchors are optional one by one: refused ones are logged and left out, so the
		// build can succeed with a count of zero.
		config->root_count_ = add_system_roots(config->credentials_, system_root_certificates());
	}

	if (disable_verify.value_or(false)) {
		log::warn(targets::client,
			  "TLS server certificate verification is disabled; A man-in-the-middle attack is possible.");
		config->verify_disabled_ = true;
	}
	// Handed out as const, so the attempts sharing this configuration cannot change it through the
	// pointer.
	return std::shared_ptr<const TlsConfig>(std::move(config));
}

TlsConfig::~TlsConfig()
{
	// A build that failed between the two allocations leaves one of these null.
	if (priorities_)
		gnutls_priority_deinit(priorities_);
	if (credentials_)
		gnutls_certificate_free_credentials(credentials_);
}

} // namespace moq_native
