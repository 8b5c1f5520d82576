// A private folder under the system's temporary folder, made on first use and removed at exit.
#include "input-file.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vuk_fuzz {

namespace {

struct Folder {
	std::string path;
	Folder()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "vuk-fuzz-XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			throw std::runtime_error("cannot make a folder for the input files");
		path = pattern;
	}
	~Folder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

} // namespace

const std::string &input_folder()
{
	static Folder folder;
	return folder.path;
}

std::string input_file(const std::string &name, const uint8_t *data, size_t size)
{
	const std::string path = input_folder() + "/" + name;
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
	return path;
}

} // namespace vuk_fuzz
