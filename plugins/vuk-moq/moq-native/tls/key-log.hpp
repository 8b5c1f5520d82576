// Appends a connection's TLS secrets to the file SSLKEYLOGFILE names, in the NSS key log format.
#pragma once

#include <gnutls/gnutls.h>

#include <optional>
#include <string>

namespace moq_native {

class KeyLog {
      public:
	// Opens the file named by SSLKEYLOGFILE now, if set; unset or unopenable means nothing is written.
	KeyLog();
	~KeyLog();
	KeyLog(const KeyLog &) = delete;
	KeyLog &operator=(const KeyLog &) = delete;

	bool active() const { return fd_ >= 0; }
	// "LABEL <client random hex> <secret hex>\n", written in one call so lines never interleave.
	void write(gnutls_session_t session, const char *label, const gnutls_datum_t *secret);

      private:
	int fd_ = -1;
};

} // namespace moq_native
