// Choosing an importer by the format name that the publishing program gives.
#include "velk/import/format.hpp"

#include <string>

#include "moq-lite/log/log.hpp"

namespace velk {

namespace {

// Looks a format name up in a fixed table, in which several names may lead to one importer kind:
// fmp4 and cmaf both give ImportKind::Fmp4.
struct Format {
	std::string_view name;
	ImportKind kind;
	bool deprecated;
};

constexpr Format formats[] = {
	{"avc3", ImportKind::Avc3, false}, {"h264", ImportKind::Avc3, true},  {"annex-b", ImportKind::Avc3, true},
	{"hev1", ImportKind::Hev1, false}, {"fmp4", ImportKind::Fmp4, false}, {"cmaf", ImportKind::Fmp4, false},
	{"aac", ImportKind::Aac, false},   {"opus", ImportKind::Opus, false},
};

} // namespace

Result<ImportKind> import_format_parse(std::string_view name)
{
	for (const Format &format : formats) {
		if (format.name != name)
			continue;
		// A deprecated name still works. The text recommends avc3, so it fits only while every
		// deprecated row maps to Avc3.
		if (format.deprecated)
			moq_lite::log::warn("velk::import::decoder",
					    "format '" + std::string(name) + "' is deprecated, use 'avc3' instead");
		return format.kind;
	}
	return Error(Error::UnknownFormat{std::string(name)});
}

} // namespace velk
