// File names of recordings, profiles and scene collections.
#include "app/output-file-names.hpp"

#include "libvuk/util/platform.h"

#include <clocale>
#include <cwchar>
#include <cwctype>

// Maps container names to extensions and builds, cleans or numbers the strings that become file
// names. The work is on text alone, except that the two numbering functions ask the disk whether a
// name is taken. Both change the path in place and count up from 2, so a taken "a.mkv" becomes "a
// (2).mkv" in one and "a2.mkv" in the other. GetFileSafeName goes through wide characters, so that
// letters outside ASCII can be judged and kept whole.
std::string GetFormatExtension(const std::string &container)
{
	if (container == "fragmented_mp4" || container == "hybrid_mp4")
		return "mp4";
	if (container == "fragmented_mov" || container == "hybrid_mov")
		return "mov";
	if (container == "hls")
		return "m3u8";
	if (container == "mpegts")
		return "ts";
	return container;
}

void ReplaceInvalidFilenameChars(std::string &text)
{
	for (char &c : text) {
		if (c == '\\')
			c = '/';
		else if (std::string_view("*?\"|:><").find(c) != std::string_view::npos)
			c = '_';
	}
}

std::string GetFilenameFormatWithAffixes(std::string format, std::string prefix, std::string suffix)
{
	if (!prefix.empty()) {
		if (prefix.back() != ' ')
			prefix += ' ';
		// The prefix belongs to the file name, so it goes in behind the last folder separator:
		// "day/rec" with prefix "cam" gives "day/cam rec".
		const size_t separator = format.find_last_of("/\\");
		const size_t insert_at = (separator == std::string::npos || separator == 0) ? 0 : separator + 1;
		format.insert(insert_at, prefix);
	}
	if (!suffix.empty()) {
		if (suffix.front() != ' ')
			suffix.insert(0, " ");
		format += suffix;
	}
	// Runs last so that characters brought in by the prefix and the suffix are replaced too.
	ReplaceInvalidFilenameChars(format);
	return format;
}

void MakeFreeOutputFileName(std::string &path, bool no_space)
{
	const size_t dot = path.rfind('.');
	if (!os_file_exists(path.c_str()) || dot == std::string::npos)
		return;
	for (int n = 2;; n++) {
		const std::string number = no_space ? "_" + std::to_string(n) : " (" + std::to_string(n) + ")";
		// Each try is cut from the unchanged path, so numbers do not pile up: with "rec.mkv" and
		// "rec (2).mkv" taken, the result is "rec (3).mkv".
		std::string candidate = path.substr(0, dot) + number + path.substr(dot);
		if (!os_file_exists(candidate.c_str())) {
			path = std::move(candidate);
			return;
		}
	}
}

bool FindUnusedFileName(std::string &path, const char *extension)
{
	// The bare name's length; each round cuts back to it, so a new number replaces the old number
	// and suffix.
	const size_t length = path.size();
	// Folder names go without an extension and without its dot.
	const std::string suffix = extension && *extension ? std::string(".") + extension : std::string();
	path += suffix;
	for (int n = 2; os_file_exists(path.c_str()); n++) {
		path.resize(length);
		path += std::to_string(n) + suffix;
	}
	return true;
}

namespace {

std::wstring to_wide(const char *text)
{
	std::mbstate_t state{};
	// With a null target the call only measures and leaves the text pointer where it was, so the
	// second call can start from the beginning. The length leaves out the terminator.
	const size_t length = std::mbsrtowcs(nullptr, &text, 0, &state);
	// A byte sequence that is invalid in the current locale ends here as an empty string, which
	// GetFileSafeName reports as false.
	if (length == static_cast<size_t>(-1))
		return {};
	std::wstring wide(length, L'\0');
	std::mbsrtowcs(wide.data(), &text, length, &state);
	return wide;
}

std::string to_utf8(const std::wstring &wide)
{
	const wchar_t *source = wide.c_str();
	std::mbstate_t state{};
	const size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
	if (length == static_cast<size_t>(-1))
		return {};
	std::string text(length, '\0');
	std::wcsrtombs(text.data(), &source, length, &state);
	return text;
}

// The wide-character classes are read under C.UTF-8, whatever locale the process runs in.
class Utf8CharacterClasses {
      public:
	Utf8CharacterClasses() : locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr))
	{
		// uselocale changes the calling thread only. When newlocale gave null, the thread keeps
		// the locale it had.
		if (locale)
			previous = uselocale(locale);
	}
	~Utf8CharacterClasses()
	{
		if (locale) {
			// The old locale goes back first, because a locale still in use must not be freed.
			uselocale(previous);
			freelocale(locale);
		}
	}
	Utf8CharacterClasses(const Utf8CharacterClasses &) = delete;
	Utf8CharacterClasses &operator=(const Utf8CharacterClasses &) = delete;

      private:
	locale_t locale;
	locale_t previous = nullptr;
};

} // namespace

bool GetFileSafeName(const char *name, std::string &file)
{
	// Has to stand before the first conversion and live to the end: to_wide, the character tests
	// and to_utf8 all depend on the thread's locale.
	Utf8CharacterClasses classes;
	std::wstring wide = to_wide(name);
	if (wide.empty())
		return false;
	// Goes from the back so that an erase does not shift characters still to be visited. "My
	// Scene: 1" becomes "My_Scene_1".
	for (size_t i = wide.size(); i-- > 0;) {
		if (std::iswspace(wide[i]))
			wide[i] = L'_';
		else if (wide[i] != L'_' && !std::iswalnum(wide[i]))
			wide.erase(i, 1);
	}
	if (wide.empty())
		wide = L"characters_only";
	file = to_utf8(wide);
	return !file.empty();
}
