/* Files a source failed to open, listed for the user to point at their new place; entries are
 * counted, so one entry may sit in several lists. */
#pragma once

#include "vuk-defs.h"

#include <stddef.h>
#include <stdint.h>

VUK_C_BEGIN

enum vuk_missing_file_src {
	VUK_MISSING_FILE_SOURCE = 0,
	VUK_MISSING_FILE_SCRIPT = 1,
};

typedef void (*vuk_missing_file_cb)(void *src, const char *new_path, void *data);

typedef struct vuk_missing_file vuk_missing_file_t;
typedef struct vuk_missing_files vuk_missing_files_t;

EXPORT vuk_missing_file_t *vuk_missing_file_create(const char *path, vuk_missing_file_cb callback, int src_type,
						   void *src, void *data);
EXPORT void vuk_missing_file_release(vuk_missing_file_t *file);
EXPORT void vuk_missing_file_destroy(vuk_missing_file_t *file);
EXPORT const char *vuk_missing_file_get_path(const vuk_missing_file_t *file);
EXPORT const char *vuk_missing_file_get_source_name(const vuk_missing_file_t *file);
EXPORT void vuk_missing_file_issue_callback(vuk_missing_file_t *file, const char *new_path);

EXPORT vuk_missing_files_t *vuk_missing_files_create(void);
EXPORT void vuk_missing_files_add_file(vuk_missing_files_t *files, vuk_missing_file_t *file);
EXPORT void vuk_missing_files_append(vuk_missing_files_t *dst, vuk_missing_files_t *src);
EXPORT size_t vuk_missing_files_count(vuk_missing_files_t *files);
/* Null for an index outside 0 to count - 1. */
EXPORT vuk_missing_file_t *vuk_missing_files_get_file(vuk_missing_files_t *files, int idx);
EXPORT void vuk_missing_files_destroy(vuk_missing_files_t *files);

VUK_C_END
