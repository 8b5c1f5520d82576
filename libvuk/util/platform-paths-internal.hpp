// Path details shared by the file and folder parts of the operating-system layer.
#pragma once

#include <cstring>

namespace libvuk::os {

// Paths come as UTF-8 whose leading byte-order mark the layer ignores, as it does for file contents.
inline const char *without_utf8_mark(const char *text)
{
	if (text && strlen(text) > 2 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
		return text + 3;
	return text;
}

// A path argument the layer can hand to the system: present and not empty once the mark is gone.
inline const char *usable_path(const char *path)
{
	path = without_utf8_mark(path);
	return path && *path ? path : nullptr;
}

} // namespace libvuk::os
