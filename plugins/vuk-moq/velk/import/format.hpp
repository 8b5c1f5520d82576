// Choosing an importer by the format name that the publishing program gives.
#pragma once

#include <string_view>

#include "velk/error.hpp"

namespace velk {

enum class ImportKind { Avc3, Fmp4, Hev1, Aac, Opus };

// The importer kind of a format name, compared exactly; UnknownFormat for any other name.
Result<ImportKind> import_format_parse(std::string_view name);

} // namespace velk
