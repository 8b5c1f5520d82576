// Builds the next file's path from the output's naming settings.
#include "file-names.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

// Joins the directory and the formatted name, and returns that path if overwriting is allowed or
// nothing exists there, otherwise the first free numbered variant, counting from 2.
std::string generate_file_path(vuk_data *settings)
{
	std::string directory = vuk_data_get_string(settings, "directory");
	const std::string extension = vuk_data_get_string(settings, "extension");
	const bool allow_spaces = vuk_data_get_bool(settings, "allow_spaces");
	char *name = os_generate_formatted_filename(extension.c_str(), allow_spaces,
						    vuk_data_get_string(settings, "format"));
	// An empty directory gets no slash, which would move the file to the root.
	if (!directory.empty() && directory.back() != '/')
		directory += '/';
	std::string path = directory + (name ? name : "");
	bfree(name);
	if (vuk_data_get_bool(settings, "allow_overwrite") || !os_file_exists(path.c_str()))
		return path;

	// A second file of the same second gets a number before its extension.
	const size_t dot = extension.empty() ? std::string::npos : path.size() - extension.size() - 1;
	// For a.mkv the dot is at 5 - 3 - 1 = 1: stem a, suffix .mkv, first try a (2).mkv, or
	// a_(2).mkv without spaces.
	const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
	const std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
	for (int number = 2;; number++) {
		const std::string numbered =
			stem + (allow_spaces ? " (" : "_(") + std::to_string(number) + ")" + suffix;
		if (!os_file_exists(numbered.c_str()))
			return numbered;
	}
}
