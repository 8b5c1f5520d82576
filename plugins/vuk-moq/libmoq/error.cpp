// The messages of moq::Error's kinds, and the log line every error goes through.
#include "libmoq/error.hpp"

#include "moq-lite/log/log.hpp"

namespace moq {

std::string_view error_message(ErrorKind kind)
{
	switch (kind) {
	case ErrorKind::Closed:
		return "closed";
	case ErrorKind::Moq:
		return "moq error: ";
	case ErrorKind::Url:
		return "url error: ";
	case ErrorKind::Utf8:
		return "utf8 error: ";
	case ErrorKind::Connect:
		return "connect error: ";
	case ErrorKind::InvalidPointer:
		return "invalid pointer";
	case ErrorKind::InvalidId:
		return "invalid id";
	case ErrorKind::NotFound:
		return "not found";
	case ErrorKind::UnknownFormat:
		return "unknown format: ";
	case ErrorKind::InitFailed:
		return "init failed: ";
	case ErrorKind::DecodeFailed:
		return "decode failed: ";
	case ErrorKind::TimestampOverflow:
		return "timestamp overflow";
	case ErrorKind::Level:
		return "level error: ";
	case ErrorKind::InvalidCode:
		return "invalid code";
	case ErrorKind::Panic:
		return "panic";
	case ErrorKind::Offline:
		return "offline";
	case ErrorKind::Velk:
		return "velk error: ";
	case ErrorKind::NoIndex:
		return "no index";
	case ErrorKind::Nul:
		return "nul error";
	}
	return "invalid code";
}

int32_t error_code(ErrorKind kind)
{
	return static_cast<int32_t>(kind);
}

bool error_carries(ErrorKind kind)
{
	return error_message(kind).ends_with(": ");
}

std::string Error::message() const
{
	std::string text(error_message(kind));
	if (error_carries(kind))
		text += detail;
	return text;
}

int32_t Error::code() const
{
	return error_code(kind);
}

int32_t report(const Error &error)
{
	const std::string text = error.message();
	// Normal outcomes a caller asks about again and again: a broadcast not announced yet, a
	// rendition a catalog does not have.
	if (error.kind == ErrorKind::NotFound || error.kind == ErrorKind::NoIndex)
		moq_lite::log::debug("moq::error", text);
	else
		moq_lite::log::error("moq::error", text);
	return error.code();
}

} // namespace moq
