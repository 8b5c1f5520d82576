// The base TLS client configuration every connection attempt starts from: TLS 1.3 only, the trust
// anchors, and whether server certificates are verified.
#include "moq-native/tls-config.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/library-logs.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/pem-reader.hpp"

#include <gnutls/x509.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace moq_native {

namespace {

namespace log = moq_lite::log;

// Adds one DER certificate; the count tells whether the store took it.
std::optional<ClientError> add_root(gnutls_certificate_credentials_t credentials, const std::vector<uint8_t> &der,
				 size_t &count)
{
	// The datum type has no const variant, hence the cast; the import only reads the bytes.
	gnutls_datum_t datum{const_cast<unsigned char *>(der.data()), static_cast<unsigned>(der.size())};
	// Gives the number of certificates taken or a negative error. Zero is no error to GnuTLS, but
	// here it means the anchor asked for is not in the store, so it is refused as well.
	const int rc = gnutls_certificate_set_x509_trust_mem(credentials, &datum, GNUTLS_X509_FMT_DER);
	if (rc < 0)
		return ClientError{"failed to add root cert", gnutls_strerror(rc)};
	if (rc == 0)
		return ClientError{"failed to add root cert", "certificate not usable as a trust anchor"};
	count += static_cast<size_t>(rc);
	return std::nullopt;
}

// Every certificate of a PEM bundle, one by one, so that one bad entry costs only itself.
std::optional<ClientError> load_bundle(gnutls_certificate_credentials_t credentials, const std::string &path,
				    size_t &count)
{
	gnutls_datum_t contents{};
	int rc = gnutls_load_file(path.c_str(), &contents);
	// An unreadable file is only warned about and reported as no failure, so the remaining files
	// are still tried.
	if (rc < 0) {
		log::warn(targets::client, "failed to load root cert", log::field("err", path + ": " + gnutls_strerror(rc)));
		return std::nullopt;
	}
	gnutls_x509_crt_t *certificates = nullptr;
	unsigned int listed = 0;
	rc = gnutls_x509_crt_list_import2(&certificates, &listed, &contents, GNUTLS_X509_FMT_PEM, 0);
	// The import has made its own objects from the text, so the file contents are released here,
	// ahead of the check, for both outcomes.
	gnutls_free(contents.data);
	if (rc < 0) {
		log::warn(targets::client, "failed to load root cert", log::field("err", path + ": " + gnutls_strerror(rc)));
		return std::nullopt;
	}
	std::optional<ClientError> failed;
	// The loop runs to the end even after a failure: nothing more is added then, but each
	// certificate handle still has to be released.
	for (unsigned int i = 0; i < listed; ++i) {
		gnutls_datum_t der{};
		if (!failed) {
			rc = gnutls_x509_crt_export2(certificates[i], GNUTLS_X509_FMT_DER, &der);
			if (rc < 0) {
				log::warn(targets::client, "failed to load root cert",
					  log::field("err", path + ": " + gnutls_strerror(rc)));
			} else {
				// The vector is a copy of the exported bytes, which lets GnuTLS's own buffer be
				// freed right after.
				failed = add_root(credentials, std::vector<uint8_t>(der.data, der.data + der.size), count);
				gnutls_free(der.data);
			}
		}
		gnutls_x509_crt_deinit(certificates[i]);
	}
	gnutls_free(certificates);
	return failed;
}

// Either environment variable, once set, replaces the default store, even when its value is empty.
// With both set, the bundle file is loaded first and the directories after it, all adding to the
// same count.
std::optional<ClientError> load_system_roots(gnutls_certificate_credentials_t credentials, size_t &count)
{
	const char *file = std::getenv("SSL_CERT_FILE");
	const char *directories = std::getenv("SSL_CERT_DIR");
	if (!file && !directories) {
		// On success the result is the number of anchors added; a failure is logged and leaves the
		// count as it was.
		const int rc = gnutls_certificate_set_x509_system_trust(credentials);
		if (rc < 0)
			log::warn(targets::client, "failed to load root cert", log::field("err", std::string(gnutls_strerror(rc))));
		else
			count += static_cast<size_t>(rc);
		return std::nullopt;
	}
	if (file && *file)
		if (auto failed = load_bundle(credentials, file, count))
			return failed;
	if (!directories)
		return std::nullopt;
	std::string_view rest(directories);
	// Takes one directory per turn off a colon-separated list. "/a::/b" yields "/a", an empty name
	// that is skipped, and "/b"; without a further colon the rest becomes empty and the loop ends.
	while (!rest.empty()) {
		const size_t colon = rest.find(':');
		const std::string directory(rest.substr(0, colon));
		rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
		if (directory.empty())
			continue;
		std::error_code error;
		// With the error code passed in, a missing or unreadable directory gives a warning and the
		// next one is tried, where the plain constructor would throw.
		std::filesystem::directory_iterator entries(directory, error);
		if (error) {
			log::warn(targets::client, "failed to load root cert",
				  log::field("err", directory + ": " + error.message()));
			continue;
		}
		// Only the directory's own regular files are read; subdirectories are not entered.
		for (const auto &entry : entries) {
			if (!entry.is_regular_file(error))
				continue;
			if (auto failed = load_bundle(credentials, entry.path().string(), count))
				return failed;
		}
	}
	return std::nullopt;
}

} // namespace

moq_lite::Result<std::shared_ptr<const TlsConfig>, ClientError> TlsConfig::build(const std::vector<std::string> &roots,
										  std::optional<bool> disable_verify)
{
	route_gnutls_log();
	// The handles below are stored straight into this object, so every early return releases
	// through the destructor whatever was allocated by then.
	std::shared_ptr<TlsConfig> config(new TlsConfig());
	int rc = gnutls_certificate_allocate_credentials(&config->credentials_);
	if (rc < 0)
		return moq_lite::failure(ClientError{gnutls_strerror(rc), ""});
	// On a syntax error GnuTLS points this at the place in the priority string it could not parse,
	// which then serves as the cause.
	const char *error_at = nullptr;
	rc = gnutls_priority_init2(&config->priorities_, tls_priorities, &error_at, 0);
	if (rc < 0)
		return moq_lite::failure(ClientError{gnutls_strerror(rc), error_at ? error_at : ""});

	// Files named by the caller replace the system store entirely, and the first one that cannot
	// be read or added fails the whole build.
	if (!roots.empty()) {
		for (const auto &path : roots) {
			auto der = read_first_certificate(path);
			if (!der)
				return moq_lite::failure(ClientError{der.error().message, der.error().cause});
			if (auto failed = add_root(config->credentials_, der.value(), config->root_count_))
				return moq_lite::failure(std::move(*failed));
		}
	} else if (auto failed = load_system_roots(config->credentials_, config->root_count_)) {
		return moq_lite::failure(std::move(*failed));
	}

	// An unset option counts as false, so verification stays on unless it is turned off
	// explicitly. The trust anchors are loaded in both cases.
	if (disable_verify.value_or(false)) {
		log::warn(targets::client,
			  "TLS server certificate verification is disabled; A man-in-the-middle attack is possible.");
		config->verify_disabled_ = true;
	}
	return std::shared_ptr<const TlsConfig>(std::move(config));
}

TlsConfig::~TlsConfig()
{
	// Either handle can still be null when the build stopped early, so each is tested on its own.
	if (priorities_)
		gnutls_priority_deinit(priorities_);
	if (credentials_)
		gnutls_certificate_free_credentials(credentials_);
}

} // namespace moq_native
