// The platform-neutral part of the window helpers: identity string coding, filters and rating.
#pragma once

#include "window-helpers.h"
#include "dstr.h"

#include <string>

namespace vuk_window {

constexpr int kNoMatch = 0x7fffffff;

inline void replace_all(std::string &text, const std::string &find, const std::string &replacement)
{
	for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
		text.replace(at, find.size(), replacement);
}

// '#' is written as "#22" (not its own code, 23) before ':' becomes "#3A"; decoding runs the other
// way.
inline std::string encode_part(const char *text)
{
	std::string out = text ? text : "";
	replace_all(out, "#", "#22");
	replace_all(out, ":", "#3A");
	return out;
}

inline std::string decode_part(const char *text)
{
	std::string out = text ? text : "";
	replace_all(out, "#3A", ":");
	replace_all(out, "#22", "#");
	return out;
}

inline std::string encode_identity(const char *title, const char *window_class, const char *exe)
{
	return encode_part(title) + ":" + encode_part(window_class) + ":" + encode_part(exe);
}

// Helper processes of the desktop that are never worth capturing.
inline bool is_internal_executable(const char *exe)
{
	static const char *const internal[] = {
		"startmenuexperiencehost.exe",
		"applicationframehost.exe",
		"peopleexperiencehost.exe",
		"shellexperiencehost.exe",
		"microsoft.notes.exe",
		"systemsettings.exe",
		"textinputhost.exe",
		"searchapp.exe",
		"video.ui.exe",
		"searchui.exe",
		"lockapp.exe",
		"cortana.exe",
		"gamebar.exe",
		"tabtip.exe",
		"time.exe",
	};
	for (const char *name : internal)
		if (astrcmpi(exe, name) == 0)
			return true;
	return astrcmpi_n(exe, "windowsinternal", 15) == 0;
}

// Classes shared by many unrelated programs, so a class match says little.
inline bool is_generic_class(const char *window_class)
{
	return window_class && (astrstri(window_class, "Chrome") || astrstri(window_class, "SDL_app"));
}

inline bool is_uwp_frame_class(const char *window_class)
{
	return astrcmpi(window_class, "ApplicationFrameWindow") == 0 ||
	       astrcmpi(window_class, "WinUIDesktopWin32WindowClass") == 0;
}

inline bool is_uwp_content_class(const char *window_class)
{
	return astrcmpi(window_class, "Windows.UI.Core.CoreWindow") == 0 ||
	       astrcmpi(window_class, "WinUIDesktopWin32WindowClass") == 0;
}

// Lower is better; kNoMatch when the window does not qualify.
inline int rate_identity(enum window_priority priority, const char *window_class, const char *title, const char *exe,
			 bool uwp, bool generic, const char *have_class, const char *have_title, const char *have_exe)
{
	const bool class_matches = astrcmpi(window_class, have_class) == 0;
	const bool exe_matches = astrcmpi(exe, have_exe) == 0;
	const int title_value = astrcmpi(title, have_title) == 0 ? 0 : 1;

	if (generic && priority == WINDOW_PRIORITY_CLASS)
		priority = WINDOW_PRIORITY_TITLE;

	if (uwp) {
		if (priority == WINDOW_PRIORITY_EXE && !exe_matches)
			return kNoMatch;
		return title_value == 0 ? 0 : kNoMatch;
	}

	switch (priority) {
	case WINDOW_PRIORITY_CLASS:
		if (!class_matches)
			return kNoMatch;
		return title_value + (exe_matches ? 0 : 0x1000);
	case WINDOW_PRIORITY_TITLE:
		return title_value == 0 ? 0 : kNoMatch;
	case WINDOW_PRIORITY_EXE:
		return exe_matches ? title_value : kNoMatch;
	}
	return kNoMatch;
}

} // namespace vuk_window
