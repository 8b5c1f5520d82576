// A scratch folder for file tests, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class temp_folder {
      public:
	temp_folder()
	{
		// mkdtemp replaces the six X characters in place, so after the call the string itself
		// holds the name of the new folder.
		std::string pattern = (std::filesystem::temp_directory_path() / "vuk-test-XXXXXX").string();
		if (mkdtemp(pattern.data()))
			root = pattern;
	}
	~temp_folder()
	{
		// With an error_code remove_all reports failures instead of throwing, which a destructor
		// must not do.
		std::error_code ignored;
		std::filesystem::remove_all(root, ignored);
	}
	// A copy would remove the same folder a second time, while the other object still uses it.
	temp_folder(const temp_folder &) = delete;
	temp_folder &operator=(const temp_folder &) = delete;

	std::string path(const std::string &name = "") const { return name.empty() ? root : root + "/" + name; }

	void write(const std::string &name, const std::string &bytes) const
	{
		// The temporary stream is closed at the end of the statement, so the bytes are in the file
		// when write returns. An existing file is replaced, and binary mode keeps line ends as
		// given.
		std::ofstream(path(name), std::ios::binary) << bytes;
	}

	std::string read(const std::string &name) const
	{
		std::ifstream in(path(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }

      private:
	std::string root;
};
