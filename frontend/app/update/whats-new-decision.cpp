// The what's-new revision bookkeeping in global.ini.
#include "app/update/whats-new-decision.hpp"

#include "app/update/build-identity.hpp"
#include "app/update/whats-new-list.hpp"
#include "libvuk/util/base.h"

namespace {

// A patch release keeps the revision shown for its major and minor version.
constexpr uint64_t without_patch(uint64_t packed)
{
	// Clears bits 16 to 31 and leaves the rest in the comparison. The mask is widened before it is
	// inverted; a 32-bit inversion would clear the upper half too.
	return packed & ~uint64_t(0xFFFF0000);
}

} // namespace

std::optional<std::string> TakeDueWhatsNewPage(config_t *global, const std::string &text)
{
	std::optional<WhatsNewEntry> entry;
	try {
		entry = FindWhatsNewEntry(ParseWhatsNewList(text), GetBuildVersion());
	} catch (const std::exception &error) {
		blog(LOG_WARNING, "Parsing whatsnew data failed: %s", error.what());
		return std::nullopt;
	}
	// A revision of -1 marks an entry that is not shown.
	if (!entry || entry->increment == -1)
		return std::nullopt;

	const uint64_t build = GetBuildPackedVersion();
	int64_t shown = -1;
	// The stored revision counts only if it was recorded for this version or a later one;
	// otherwise counting restarts at -1, so revision 0 is already due.
	if (without_patch(config_get_uint(global, "General", "InfoLastVersion")) >= without_patch(build)) {
		shown = config_get_int(global, "General", "InfoIncrement");
	} else {
		config_set_int(global, "General", "InfoIncrement", -1);
		config_set_uint(global, "General", "InfoLastVersion", build);
	}
	if (entry->increment <= shown)
		return std::nullopt;
	// Saved before the page is returned, so it is not due again at the next start.
	config_set_int(global, "General", "InfoIncrement", entry->increment);
	config_save_safe(global, "tmp", nullptr);
	return entry->url;
}
