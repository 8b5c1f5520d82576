// The program's constant tables: the sign-in redirect reply, the codecs that containers accept,
// the modules left out in safe mode and the identifiers of old theme names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

extern const char authRedirectReplyHead[];
// "%1" takes the locale text of "YouTube.Auth.Ok" or "YouTube.Auth.NoCode".
extern const char authRedirectReplyBody[];

extern const std::unordered_set<std::string> knownCodecs;
extern const std::unordered_map<std::string, std::unordered_set<std::string>> containerCodecs;
extern const std::unordered_set<std::string> safeModeExcludedModules;
extern const std::map<std::string, std::string> oldThemeNames;

bool CodecKnown(const std::string &codec);
// False for a container without a row; true for a row without codecs; else whether it holds it.
bool ContainerAcceptsCodec(const std::string &container, const std::string &codec);
std::optional<std::string> OldThemeIdentifier(const std::string &name);
