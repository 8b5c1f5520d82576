// Facts that exist only on Windows: on this system each answers "absent".
#include "platform.h"

namespace {

// The registry's "file not found" status, so callers take the missing-value path.
constexpr long registry_value_absent = 2;

} // namespace

extern "C" {

void get_win_ver(struct win_version_info *info)
{
	if (info)
		*info = win_version_info{};
}

uint32_t get_win_ver_int(void)
{
	return 0;
}

bool get_dll_ver(const wchar_t *, struct win_version_info *info)
{
	if (info)
		*info = win_version_info{};
	return false;
}

void get_reg_dword(void *, const wchar_t *, const wchar_t *, struct reg_dword *info)
{
	if (!info)
		return;
	info->status = registry_value_absent;
	info->size = 0;
	info->return_value = 0;
}

// This build is 64-bit only, which is all the answer says.
bool is_64_bit_windows(void)
{
	return true;
}

bool is_arm64_windows(void)
{
	return false;
}

bool os_get_emulation_status(void)
{
	return false;
}

} // extern "C"
