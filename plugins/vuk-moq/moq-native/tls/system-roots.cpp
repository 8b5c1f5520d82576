// The operating system's trust anchors, read and added one certificate at a time.
#include "moq-native/tls/system-roots.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/tls/config.hpp"

#include <gnutls/x509.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace moq_native {

namespace {

namespace log = moq_lite::log;

// Shared by the loading steps, none of which returns an error: what cannot be read is logged and
// left out.
void warn_load(const std::string &error)
{
	log::warn(targets::client, "failed to load root cert", log::field("err", error));
}

// Takes one certificate into DER; a certificate that does not export is skipped with its warning.
void take(gnutls_x509_crt_t certificate, const std::string &source, std::vector<std::vector<uint8_t>> &out)
{
	gnutls_datum_t der{};
	const int rc = gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_DER, &der);
	if (rc < 0) {
		// The source is used as a prefix and brings its own ": "; for the system store it is
		// empty.
		warn_load(source + gnutls_strerror(rc));
		return;
	}
	out.emplace_back(der.data, der.data + der.size);
	gnutls_free(der.data);
}

// Every certificate of a PEM bundle.
void read_bundle(const std::string &path, std::vector<std::vector<uint8_t>> &out)
{
	gnutls_datum_t contents{};
	int rc = gnutls_load_file(path.c_str(), &contents);
	if (rc < 0) {
		warn_load(path + ": " + gnutls_strerror(rc));
		return;
	}
	gnutls_x509_crt_t *certificates = nullptr;
	unsigned int listed = 0;
	rc = gnutls_x509_crt_list_import2(&certificates, &listed, &contents, GNUTLS_X509_FMT_PEM, 0);
	// No longer needed whether the import worked or not, so it is freed before the result is
	// checked.
	gnutls_free(contents.data);
	if (rc < 0) {
		warn_load(path + ": " + gnutls_strerror(rc));
		return;
	}
	// The list gives ownership of each handle as well as of the array, so both are released once
	// the DER copies are taken.
	for (unsigned int i = 0; i < listed; ++i) {
		take(certificates[i], path + ": ", out);
		gnutls_x509_crt_deinit(certificates[i]);
	}
	gnutls_free(certificates);
}

void read_directories(std::string_view directories, std::vector<std::vector<uint8_t>> &out)
{
	while (!directories.empty()) {
		// For "/a:/b" the first turn takes "/a" and leaves "/b"; the second finds no colon, takes
		// the whole rest and empties it. Empty names, as between two adjacent colons, are skipped.
		const size_t colon = directories.find(':');
		const std::string directory(directories.substr(0, colon));
		directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
		if (directory.empty())
			continue;
		std::error_code error;
		// The error code keeps a missing directory from throwing, so the others in the list are
		// still read.
		std::filesystem::directory_iterator entries(directory, error);
		if (error) {
			warn_load(directory + ": " + error.message());
			continue;
		}
		for (const auto &entry : entries)
			if (entry.is_regular_file(error))
				read_bundle(entry.path().string(), out);
	}
}

// The store GnuTLS was built to trust, taken apart so that each certificate is added on its own.
void read_system_store(std::vector<std::vector<uint8_t>> &out)
{
	gnutls_x509_trust_list_t list = nullptr;
	int rc = gnutls_x509_trust_list_init(&list, 0);
	if (rc < 0) {
		warn_load(gnutls_strerror(rc));
		return;
	}
	rc = gnutls_x509_trust_list_add_system_trust(list, 0, 0);
	if (rc < 0)
		warn_load(gnutls_strerror(rc));
	gnutls_x509_trust_list_iter_t iterator = nullptr;
	gnutls_x509_crt_t certificate = nullptr;
	// Skipped when the store could not be loaded. Each certificate handed out is a copy for the
	// caller to release, while the iterator keeps the position between calls.
	while (rc >= 0 && gnutls_x509_trust_list_iter_get_ca(list, &iterator, &certificate) == 0) {
		take(certificate, "", out);
		gnutls_x509_crt_deinit(certificate);
	}
	// GnuTLS frees and clears the iterator itself when it reaches the end, so there is something
	// to release only if the walk stopped earlier.
	if (iterator)
		gnutls_x509_trust_list_iter_deinit(iterator);
	// The 1 also frees the certificates the list holds, which is possible because the output keeps
	// only DER copies.
	gnutls_x509_trust_list_deinit(list, 1);
}

} // namespace

// Only collects the DER bytes; add_system_roots puts them into a credentials object. A variable
// that is set, even to nothing, turns the default store off, so the result can be empty.
// Certificates found in both the file and a directory are listed twice.
std::vector<std::vector<uint8_t>> system_root_certificates()
{
	std::vector<std::vector<uint8_t>> certificates;
	const char *file = std::getenv("SSL_CERT_FILE");
	const char *directories = std::getenv("SSL_CERT_DIR");
	if (!file && !directories) {
		read_system_store(certificates);
		return certificates;
	}
	if (file && *file)
		read_bundle(file, certificates);
	if (directories)
		read_directories(directories, certificates);
	return certificates;
}

size_t add_system_roots(gnutls_certificate_credentials_t credentials,
			const std::vector<std::vector<uint8_t>> &certificates)
{
	size_t count = 0;
	// A refused certificate is logged with its cause and the loop goes on, so one unusable entry
	// does not cost the others. The count covers only what GnuTLS accepted.
	for (const auto &der : certificates)
		if (auto failed = add_root(credentials, der, count))
			log::warn(targets::client, failed->message, log::field("err", failed->cause));
	return count;
}

} // namespace moq_native
