/* The operating-system layer: files, paths, time, libraries, folders, system facts and debugging aids. */
#pragma once

#include "c99defs.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <wchar.h>

VUK_C_BEGIN

/* ---- Opening, reading and writing whole files by UTF-8 path ---- */

/* The open file (close it with fclose), or null. */
EXPORT FILE *os_wfopen(const wchar_t *path, const char *mode);
EXPORT FILE *os_fopen(const char *path, const char *mode);
/* Sizes and positions in bytes, -1 on failure; os_fseeki64 answers 0 or -1. */
EXPORT int64_t os_fgetsize(FILE *file);
EXPORT int os_fseeki64(FILE *file, int64_t offset, int origin);
EXPORT int64_t os_ftelli64(FILE *file);

/* 0, or -1 for a missing path or a failed stat. */
EXPORT int os_stat(const char *path, struct stat *st);
EXPORT int64_t os_get_file_size(const char *path);

/* Each stores a new text (free it with bfree) or null, and answers its length. */
EXPORT size_t os_fread_mbs(FILE *file, char **text);
EXPORT size_t os_fread_utf8(FILE *file, char **text);

/* The whole file as a new text (free it with bfree), or null when it cannot be read. */
EXPORT char *os_quick_read_mbs_file(const char *path);
EXPORT char *os_quick_read_utf8_file(const char *path);

/* True when everything was written. A length of 0 writes up to the terminator. */
EXPORT bool os_quick_write_mbs_file(const char *path, const char *text, size_t length);
EXPORT bool os_quick_write_utf8_file(const char *path, const char *text, size_t length, bool marker);
/* Writes path + temp_ext, then replaces path with it, keeping the old file as path + backup_ext. */
EXPORT bool os_quick_write_utf8_file_safe(const char *path, const char *text, size_t length, bool marker,
					  const char *temp_ext, const char *backup_ext);
/* The same for files that hold secrets: the temporary file is the owner's alone (0600) before
 * anything is written to it, so the replaced file is too, and so is the kept backup. */
EXPORT bool os_quick_write_utf8_file_safe_owner_only(const char *path, const char *text, size_t length, bool marker,
						     const char *temp_ext, const char *backup_ext);

/* ---- Conversions between the locale's multibyte text, wide text and UTF-8 ---- */

/* Each answers the characters written without the terminator (with a null dst: the count
 * needed), 0 on failure. The _ptr forms store a new text (free it with bfree) in *out. */
EXPORT size_t os_mbs_to_wcs(const char *text, size_t length, wchar_t *dst, size_t dst_size);
EXPORT size_t os_wcs_to_mbs(const wchar_t *text, size_t length, char *dst, size_t dst_size);
EXPORT size_t os_mbs_to_wcs_ptr(const char *text, size_t length, wchar_t **out);
EXPORT size_t os_wcs_to_mbs_ptr(const wchar_t *text, size_t length, char **out);
EXPORT size_t os_utf8_to_mbs_ptr(const char *text, size_t length, char **out);
EXPORT size_t os_mbs_to_utf8_ptr(const char *text, size_t length, char **out);

/* ---- Numbers, paths and names ---- */

/* Both use '.' as the decimal point whatever the locale says; os_dtostr answers the length
 * written, or -1 when it does not fit. */
EXPORT double os_strtod(const char *text);
EXPORT int os_dtostr(double value, char *dst, size_t size);

/* 0 created, 1 already existed, -1 error. */
EXPORT int os_mkdirs(const char *path);
/* Points at the last '.' of the file name, or null. */
EXPORT const char *os_get_path_extension(const char *path);
/* A file name from a template of date, time and video-settings specifiers; free it with bfree. */
EXPORT char *os_generate_formatted_filename(const char *extension, bool space, const char *format);
/* The wall-clock time of a timestamp of the monotonic clock. */
EXPORT struct timespec *os_nstime_to_timespec(uint64_t timestamp, struct timespec *out);

/* ---- Dynamic libraries ---- */

/* The library's handle, or null (logged unless a symbol of its dependencies is missing). ".so" is
 * added when the name lacks it. A name without a folder is looked for beside the core, then in
 * the run directory's bin/64bit and vuk-plugins/64bit, and only then by the system's loader. */
EXPORT void *os_dlopen(const char *path);
/* The exported function's address, or null. */
EXPORT void *os_dlsym(void *module, const char *name);
/* Non-zero when the library was unloaded. */
EXPORT int os_dlclose(void *module);
/* Whether the file is a loadable module of this system, found without loading it. */
EXPORT bool os_is_vuk_plugin(const char *path);

/* ---- Time ---- */

EXPORT uint64_t os_gettime_ns(void);
/* Both answer false, without sleeping, when the target has passed. */
EXPORT bool os_sleepto_ns(uint64_t target);
EXPORT bool os_sleepto_ns_fast(uint64_t target);
EXPORT void os_sleep_ms(uint32_t duration);

/* ---- Process CPU usage ---- */

typedef struct os_cpu_usage_info os_cpu_usage_info_t;

/* A sampler that starts now: free it with os_cpu_usage_info_destroy. */
EXPORT os_cpu_usage_info_t *os_cpu_usage_info_start(void);
/* Percent of all processors the process used since the last query; 0 for null. */
EXPORT double os_cpu_usage_info_query(os_cpu_usage_info_t *info);
EXPORT void os_cpu_usage_info_destroy(os_cpu_usage_info_t *info);

/* ---- System information ---- */

EXPORT int os_get_physical_cores(void);
EXPORT int os_get_logical_cores(void);
/* Bytes of physical memory; 0 when the system does not say. */
EXPORT uint64_t os_get_sys_free_size(void);
EXPORT uint64_t os_get_sys_total_size(void);

struct os_proc_memory_usage {
	uint64_t resident_size;
	uint64_t virtual_size;
};
typedef struct os_proc_memory_usage os_proc_memory_usage_t;

/* False when the query fails; the sizes below answer 0 then. */
EXPORT bool os_get_proc_memory_usage(os_proc_memory_usage_t *usage);
EXPORT uint64_t os_get_proc_resident_size(void);
EXPORT uint64_t os_get_proc_virtual_size(void);

/* Windows-only facts: on this system they answer "absent" (zeros, false, a not-found status),
 * except the two below that have a Linux answer. */
struct win_version_info {
	int major;
	int minor;
	int build;
	int revis;
};

struct reg_dword {
	long status;
	uint32_t size;
	uint32_t return_value;
};

EXPORT void get_win_ver(struct win_version_info *info);
EXPORT uint32_t get_win_ver_int(void);
EXPORT bool get_dll_ver(const wchar_t *file_name, struct win_version_info *info);
EXPORT void get_reg_dword(void *root_key, const wchar_t *sub_key, const wchar_t *value_name, struct reg_dword *info);
/* True: this build is 64-bit. */
EXPORT bool is_64_bit_windows(void);
EXPORT bool is_arm64_windows(void);
EXPORT bool os_get_emulation_status(void);
/* Calls back once per DRM render node (/sys/class/drm/renderD*), in node order, until the callback
 * answers false. The index counts every node; a node whose PCI ids cannot be read is skipped.
 * The id is vendor << 48 | device << 32 | node number (128 for renderD128). */
EXPORT void enum_graphics_device_luids(bool (*callback)(void *param, uint32_t index, uint64_t luid), void *param);

/* ---- Keeping the machine awake, UUIDs, performance requests ---- */

typedef struct os_inhibit_info os_inhibit_t;

/* An inactive handle that keeps the reason; free it with os_inhibit_sleep_destroy. */
EXPORT os_inhibit_t *os_inhibit_sleep_create(const char *reason);
/* False for a null handle or when the state does not change, else true. Activating asks the
 * session bus's screensaver to stay away (with the reason) when a session bus answers. */
EXPORT bool os_inhibit_sleep_set_active(os_inhibit_t *info, bool active);
/* Deactivates an active handle, then frees it; ignores null. */
EXPORT void os_inhibit_sleep_destroy(os_inhibit_t *info);

/* A new random UUID as lowercase text; free it with bfree. */
EXPORT char *os_generate_uuid(void);

/* Never granted here: null, and ending a null handle does nothing. */
EXPORT void *os_request_high_performance(const char *reason);
EXPORT void os_end_high_performance(void *handle);

/* ---- Debugging aids ---- */

/* Stops in an attached debugger; without one it does nothing, so fatal messages still show. */
EXPORT void os_breakpoint(void);

/* Marks an allocation failure for crash reporting; the caller then ends the process. */
EXPORT void os_oom(void);

/* ---- Folders ---- */

/* The buffer forms answer the length written, or -1 when it does not fit; the _ptr forms answer
 * a new text (free it with bfree). */
/* Below the user's configuration folder ($XDG_CONFIG_HOME, default ~/.config). */
EXPORT int os_get_config_path(char *dst, size_t size, const char *name);
EXPORT char *os_get_config_path_ptr(const char *name);
/* Below the machine-wide configuration folder (first entry of $XDG_CONFIG_DIRS, default /etc/xdg). */
EXPORT int os_get_program_data_path(char *dst, size_t size, const char *name);
EXPORT char *os_get_program_data_path_ptr(const char *name);
/* The running program's folder with '/' at the end, then name; a new text (free it with bfree). */
EXPORT char *os_get_executable_path_ptr(const char *name);

/* The absolute form: its length written to dst (0 on failure), or a new text to bfree (null on
 * failure). */
EXPORT size_t os_get_abs_path(const char *path, char *dst, size_t size);
EXPORT char *os_get_abs_path_ptr(const char *path);
/* dst holding the working folder (cut to fit), or null when it cannot be read. */
EXPORT char *os_getcwd(char *dst, size_t size);
/* 0 or -1. */
EXPORT int os_chdir(const char *path);
EXPORT bool os_file_exists(const char *path);

/* ---- Directory listings and wildcard matching ---- */

struct os_dirent {
	char d_name[256];
	bool directory;
};

typedef struct os_dir os_dir_t;

/* The listing (close it with os_closedir), or null. */
EXPORT os_dir_t *os_opendir(const char *path);
/* The next entry, or null at the end; the entry is overwritten by the next call. */
EXPORT struct os_dirent *os_readdir(os_dir_t *dir);
EXPORT void os_closedir(os_dir_t *dir);

struct os_globent {
	char *path;
	bool directory;
};

struct os_glob_info {
	size_t gl_pathc;
	struct os_globent *gl_pathv;
};
typedef struct os_glob_info os_glob_t;

/* 0 with a new list in *out (free it with os_globfree), or -1 when nothing matched or it failed. */
EXPORT int os_glob(const char *pattern, int flags, os_glob_t **out);
EXPORT void os_globfree(os_glob_t *glob);

/* ---- File operations: each answers 0 or -1 unless said otherwise ---- */

EXPORT int os_unlink(const char *path);
EXPORT int os_rmdir(const char *path);
/* 0 created, 1 already existed, -1 error. */
EXPORT int os_mkdir(const char *path);
EXPORT int os_rename(const char *from, const char *to);
/* Refuses an existing target. */
EXPORT int os_copyfile(const char *from, const char *to);
/* Replaces target with from, keeping the old target as backup when one is named. */
EXPORT int os_safe_replace(const char *target, const char *from, const char *backup);
/* Where to keep a file aside without writing over an earlier copy: the path with the suffix, or
 * with the suffix and ".2", ".3"... when that name is taken; a new text (free it with bfree), or
 * null for a null path or suffix. */
EXPORT char *os_get_free_kept_aside_path_ptr(const char *path, const char *suffix);

/* Bytes free to the user: -1 (or 0 for the unsigned form) when the folder cannot be asked. */
EXPORT int64_t os_get_free_space(const char *path);
EXPORT uint64_t os_get_free_disk_space(const char *dir);

VUK_C_END
