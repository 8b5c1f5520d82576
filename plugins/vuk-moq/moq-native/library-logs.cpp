// Sends the logs of GnuTLS (target "gnutls") and ngtcp2 (target "ngtcp2") into the MoQ log sink.
#include "moq-native/library-logs.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/log-targets.hpp"

#include <gnutls/gnutls.h>

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace moq_native {

namespace {

namespace log = moq_lite::log;

std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
		text.remove_suffix(1);
	return text;
}

void write_gnutls(int level, const char *message)
{
	// GnuTLS levels 1 and 2 are its own debug lines; higher ones trace its internals.
	log::event(targets::gnutls, level <= 2 ? log::Level::Debug : log::Level::Trace, trimmed(message));
}

} // namespace

void route_gnutls_log()
{
	gnutls_global_set_log_function(&write_gnutls);
	if (log::enabled(targets::gnutls, log::Level::Trace))
		gnutls_global_set_log_level(5);
	else if (log::enabled(targets::gnutls, log::Level::Debug))
		gnutls_global_set_log_level(2);
	else
		gnutls_global_set_log_level(0);
}

void ngtcp2_log(void *, const char *format, ...)
{
	if (!log::enabled(targets::ngtcp2, log::Level::Trace))
		return;
	char line[1024];
	va_list arguments;
	va_start(arguments, format);
	std::vsnprintf(line, sizeof line, format, arguments);
	va_end(arguments);
	log::event(targets::ngtcp2, log::Level::Trace, trimmed(line));
}

} // namespace moq_native
