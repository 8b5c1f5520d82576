// The exports of the in-process COM server, as a host's COM runtime and registration tools call
// them.
#pragma once

#include "win-types.h"

#define VCAM_EXPORT extern "C" __attribute__((visibility("default")))

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

VCAM_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, void *reserved);
VCAM_EXPORT HRESULT DllGetClassObject(REFCLSID class_id, REFIID riid, void **object);
VCAM_EXPORT HRESULT DllCanUnloadNow();
VCAM_EXPORT HRESULT DllRegisterServer();
VCAM_EXPORT HRESULT DllUnregisterServer();
VCAM_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR command_line);
