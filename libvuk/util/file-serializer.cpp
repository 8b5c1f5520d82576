// File input and output serializers; the safe output one replaces its target only after a
// complete write.
#include "file-serializer.h"

#include "base.h"
#include "bmem.h"
#include "dstr.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Connects the generic serializer callbacks to C stdio streams. For input, the serializer's data
// pointer is the stream itself; for output it is a heap-allocated file_output_data, so each kind
// has to be released by its own free call. Output errors are only recorded while writing. The
// output free call flushes and closes the stream first, and then the recorded error decides
// whether a temporary file takes the target's place.
struct file_output_data {
	FILE *file;
	// Null for plain output, which makes the free call skip the rename.
	char *temp_name;
	char *file_name;
	/* The error number of the first failed write, flush or close; 0 while all went well. */
	int error;
};

int seek_origin(enum serialize_seek_origin origin)
{
	switch (origin) {
	case SEEK_FROM_CURRENT:
		return SEEK_CUR;
	case SEEK_FROM_END:
		return SEEK_END;
	default:
		return SEEK_SET;
	}
}

int64_t seek_file(FILE *file, int64_t offset, enum serialize_seek_origin origin)
{
	// The result is the new absolute position, not the offset: moving 4 bytes on from position 10
	// gives 14.
	if (os_fseeki64(file, offset, seek_origin(origin)) != 0)
		return -1;
	return os_ftelli64(file);
}

size_t file_input_read(void *file, void *dst, size_t size)
{
	return fread(dst, 1, size, static_cast<FILE *>(file));
}

int64_t file_input_seek(void *file, int64_t offset, enum serialize_seek_origin origin)
{
	return seek_file(static_cast<FILE *>(file), offset, origin);
}

int64_t file_input_get_pos(void *file)
{
	return os_ftelli64(static_cast<FILE *>(file));
}

size_t file_output_write(void *param, const void *src, size_t size)
{
	auto *out = static_cast<file_output_data *>(param);
	size_t written = fwrite(src, 1, size, out->file);
	// A short write counts as a failure. EIO fills in when errno is 0, because a stored 0 would
	// read as success and let a partial file replace the target.
	if (written != size && !out->error)
		out->error = errno ? errno : EIO;
	return written;
}

int64_t file_output_seek(void *param, int64_t offset, enum serialize_seek_origin origin)
{
	return seek_file(static_cast<file_output_data *>(param)->file, offset, origin);
}

int64_t file_output_get_pos(void *param)
{
	return os_ftelli64(static_cast<file_output_data *>(param)->file);
}

void fill_output(struct serializer *s, file_output_data *out)
{
	memset(s, 0, sizeof(*s));
	s->data = out;
	s->write = file_output_write;
	s->seek = file_output_seek;
	s->get_pos = file_output_get_pos;
}

// The temporary file takes the target's place in one rename, so a reader sees the old or the new
// file.
void put_in_place(file_output_data *out)
{
	if (out->error) {
		blog(LOG_ERROR, "Failed to write '%s' (%s); '%s' was left as it was", out->temp_name,
		     strerror(out->error), out->file_name);
		os_unlink(out->temp_name);
		return;
	}
	if (os_rename(out->temp_name, out->file_name) != 0)
		blog(LOG_ERROR, "Failed to move '%s' to '%s': %s", out->temp_name, out->file_name, strerror(errno));
}

} // namespace

extern "C" {

bool file_input_serializer_init(struct serializer *s, const char *path)
{
	if (!path)
		return false;

	FILE *file = os_fopen(path, "rb");
	if (!file)
		return false;

	memset(s, 0, sizeof(*s));
	s->data = file;
	s->read = file_input_read;
	s->seek = file_input_seek;
	s->get_pos = file_input_get_pos;
	return true;
}

void file_input_serializer_free(struct serializer *s)
{
	if (s->data)
		fclose(static_cast<FILE *>(s->data));
	s->data = nullptr;
}

bool file_output_serializer_init(struct serializer *s, const char *path)
{
	if (!path)
		return false;

	FILE *file = os_fopen(path, "wb");
	if (!file)
		return false;

	auto *out = static_cast<file_output_data *>(bzalloc(sizeof(file_output_data)));
	out->file = file;
	fill_output(s, out);
	return true;
}

bool file_output_serializer_init_safe(struct serializer *s, const char *path, const char *temp_ext)
{
	if (!path || !temp_ext || !*temp_ext)
		return false;

	dstr temp_name;
	dstr_init(&temp_name);
	dstr_copy(&temp_name, path);
	// The extensions "tmp" and ".tmp" both turn "a.json" into "a.json.tmp". The temporary file
	// sits beside its target, so the rename stays within one directory.
	if (*temp_ext != '.')
		dstr_cat(&temp_name, ".");
	dstr_cat(&temp_name, temp_ext);

	FILE *file = os_fopen(temp_name.array, "wb");
	if (!file) {
		dstr_free(&temp_name);
		return false;
	}

	auto *out = static_cast<file_output_data *>(bzalloc(sizeof(file_output_data)));
	out->file = file;
	// The string's buffer now belongs to out, so temp_name is not freed here;
	// file_output_serializer_free releases it.
	out->temp_name = temp_name.array;
	out->file_name = bstrdup(path);
	fill_output(s, out);
	return true;
}

void file_output_serializer_free(struct serializer *s)
{
	auto *out = static_cast<file_output_data *>(s->data);
	if (!out)
		return;

	if (out->file) {
		if (fflush(out->file) != 0 && !out->error)
			out->error = errno ? errno : EIO;
		// Closing can still report a write error, so it has to come before put_in_place looks at
		// the error.
		if (fclose(out->file) != 0 && !out->error)
			out->error = errno ? errno : EIO;
	}

	if (out->temp_name)
		put_in_place(out);

	bfree(out->file_name);
	bfree(out->temp_name);
	bfree(out);
	// A second free call then finds null and returns at once.
	s->data = nullptr;
}

} // extern "C"
