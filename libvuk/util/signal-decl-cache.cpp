// Every source, canvas and core declares the same few dozen signal texts; parsing each text once
// for the process instead of once per object keeps creating an object cheap.
#include "signal-decl-cache-internal.hpp"

#include "decl-internal.hpp"

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

struct text_hash {
	using is_transparent = void;
	size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct parsed_decl {
	const char *name;
	// Parsing it warned: each later declaration parses it again so that it warns again.
	bool warns;
};

struct decl_cache {
	std::shared_mutex mutex;
	// Keyed by the text itself, not its address: a plug-in's text may not outlive the plug-in.
	std::unordered_map<std::string, parsed_decl, text_hash, std::equal_to<>> decls;
	// One copy of each name, so equal names are one pointer; the nodes never move.
	std::unordered_set<std::string> names;
};

// Never destroyed: handlers still alive while the process exits keep reading their names. The
// texts come from the tables of the code, so the cache stays a few dozen entries small; it uses
// the standard allocator so the core's count of live allocations stays exact.
decl_cache &cache()
{
	static decl_cache *const instance = new decl_cache;
	return *instance;
}

// False when the declaration does not parse; warned says whether the parse logged.
bool parse_name(const char *signal_decl, std::string &name, bool &warned)
{
	decl_info decl = {};
	if (!parse_decl_string_reporting(&decl, signal_decl, warned))
		return false;
	name = decl.name;
	decl_info_free(&decl);
	return true;
}

} // namespace

const char *signal_decl_name(const char *signal_decl)
{
	decl_cache &cached = cache();
	std::string name;
	bool warned = false;
	{
		std::shared_lock lock(cached.mutex);
		auto found = cached.decls.find(std::string_view(signal_decl));
		if (found != cached.decls.end()) {
			if (found->second.warns)
				parse_name(signal_decl, name, warned);
			return found->second.name;
		}
	}

	if (!parse_name(signal_decl, name, warned))
		return nullptr;
	std::unique_lock lock(cached.mutex);
	const char *interned = cached.names.insert(std::move(name)).first->c_str();
	return cached.decls.try_emplace(signal_decl, parsed_decl{interned, warned}).first->second.name;
}
