// The file name a library path stands for: '/' separators and the ".so" ending added when missing.
#pragma once

#include <algorithm>
#include <string>

namespace libvuk::os {

inline std::string library_file_name(const char *path)
{
	std::string name = path;
	std::replace(name.begin(), name.end(), '\\', '/');
	if (name.find(".so") == std::string::npos)
		name += ".so";
	return name;
}

} // namespace libvuk::os
