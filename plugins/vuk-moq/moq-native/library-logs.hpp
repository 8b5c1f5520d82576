// Sends the logs of GnuTLS (target "gnutls") and ngtcp2 (target "ngtcp2") into the MoQ log sink.
#pragma once

namespace moq_native {

// GnuTLS's log level follows what the sink lets through for "gnutls" now, so that a quiet sink
// costs GnuTLS no formatting; call again after changing the filter.
void route_gnutls_log();

// The printf-style log callback of an ngtcp2 connection; its user data is unused.
void ngtcp2_log(void *user_data, const char *format, ...);

} // namespace moq_native
