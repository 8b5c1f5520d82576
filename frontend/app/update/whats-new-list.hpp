// The what's-new list: which page to show for which build, and its revision.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/update/build-identity.hpp"

struct WhatsNewPlatforms {
	bool windows = false;
	bool macos = false;
	bool linux_platform = false;
};

struct WhatsNewEntry {
	std::string version; // "major.minor"
	int Beta = 0;
	int RC = 0;
	std::string url;
	int increment = 0;
	std::optional<WhatsNewPlatforms> os;
};

// Throws std::exception (the JSON library's, or a wrong value's) for a document that is not an
// array of well-formed objects.
std::vector<WhatsNewEntry> ParseWhatsNewList(const std::string &text);

// The last entry that applies to the build on this platform, or none.
std::optional<WhatsNewEntry> FindWhatsNewEntry(const std::vector<WhatsNewEntry> &entries, const BuildVersion &build);
