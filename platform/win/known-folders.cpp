// Known folders from the XDG variables and module file names from the dynamic loader.
#include "known-folders.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "wide-text.h"

namespace {

// The capacity includes the terminator. With capacity 4, "abcdef" becomes "abc" and the answer is
// 3, the same as for a text of exactly three characters.
DWORD copy_bounded(const std::wstring &text, LPWSTR out, DWORD capacity)
{
	if (!out || capacity == 0)
		return 0;
	const size_t written = text.size() < capacity ? text.size() : capacity - 1;
	std::wmemcpy(out, text.data(), written);
	out[written] = L'\0';
	return static_cast<DWORD>(written);
}

} // namespace

std::string user_config_folder()
{
	const char *config_home = std::getenv("XDG_CONFIG_HOME");
	// A relative or empty value is passed over in favour of HOME.
	if (config_home && config_home[0] == '/')
		return config_home;
	const char *home = std::getenv("HOME");
	if (home && home[0])
		return std::string(home) + "/.config";
	return {};
}

HRESULT SHGetFolderPathW(void *, int folder, HANDLE, DWORD, LPWSTR path)
{
	if (!path)
		return E_INVALIDARG;
	// Leaves an empty string behind on the failures below.
	path[0] = L'\0';
	const std::string found = folder == CSIDL_APPDATA ? user_config_folder() : std::string();
	if (found.empty())
		return E_FAIL;
	const std::wstring wide = wide_from_utf8(found);
	// Checked first because copy_bounded would cut a long path silently; MAX_PATH characters leave
	// no room for the terminator.
	if (wide.size() >= MAX_PATH)
		return E_FAIL;
	copy_bounded(wide, path, MAX_PATH);
	return S_OK;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity)
{
	std::string found;
	if (!module) {
		char program[PATH_MAX];
		const ssize_t length = readlink("/proc/self/exe", program, sizeof(program));
		// readlink neither terminates its result nor reports that it was cut, so a completely
		// filled buffer counts as a failure.
		if (length <= 0 || static_cast<size_t>(length) >= sizeof(program))
			return 0;
		found.assign(program, static_cast<size_t>(length));
	} else {
		Dl_info info{};
		if (!dladdr(module, &info) || !info.dli_fname)
			return 0;
		char resolved[PATH_MAX];
		// Follows links to the real file, and falls back on the name the loader knows when that
		// fails.
		found = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
	}
	return copy_bounded(wide_from_utf8(found), path, capacity);
}
