// Whole-file reading and writing by UTF-8 path, with the safe write through a temporary file.
#include "platform.h"
#include "platform-paths-internal.hpp"

#include "base.h"
#include "bmem.h"
#include "text-conversion.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using libvuk::os::usable_path;

namespace {

constexpr unsigned char utf8_mark[3] = {0xEF, 0xBB, 0xBF};

// Reads size bytes from the current position into a new terminated block; null when nothing came.
char *read_block(FILE *file, int64_t size, size_t *read_size)
{
	*read_size = 0;
	if (size <= 0 || static_cast<uint64_t>(size) >= SIZE_MAX)
		return nullptr;
	auto *block = static_cast<char *>(bmalloc(static_cast<size_t>(size) + 1));
	size_t got = fread(block, 1, static_cast<size_t>(size), file);
	if (got == 0) {
		bfree(block);
		return nullptr;
	}
	block[got] = 0;
	*read_size = got;
	return block;
}

bool write_whole(FILE *file, const void *data, size_t size)
{
	return fwrite(data, 1, size, file) == size;
}

constexpr mode_t owner_only_mode = S_IRUSR | S_IWUSR;

// Created owner-only, and a file left there by an earlier write narrowed, before a byte is written.
FILE *open_owner_only(const char *path)
{
	path = usable_path(path);
	if (!path)
		return nullptr;
	const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only_mode);
	if (descriptor < 0)
		return nullptr;
	FILE *file = fchmod(descriptor, owner_only_mode) == 0 ? fdopen(descriptor, "wb") : nullptr;
	if (!file)
		close(descriptor);
	return file;
}

// The safe write syncs its temporary file so that the rename never publishes an empty file after a power cut.
bool write_utf8_file(const char *path, const char *text, size_t length, bool marker, bool sync, bool owner_only)
{
	FILE *file = owner_only ? open_owner_only(path) : os_fopen(path, "wb");
	if (!file)
		return false;

	if ((marker && !write_whole(file, utf8_mark, sizeof(utf8_mark))) ||
	    (length && !write_whole(file, text, length))) {
		fclose(file);
		return false;
	}

	bool ok = fflush(file) == 0;
	if (ok && sync)
		ok = fsync(fileno(file)) == 0;
	return fclose(file) == 0 && ok;
}

// The locale's converters answer (size_t)-1 for text they cannot convert; that reads as an empty result.
template <typename From, typename To>
size_t convert_locale_text(size_t (*convert)(To *, const From *, size_t), const From *text, To *dst, size_t dst_size)
{
	if (!text)
		return 0;
	if (!dst) {
		size_t needed = convert(nullptr, text, 0);
		return needed == static_cast<size_t>(-1) ? 0 : needed;
	}
	if (dst_size == 0)
		return 0;
	size_t written = dst_size > 1 ? convert(dst, text, dst_size - 1) : 0;
	if (written == static_cast<size_t>(-1))
		written = 0;
	dst[written] = 0;
	return written;
}

template <typename From, typename To>
size_t convert_locale_text_ptr(size_t (*convert)(To *, const From *, size_t), const From *text, To **out)
{
	if (!text) {
		*out = nullptr;
		return 0;
	}
	size_t needed = convert_locale_text(convert, text, static_cast<To *>(nullptr), 0);
	*out = static_cast<To *>(bmalloc((needed + 1) * sizeof(To)));
	return convert_locale_text(convert, text, *out, needed + 1);
}

std::string with_extension(const char *path, const char *extension)
{
	std::string result = path;
	if (extension[0] != '.')
		result += '.';
	result += extension;
	return result;
}

// The new text goes to path + temp_ext and replaces path only once it is whole on disk. Owner-only
// writes narrow the kept backup too: it holds the same kind of secret as the file.
bool write_utf8_file_safe(const char *path, const char *text, size_t length, bool marker, const char *temp_ext,
			  const char *backup_ext, bool owner_only, const char *caller)
{
	if (!temp_ext || !*temp_ext) {
		blog(LOG_ERROR, "%s: invalid temporary extension specified", caller);
		return false;
	}
	if (!path)
		return false;

	std::string temp_path = with_extension(path, temp_ext);
	if (!write_utf8_file(temp_path.c_str(), text, length, marker, true, owner_only)) {
		blog(LOG_ERROR, "%s: failed to write to %s", caller, temp_path.c_str());
		// What a full disk let through is no copy of anything; the target stays as it was.
		os_unlink(temp_path.c_str());
		return false;
	}

	std::string backup_path;
	if (backup_ext && *backup_ext)
		backup_path = with_extension(path, backup_ext);

	if (os_safe_replace(path, temp_path.c_str(), backup_path.empty() ? nullptr : backup_path.c_str()) != 0)
		return false;
	const char *backup = usable_path(backup_path.c_str());
	if (owner_only && backup && chmod(backup, owner_only_mode) != 0 && errno != ENOENT)
		blog(LOG_WARNING, "%s: could not make %s the owner's alone: %s", caller, backup, strerror(errno));
	return true;
}

char *read_whole_file(const char *path, size_t (*read)(FILE *, char **))
{
	FILE *file = os_fopen(path, "rb");
	if (!file)
		return nullptr;
	char *text = nullptr;
	read(file, &text);
	fclose(file);
	return text;
}

} // namespace

extern "C" {

FILE *os_wfopen(const wchar_t *path, const char *mode)
{
	if (!path)
		return nullptr;
	char *utf8_path = nullptr;
	os_wcs_to_utf8_ptr(path, 0, &utf8_path);
	FILE *file = os_fopen(utf8_path, mode);
	bfree(utf8_path);
	return file;
}

FILE *os_fopen(const char *path, const char *mode)
{
	path = usable_path(path);
	if (!path || !mode)
		return nullptr;
	FILE *file = fopen(path, mode);
	// A folder opens for reading here, and its end can lie near 2^63 bytes away: refuse it, as the
	// other platforms' file calls do.
	struct stat info;
	if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
		fclose(file);
		errno = EISDIR;
		return nullptr;
	}
	return file;
}

int64_t os_fgetsize(FILE *file)
{
	int64_t position = os_ftelli64(file);
	if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
		return -1;

	int64_t size = os_ftelli64(file);
	int size_error = errno;
	if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0 && size < 0)
		errno = size_error;
	return size;
}

int os_fseeki64(FILE *file, int64_t offset, int origin)
{
	return fseeko(file, static_cast<off_t>(offset), origin);
}

int64_t os_ftelli64(FILE *file)
{
	return static_cast<int64_t>(ftello(file));
}

int os_stat(const char *path, struct stat *st)
{
	path = usable_path(path);
	if (!path || !st)
		return -1;
	return stat(path, st);
}

int64_t os_get_file_size(const char *path)
{
	FILE *file = os_fopen(path, "rb");
	if (!file)
		return -1;
	int64_t size = os_fgetsize(file);
	fclose(file);
	return size;
}

size_t os_fread_mbs(FILE *file, char **text)
{
	*text = nullptr;
	int64_t size = os_fgetsize(file);
	if (size <= 0 || fseeko(file, 0, SEEK_SET) != 0)
		return 0;

	size_t read_size;
	char *mbs = read_block(file, size, &read_size);
	if (!mbs)
		return 0;
	size_t length = os_mbs_to_utf8_ptr(mbs, read_size, text);
	bfree(mbs);
	return length;
}

size_t os_fread_utf8(FILE *file, char **text)
{
	*text = nullptr;
	int64_t size = os_fgetsize(file);
	if (size <= 0 || fseeko(file, 0, SEEK_SET) != 0)
		return 0;

	unsigned char head[3] = {0, 0, 0};
	size_t head_size = fread(head, 1, sizeof(head), file);
	int64_t offset = head_size == sizeof(head) && memcmp(head, utf8_mark, sizeof(head)) == 0 ? 3 : 0;
	if (size <= offset || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
		return 0;

	size_t read_size;
	*text = read_block(file, size - offset, &read_size);
	return read_size;
}

char *os_quick_read_mbs_file(const char *path)
{
	return read_whole_file(path, os_fread_mbs);
}

char *os_quick_read_utf8_file(const char *path)
{
	return read_whole_file(path, os_fread_utf8);
}

bool os_quick_write_mbs_file(const char *path, const char *text, size_t length)
{
	FILE *file = os_fopen(path, "wb");
	if (!file)
		return false;

	char *mbs = nullptr;
	size_t mbs_length = os_utf8_to_mbs_ptr(text, length, &mbs);
	if (mbs_length)
		fwrite(mbs, 1, mbs_length, file);
	bfree(mbs);
	fflush(file);
	fclose(file);
	return true;
}

bool os_quick_write_utf8_file(const char *path, const char *text, size_t length, bool marker)
{
	return write_utf8_file(path, text, length, marker, false, false);
}

bool os_quick_write_utf8_file_safe(const char *path, const char *text, size_t length, bool marker, const char *temp_ext,
				   const char *backup_ext)
{
	return write_utf8_file_safe(path, text, length, marker, temp_ext, backup_ext, false, __func__);
}

bool os_quick_write_utf8_file_safe_owner_only(const char *path, const char *text, size_t length, bool marker,
					      const char *temp_ext, const char *backup_ext)
{
	return write_utf8_file_safe(path, text, length, marker, temp_ext, backup_ext, true, __func__);
}

// ---- Multibyte text of the current locale ----

size_t os_mbs_to_wcs(const char *text, size_t, wchar_t *dst, size_t dst_size)
{
	return convert_locale_text(mbstowcs, text, dst, dst_size);
}

size_t os_wcs_to_mbs(const wchar_t *text, size_t, char *dst, size_t dst_size)
{
	return convert_locale_text(wcstombs, text, dst, dst_size);
}

size_t os_mbs_to_wcs_ptr(const char *text, size_t, wchar_t **out)
{
	return convert_locale_text_ptr(mbstowcs, text, out);
}

size_t os_wcs_to_mbs_ptr(const wchar_t *text, size_t, char **out)
{
	return convert_locale_text_ptr(wcstombs, text, out);
}

size_t os_utf8_to_mbs_ptr(const char *text, size_t length, char **out)
{
	*out = nullptr;
	if (!text)
		return 0;
	wchar_t *wide = nullptr;
	os_utf8_to_wcs_ptr(text, length, &wide);
	size_t result = os_wcs_to_mbs_ptr(wide, 0, out);
	bfree(wide);
	return result;
}

size_t os_mbs_to_utf8_ptr(const char *text, size_t length, char **out)
{
	*out = nullptr;
	if (!text)
		return 0;
	// The locale converter needs a terminated text; a file's bytes may carry none.
	std::string copy = length ? std::string(text, strnlen(text, length)) : std::string(text);
	wchar_t *wide = nullptr;
	os_mbs_to_wcs_ptr(copy.c_str(), 0, &wide);
	size_t result = os_wcs_to_utf8_ptr(wide, 0, out);
	bfree(wide);
	return result;
}

} // extern "C"
