// The user's roaming application-data folder, which is the XDG configuration folder here, and the
// file name of a loaded module.
#pragma once

#include <string>

#include "win-types.h"

inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// $XDG_CONFIG_HOME, or ".config" in $HOME; empty when neither is set.
std::string user_config_folder();

// Only CSIDL_APPDATA is known; path holds MAX_PATH characters.
HRESULT SHGetFolderPathW(void *window, int folder, HANDLE token, DWORD flags, LPWSTR path);

// A module handle is any address inside the module; null names the program. Answers the number
// of characters written, or 0 on failure; a path that does not fit is cut and terminated.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity);
