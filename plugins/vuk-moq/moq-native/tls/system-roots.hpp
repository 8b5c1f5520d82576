// The operating system's trust anchors: from SSL_CERT_FILE and SSL_CERT_DIR when either is set,
// else from the system store. Every problem is a warning that costs only its source or certificate.
#pragma once

#include <gnutls/gnutls.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace moq_native {

// The certificates, DER, in the order found.
std::vector<std::vector<uint8_t>> system_root_certificates();
// Adds each one; one the store refuses gives "failed to add root cert" and the rest are kept. The
// count of trust anchors added.
size_t add_system_roots(gnutls_certificate_credentials_t credentials,
			const std::vector<std::vector<uint8_t>> &certificates);

} // namespace moq_native
