// The plain types, result codes and identifiers of the Windows interfaces the virtual camera
// filter calls, with the sizes those interfaces fix.
#pragma once

#include <cstdint>
#include <cstring>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using REFERENCE_TIME = int64_t;
using HRESULT = int32_t;
using WCHAR = wchar_t;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using HANDLE = void *;
using HINSTANCE = void *;
using HMODULE = void *;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;

// Failure codes have the top bit set and do not fit a positive int32_t; the cast makes them
// negative, which is what SUCCEEDED and FAILED test.
constexpr HRESULT hresult_of(uint32_t code)
{
	return static_cast<HRESULT>(code);
}

inline constexpr HRESULT S_OK = 0;
// A success code other than S_OK: SUCCEEDED accepts it, while a comparison with S_OK does not.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002);
inline constexpr HRESULT E_POINTER = hresult_of(0x80004003);
inline constexpr HRESULT E_FAIL = hresult_of(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000E);
// The same value as HRESULT_FROM_WIN32(87), the Win32 invalid parameter error: 87 is 0x57.
inline constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057);
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = hresult_of(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = hresult_of(0x80070492);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult_of(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = hresult_of(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = hresult_of(0x80040204);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = hresult_of(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = hresult_of(0x8004020A);
inline constexpr HRESULT VFW_E_SIZENOTSET = hresult_of(0x80040212);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = hresult_of(0x80040211);
inline constexpr HRESULT VFW_E_NOT_FOUND = hresult_of(0x80040216);
inline constexpr HRESULT VFW_E_NOT_STOPPED = hresult_of(0x80040224);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = hresult_of(0x80040210);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = hresult_of(0x80040227);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = hresult_of(0x80040249);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = hresult_of(0x80040251);

// The HRESULT that carries a Win32 error code.
constexpr HRESULT HRESULT_FROM_WIN32(int32_t error)
{
	// Zero stays S_OK, and a negative value is taken as an HRESULT already and passes unchanged. A
	// positive code keeps its low 16 bits under 0x8007: 2 becomes 0x80070002.
	return error <= 0 ? error : hresult_of(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF));
}

constexpr bool SUCCEEDED(HRESULT result)
{
	return result >= 0;
}

constexpr bool FAILED(HRESULT result)
{
	return result < 0;
}

// The members add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them. The comparison
// below relies on that, and so does any interface that takes a GUID by address, so keep order and
// widths.
struct GUID {
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
using REFGUID = const GUID &;

inline bool operator==(const GUID &a, const GUID &b)
{
	// Comparing raw memory works because the struct has no padding bytes, whose content would be
	// undefined.
	return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
	return a == b;
}

inline constexpr GUID GUID_NULL = {};

// A little-endian four-character code, as media subtypes and bitmap compressions carry it.
constexpr DWORD make_fourcc(const char (&code)[5])
{
	// The first character lands in the lowest byte: "NV12" gives 0x3231564E. Each goes through
	// uint8_t first, since a signed char above 0x7F would otherwise spread its sign over the
	// higher bytes. The array length of 5 admits just four characters and the terminator.
	return static_cast<DWORD>(static_cast<uint8_t>(code[0])) |
	       static_cast<DWORD>(static_cast<uint8_t>(code[1])) << 8 |
	       static_cast<DWORD>(static_cast<uint8_t>(code[2])) << 16 |
	       static_cast<DWORD>(static_cast<uint8_t>(code[3])) << 24;
}

// The media subtype that stands for a four-character code.
constexpr GUID fourcc_guid(DWORD fourcc)
{
	// Only Data1 varies; the remaining fields are the fixed tail that DirectShow shares among such
	// subtypes.
	return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// By Windows convention right and bottom lie just outside the area, so the width is right - left.
struct RECT {
	LONG left;
	LONG top;
	LONG right;
	LONG bottom;
};

struct SIZE {
	LONG cx;
	LONG cy;
};
