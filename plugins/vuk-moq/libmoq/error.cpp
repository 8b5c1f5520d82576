// The code and message tables of moq::Error.
#include "libmoq/error.hpp"

#include "moq-lite/log/log.hpp"

#include <array>

namespace moq {
namespace {

struct KindEntry {
	int32_t code;
	std::string_view message;
};

// Indexed by the kind; -12 is not used.
constexpr std::array<KindEntry, 19> kinds = {{
	{-1, "closed"},           {-2, "moq error: "},     {-3, "url error: "},      {-4, "utf8 error: "},
	{-5, "connect error: "},  {-6, "invalid pointer"}, {-7, "invalid id"},       {-8, "not found"},
	{-9, "unknown format: "}, {-10, "init failed: "},  {-11, "decode failed: "}, {-13, "timestamp overflow"},
	{-14, "level error: "},   {-15, "invalid code"},   {-16, "panic"},           {-17, "offline"},
	{-18, "velk error: "},    {-19, "no index"},       {-20, "nul error"},
}};

const KindEntry &entry(ErrorKind kind)
{
	return kinds[static_cast<size_t>(kind)];
}

} // namespace

std::string_view error_message(ErrorKind kind)
{
	return entry(kind).message;
}

int32_t error_code(ErrorKind kind)
{
	return entry(kind).code;
}

bool error_carries(ErrorKind kind)
{
	return entry(kind).message.ends_with(": ");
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
	moq_lite::log::error("moq::error", text);
	return error.code();
}

} // namespace moq
