// Deleting, moving, copying and safely replacing files, names for files kept aside, and free disk
// space.
#include "platform.h"
#include "bmem.h"
#include "platform-paths-internal.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using libvuk::os::usable_path;

namespace {

// Wraps POSIX file and disk-space calls in C functions. Two of them take several steps. Copying
// holds both descriptors in the guard class below, so early returns close them, and deletes a
// half-written target. Replacing keeps the old file under a backup name, then renames the new file
// over the target. The backup is a hard link where possible and otherwise goes through the copy.
class descriptor {
      public:
	explicit descriptor(int fd) : fd(fd) {}
	~descriptor()
	{
		if (fd >= 0)
			close(fd);
	}
	descriptor(const descriptor &) = delete;
	descriptor &operator=(const descriptor &) = delete;
	int get() const { return fd; }
	int release()
	{
		int result = fd;
		fd = -1;
		return result;
	}

      private:
	int fd;
};

bool copy_contents(int from, int to)
{
	char buffer[65536];
	for (;;) {
		ssize_t got = read(from, buffer, sizeof(buffer));
		if (got == 0)
			return true;
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		// A write may take fewer bytes than asked: if 65536 were read and 40000 went out, the next
		// round sends the remaining 25536 from offset 40000.
		for (ssize_t written = 0; written < got;) {
			ssize_t put = write(to, buffer + written, static_cast<size_t>(got - written));
			if (put < 0) {
				if (errno == EINTR)
					continue;
				return false;
			}
			written += put;
		}
	}
}

// The old target stays reachable under the backup name while the rename swaps in the new file.
int keep_backup(const char *target, const char *backup)
{
	if (link(target, backup) == 0)
		return 0;
	if (errno == EEXIST) {
		// link() never overwrites, so a backup from an earlier replace has to go first.
		if (unlink(backup) != 0)
			return -1;
		return link(target, backup) == 0 ? 0 : -1;
	}
	// With no old target there is nothing to keep; the caller stops only on a negative result, so
	// a first write still goes through.
	if (errno == ENOENT)
		return 1;
	// File systems without hard links get a copy instead.
	return os_copyfile(target, backup) == 0 ? 0 : -1;
}

} // namespace

extern "C" {

int os_unlink(const char *path)
{
	path = usable_path(path);
	return path && unlink(path) == 0 ? 0 : -1;
}

int os_rmdir(const char *path)
{
	path = usable_path(path);
	return path && rmdir(path) == 0 ? 0 : -1;
}

int os_rename(const char *from, const char *to)
{
	from = usable_path(from);
	to = usable_path(to);
	return from && to && rename(from, to) == 0 ? 0 : -1;
}

int os_copyfile(const char *from, const char *to)
{
	from = usable_path(from);
	to = usable_path(to);
	if (!from || !to)
		return -1;

	descriptor source(open(from, O_RDONLY | O_CLOEXEC));
	struct stat st;
	if (source.get() < 0 || fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode))
		return -1;

	// O_EXCL makes an existing target an error, so the unlink after a failed copy can only remove
	// a file created here.
	descriptor target(open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
	if (target.get() < 0)
		return -1;

	bool copied = copy_contents(source.get(), target.get());
	// Some file systems report write errors only at close, so its result counts; release() keeps
	// the destructor from closing the same descriptor again.
	if (close(target.release()) != 0)
		copied = false;
	if (!copied) {
		unlink(to);
		return -1;
	}
	return 0;
}

// With ".bad" as suffix, "a.txt" gives "a.txt.bad", then "a.txt.bad.2" if that is taken. The name
// is only looked up, not reserved.
char *os_get_free_kept_aside_path_ptr(const char *path, const char *suffix)
{
	if (!path || !suffix)
		return nullptr;
	const std::string base = std::string(path) + suffix;
	std::string candidate = base;
	struct stat st;
	// lstat: a dangling link still holds its name.
	for (int number = 2; lstat(candidate.c_str(), &st) == 0; number++)
		candidate = base + "." + std::to_string(number);
	return bstrdup(candidate.c_str());
}

int os_safe_replace(const char *target, const char *from, const char *backup)
{
	target = usable_path(target);
	from = usable_path(from);
	if (!target || !from)
		return -1;
	if (backup) {
		backup = usable_path(backup);
		if (!backup)
			return -1;
	}

	struct stat st;
	// Checked before the backup is touched, so a missing new file does not cost the caller the
	// previous backup.
	if (stat(from, &st) != 0)
		return -1;
	if (backup && keep_backup(target, backup) < 0)
		return -1;
	return rename(from, target) == 0 ? 0 : -1;
}

int64_t os_get_free_space(const char *path)
{
	char absolute[512];
	if (os_get_abs_path(path, absolute, sizeof(absolute)) == 0)
		return -1;
	struct statvfs info;
	if (statvfs(absolute, &info) != 0)
		return -1;
	// f_bavail counts blocks of f_frsize bytes open to unprivileged users: 1000 blocks of 4096
	// give 4096000.
	return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

uint64_t os_get_free_disk_space(const char *dir)
{
	dir = usable_path(dir);
	struct statvfs info;
	if (!dir || statvfs(dir, &info) != 0)
		return 0;
	return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

} // extern "C"
