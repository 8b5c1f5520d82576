// Reading the what's-new document and picking the entry for the running build.
#include "app/update/whats-new-list.hpp"

#include "app/platform-names.hpp"
#include "app/update/json-fields.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

// Parses the what's-new document into entries and picks the one for the running build. Parsing
// keeps entries of other platforms and versions; FindWhatsNewEntry does the filtering.
int read_entry_number(const nlohmann::json &entry, const char *key)
{
	return static_cast<int>(update_json::OptionalNumber(entry, key));
}

bool entry_is_for_this_platform(const WhatsNewEntry &entry)
{
	// An entry without a platform list applies everywhere.
	return !entry.os || entry.os->linux_platform;
}

bool entry_is_for_version(const WhatsNewEntry &entry, const BuildVersion &build)
{
	int major = 0;
	int minor = 0;
	// Both numbers must be present: "31" is rejected, while "31.1.2" reads as 31 and 1 with the
	// rest ignored.
	if (sscanf(entry.version.c_str(), "%d.%d", &major, &minor) != 2)
		return false;
	// Beta and RC must match too, so a beta build does not get the release's page.
	return major == build.major && minor == build.minor && entry.Beta == build.beta && entry.RC == build.rc;
}

} // namespace

std::vector<WhatsNewEntry> ParseWhatsNewList(const std::string &text)
{
	const nlohmann::json document = nlohmann::json::parse(text);
	std::vector<WhatsNewEntry> entries;
	for (const nlohmann::json &item : update_json::Array(document, "whatsnew")) {
		update_json::Object(item, "whatsnew");
		WhatsNewEntry entry;
		entry.version = update_json::OptionalString(item, "version");
		entry.Beta = read_entry_number(item, "Beta");
		entry.RC = read_entry_number(item, "RC");
		entry.url = update_json::OptionalString(item, "url");
		entry.increment = read_entry_number(item, "increment");
		const auto os = item.find("os");
		// A null "os" is treated like a missing one; any other value must be an object.
		if (os != item.end() && !os->is_null()) {
			update_json::Object(*os, "os");
			WhatsNewPlatforms platforms;
			platforms.windows = update_json::OptionalBoolean(*os, platform_names.windows);
			platforms.macos = update_json::OptionalBoolean(*os, platform_names.macos);
			platforms.linux_platform = update_json::OptionalBoolean(*os, platform_names.linux_name);
			entry.os = platforms;
		}
		entries.push_back(std::move(entry));
	}
	return entries;
}

std::optional<WhatsNewEntry> FindWhatsNewEntry(const std::vector<WhatsNewEntry> &entries, const BuildVersion &build)
{
	std::optional<WhatsNewEntry> found;
	// There is no early exit, so a later match replaces an earlier one.
	for (const WhatsNewEntry &entry : entries)
		if (entry_is_for_this_platform(entry) && entry_is_for_version(entry, build))
			found = entry;
	return found;
}
