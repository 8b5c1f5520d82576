// Reading and writing a whole file through stdio, in binary mode.
#include "app/update/quick-file.hpp"

#include "libvuk/util/base.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Moves whole files between the disk and a std::string. Both functions hold the stream in a
// QuickFile, so an early exit closes it. A failed step throws a text from file_error_text to the
// handler in the same function, which logs it and returns false. The text is built, with errno
// already read, before unwinding closes the file and can change errno.
struct FileCloser {
	void operator()(FILE *file) const { fclose(file); }
};
using QuickFile = std::unique_ptr<FILE, FileCloser>;

std::string file_error_text(const char *what, const char *path, int error)
{
	return std::string(what) + " '" + path + "': " + strerror(error);
}

} // namespace

bool QuickReadFile(const char *path, std::string &data)
{
	try {
		QuickFile file(fopen(path, "rb"));
		if (!file)
			throw file_error_text("Failed to open file", path, errno);
		if (fseeko(file.get(), 0, SEEK_END) != 0)
			throw file_error_text("Failed to seek in file", path, errno);
		const off_t size = ftello(file.get());
		if (size < 0 || fseeko(file.get(), 0, SEEK_SET) != 0)
			throw file_error_text("Failed to seek in file", path, errno);
		// A read failure after this leaves data resized, so its content counts only when true is
		// returned.
		data.resize(static_cast<size_t>(size));
		// A short read without a stream error, as when the file shrank after it was measured, has
		// no errno of its own and is reported as EIO.
		if (size > 0 && fread(data.data(), 1, data.size(), file.get()) != data.size())
			throw file_error_text("Failed to read file", path, ferror(file.get()) ? errno : EIO);
		return true;
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "QuickReadFile", text.c_str());
		return false;
	}
}

bool QuickWriteFile(const char *path, const std::string &data)
{
	try {
		QuickFile file(fopen(path, "wb"));
		if (!file)
			throw file_error_text("Failed to open file", path, errno);
		if (!data.empty() && fwrite(data.data(), 1, data.size(), file.get()) != data.size())
			throw file_error_text("Failed to write file", path, errno);
		// A full disk shows only when the buffered rest is written out.
		if (fclose(file.release()) != 0)
			throw file_error_text("Failed to write file", path, errno);
		return true;
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "QuickWriteFile", text.c_str());
		return false;
	}
}
