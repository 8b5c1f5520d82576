// TLS over a byte stream with GnuTLS, in client role (a WebSocket "wss" connection) and in server
// role (a test relay's TCP side).
#pragma once

#include "moq-native/tls/config.hpp"
#include "moq-native/websocket/byte-stream.hpp"

#include <gnutls/gnutls.h>

#include <memory>
#include <string>

namespace moq_native {

// The handshake with the host as server name, on the configuration as it is: its verifier and
// roots, no pin, no application protocol, and no key log even when SSLKEYLOGFILE is set.
moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>>
tls_client_stream(std::unique_ptr<ByteStream> inner, std::shared_ptr<const TlsConfig> config, std::string host);

// The server's handshake with the given certificate and key; the credentials must outlive the stream.
moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>>
tls_server_stream(std::unique_ptr<ByteStream> inner, gnutls_certificate_credentials_t credentials);

} // namespace moq_native
