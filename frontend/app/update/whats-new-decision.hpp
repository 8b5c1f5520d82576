// Whether the what's-new page is due: each revision of the entry for this build shows once per
// major and minor version.
#pragma once

#include "libvuk/util/config-file.h"

#include <optional>
#include <string>

// The page of the list's entry for this build when its revision is newer than the one last shown
// (General/InfoIncrement of that version, General/InfoLastVersion); records it as shown and saves
// the configuration. Nothing for a list without such an entry, or a faulty one (logged).
std::optional<std::string> TakeDueWhatsNewPage(config_t *global, const std::string &text);
