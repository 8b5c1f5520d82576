// The registry below HKEY_CLASSES_ROOT as a store of our own: a key is a folder, a value a file
// holding its type and data. The store lives in $VUK_REGISTRY_DIR, or "vuk-registry" in the user
// configuration folder.
#pragma once

#include "win-types.h"

struct RegistryKey;
using HKEY = RegistryKey *;
using PHKEY = HKEY *;

// The one root here.
extern const HKEY HKEY_CLASSES_ROOT;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Key names are backslash-separated; a part that is empty, "." or "..", or holds a slash is refused,
// so no name reaches outside the store.
LONG RegCreateKeyW(HKEY parent, LPCWSTR subkey, PHKEY result);
LONG RegOpenKeyW(HKEY parent, LPCWSTR subkey, PHKEY result);
LONG RegCloseKey(HKEY key);
// A null or empty name is the key's default value.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
// With a null data pointer only the size is answered; a buffer too small answers ERROR_MORE_DATA.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);
// Removes the subkey with everything below it.
LONG RegDeleteTreeW(HKEY parent, LPCWSTR subkey);
