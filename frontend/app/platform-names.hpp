// The one table of the names by which outside services know the platforms; this build speaks for
// the Linux entry (update branches, what's-new entries).
#pragma once

struct PlatformNames {
	const char *windows = "windows";
	const char *macos = "macos";
	const char *linux_name = "linux";
};

inline constexpr PlatformNames platform_names;
inline constexpr const char *current_platform_name = platform_names.linux_name;
