// Appends a connection's TLS secrets to the file SSLKEYLOGFILE names, in the NSS key log format.
#include "moq-native/tls/key-log.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/log-targets.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace moq_native {

namespace {

// Appends two lowercase digits per byte, high half first: 0xa7 becomes "a7".
void append_hex(std::string &out, const unsigned char *bytes, size_t size)
{
	static constexpr char digits[] = "0123456789abcdef";
	for (size_t i = 0; i < size; ++i) {
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 0x0f];
	}
}

} // namespace

KeyLog::KeyLog()
{
	const char *path = std::getenv("SSLKEYLOGFILE");
	// An empty value is treated like an unset one; the descriptor stays at -1, which makes write()
	// return at once.
	if (!path || !*path)
		return;
	// Secrets: never readable by others, whoever's umask.
	fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd_ < 0)
		moq_lite::log::warn(targets::client, "failed to open key log file",
				    moq_lite::log::field("err", std::string(std::strerror(errno))));
}

KeyLog::~KeyLog()
{
	if (fd_ >= 0)
		::close(fd_);
}

void KeyLog::write(gnutls_session_t session, const char *label, const gnutls_datum_t *secret)
{
	if (fd_ < 0)
		return;
	gnutls_datum_t client_random{};
	gnutls_datum_t server_random{};
	// The client random is what lets a reader of the log match a secret to its connection. The
	// server random is fetched only because the call returns both.
	gnutls_session_get_random(session, &client_random, &server_random);
	std::string line(label);
	line += ' ';
	append_hex(line, client_random.data, client_random.size);
	line += ' ';
	append_hex(line, secret->data, secret->size);
	line += '\n';
	size_t written = 0;
	// A write may take only part of the line, so the next one starts at the first byte not yet
	// written; an interrupted call is repeated, and any other failure gives up on the line.
	while (written < line.size()) {
		const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		written += static_cast<size_t>(n);
	}
}

} // namespace moq_native
