// Missing-file entries and their lists. An entry owned by a source keeps only a weak reference of
// it, so issuing the callback after the source went does nothing.
#include "core/vuk-core-internal.hpp"

#include "util/bmem.h"

// A counted entry. source_name and weak_source are filled in for entries of type
// VUK_MISSING_FILE_SOURCE and freed under the same test, so src_type must not change after
// creation.
struct vuk_missing_file {
	std::atomic<int32_t> ref;
	char *file_path;
	vuk_missing_file_cb callback;
	int src_type;
	void *src;
	vuk_weak_source *weak_source;
	char *source_name;
	void *data;
};

struct vuk_missing_files {
	DARRAY(vuk_missing_file *) files;
};

vuk_missing_file_t *vuk_missing_file_create(const char *path, vuk_missing_file_cb callback, int src_type, void *src,
					    void *data)
{
	vuk_missing_file *file = vuk_new<vuk_missing_file>();
	// The first reference belongs to the creator. Adding the entry to a list hands that reference
	// over; appending the list to another takes one more. Created at 1, added to A it stays 1, A
	// appended to B makes 2, and destroying both lists brings it to 0 and frees it.
	file->ref = 1;
	file->file_path = bstrdup(path);
	file->callback = callback;
	file->src_type = src_type;
	file->src = src;
	file->data = data;
	if (src_type == VUK_MISSING_FILE_SOURCE) {
		vuk_source *source = static_cast<vuk_source *>(src);
		// A copy, so the name can still be shown after the source is gone; it does not follow a
		// later rename.
		file->source_name = bstrdup(vuk_source_get_name(source));
		file->weak_source = vuk_source_get_weak_source(source);
	}
	return file;
}

// Frees the entry whatever its count says. Code that shares an entry with a list must go through
// vuk_missing_file_release instead.
void vuk_missing_file_destroy(vuk_missing_file_t *file)
{
	if (!file)
		return;
	if (file->src_type == VUK_MISSING_FILE_SOURCE) {
		bfree(file->source_name);
		vuk_weak_source_release(file->weak_source);
	}
	bfree(file->file_path);
	vuk_delete(file);
}

void vuk_missing_file_release(vuk_missing_file_t *file)
{
	// fetch_sub returns the value before the subtraction, so 1 means this caller held the last
	// reference, and just one thread can see it.
	if (file && file->ref.fetch_sub(1) == 1)
		vuk_missing_file_destroy(file);
}

const char *vuk_missing_file_get_path(const vuk_missing_file_t *file)
{
	return file ? file->file_path : nullptr;
}

const char *vuk_missing_file_get_source_name(const vuk_missing_file_t *file)
{
	return file ? file->source_name : nullptr;
}

void vuk_missing_file_issue_callback(vuk_missing_file_t *file, const char *new_path)
{
	if (!file || file->src_type != VUK_MISSING_FILE_SOURCE)
		return;
	if (!vuk_ptr_valid(file->src, "vuk_source_replace_missing_file", "source"))
		return;
	// A null weak reference means a null owner, which the check above has logged.
	vuk_source *source = vuk_weak_source_get_source(file->weak_source);
	if (!source)
		return;
	// The strong reference taken from the weak one keeps the source alive through the callback,
	// and is given back right after it.
	vuk_source_replace_missing_file(file->callback, source, new_path, file->data);
	vuk_source_release(source);
}

vuk_missing_files_t *vuk_missing_files_create(void)
{
	vuk_missing_files *files = vuk_new<vuk_missing_files>();
	da_init(files->files);
	return files;
}

// The list takes over the caller's reference without raising the count, and
// vuk_missing_files_destroy releases it. With a null list nothing is taken, so the reference stays
// with the caller.
void vuk_missing_files_add_file(vuk_missing_files_t *files, vuk_missing_file_t *file)
{
	if (files)
		da_push_back(files->files, &file);
}

void vuk_missing_files_append(vuk_missing_files_t *dst, vuk_missing_files_t *src)
{
	if (!dst || !src)
		return;
	for (size_t i = 0; i < src->files.num; i++) {
		vuk_missing_file *file = src->files.array[i];
		// Both lists release their entries when destroyed, so the shared entry needs a reference
		// for dst as well. The src list stays intact and still has to be destroyed by its owner.
		if (file)
			file->ref.fetch_add(1);
		da_push_back(dst->files, &file);
	}
}

size_t vuk_missing_files_count(vuk_missing_files_t *files)
{
	return files ? files->files.num : 0;
}

// The entry is borrowed: its count is not raised, so it must not be released by the caller and is
// good as long as the list or another holder keeps it.
vuk_missing_file_t *vuk_missing_files_get_file(vuk_missing_files_t *files, int idx)
{
	if (!files || idx < 0 || static_cast<size_t>(idx) >= files->files.num)
		return nullptr;
	return files->files.array[idx];
}

void vuk_missing_files_destroy(vuk_missing_files_t *files)
{
	if (!files)
		return;
	for (size_t i = 0; i < files->files.num; i++)
		vuk_missing_file_release(files->files.array[i]);
	da_free(files->files);
	vuk_delete(files);
}
