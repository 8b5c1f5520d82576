// Kernel objects over POSIX: manual- and auto-reset events with waits, read-only views of named
// shared memory, plain file reading, Sleep and the performance counter. A handle is closed with
// CloseHandle whatever it names.
#pragma once

#include <cstddef>
#include <string>

#include "win-types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~static_cast<uintptr_t>(0));

BOOL CloseHandle(HANDLE handle);

HANDLE CreateEventW(void *security, BOOL manual_reset, BOOL initially_set, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE event, DWORD timeout_ms);
// Any of the events (wait_all FALSE only): WAIT_OBJECT_0 plus the index of the first one set.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *events, BOOL wait_all, DWORD timeout_ms);

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD ms);

struct LARGE_INTEGER {
	LONGLONG QuadPart;
};
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);

// Named objects live in the session's namespace: $VUK_OBJECT_NAMESPACE, when set, keeps one
// session's names apart from another's. The POSIX shared-memory name a mapping name stands for.
std::string shared_memory_name(LPCWSTR name);

inline constexpr DWORD FILE_MAP_READ = 0x0004;

// Read access only; null when no such mapping exists.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// Offset 0 and length 0 map the whole object.
const void *MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, size_t length);
BOOL UnmapViewOfFile(const void *view);

struct MEMORY_BASIC_INFORMATION {
	const void *BaseAddress;
	size_t RegionSize;
};
// Known for mapped views only: the view's start and size.
size_t VirtualQuery(const void *address, MEMORY_BASIC_INFORMATION *info, size_t info_size);

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Reading an existing file only; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void *security, DWORD disposition, DWORD flags,
		   HANDLE template_file);
BOOL ReadFile(HANDLE file, void *buffer, DWORD size, DWORD *read, void *overlapped);
