// Bare library names are searched by the core itself, so that they resolve the same way whatever
// the loader makes of the core's own run path (the sanitizers' loader wrappers lose $ORIGIN).
#include "platform-library-search-internal.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace libvuk::os {

namespace {

// The folder of the file that holds this code: the core library.
std::string core_folder()
{
	static const std::string folder = [] {
		Dl_info info{};
		if (!dladdr(reinterpret_cast<const void *>(&resolve_library_file), &info) || !info.dli_fname)
			return std::string();
		std::string path = info.dli_fname;
		const size_t slash = path.rfind('/');
		return slash == std::string::npos ? std::string() : path.substr(0, slash);
	}();
	return folder;
}

bool is_file(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string resolve_library_file(const std::string &file_name)
{
	if (file_name.empty() || file_name.find('/') != std::string::npos)
		return file_name;

	// The core sits in the run directory's bin/64bit; the working folder is never searched, as
	// anyone may have chosen it.
	const std::string core = core_folder();
	if (core.empty())
		return file_name;
	for (const std::string &folder : {core, core + "/../../vuk-plugins/64bit"}) {
		std::string candidate = folder + "/" + file_name;
		if (is_file(candidate))
			return candidate;
	}
	return file_name;
}

} // namespace libvuk::os
