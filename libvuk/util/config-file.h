/* Ini files of sections and name=value items, with a layer of defaults under the user's values
 * and a safe save. Every operation takes the file's re-entrant lock. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

typedef struct config config;
typedef struct config config_t;

enum config_open_type {
	CONFIG_OPEN_EXISTING = 0,
	CONFIG_OPEN_ALWAYS = 1, /* creates a missing file */
};

#define CONFIG_SUCCESS 0
#define CONFIG_FILENOTFOUND -1
#define CONFIG_ERROR -2

/* Every config made here is freed with config_close. */
/* The file is created (or emptied) on disk at once; null when it cannot be. */
EXPORT config_t *config_create(const char *file);
/* CONFIG_SUCCESS with the config in *out; CONFIG_FILENOTFOUND for a missing file opened as
 * existing; CONFIG_ERROR for bad arguments or a file that cannot be read. */
EXPORT int config_open(config_t **out, const char *file, enum config_open_type open_type);
/* The config has no file, so config_save refuses it. */
EXPORT int config_open_string(config_t **out, const char *str);
/* Loads a file into the defaults layer, which is never saved. */
EXPORT int config_open_defaults(config_t *config, const char *file);
/* True when the file or text opened held lines the parser dropped or could not take as written (text
 * outside a section, a line without '=', a section name without ']', an empty section name, a line
 * with a NUL byte): saving the config would lose them. Every other line is still read, and a key
 * named on a lost line takes no default into the user layer, so a save does not write one over it. */
EXPORT bool config_has_unparsed_lines(config_t *config);
/* How many such lines there were, and the number (from 1) of each in file order; 0 past the end. */
EXPORT size_t config_num_unparsed_lines(config_t *config);
EXPORT size_t config_get_unparsed_line(config_t *config, size_t idx);
EXPORT void config_close(config_t *config);

/* CONFIG_SUCCESS once everything was written; CONFIG_FILENOTFOUND when the file cannot be opened
 * for writing; CONFIG_ERROR without a file or when a write fails. */
EXPORT int config_save(config_t *config);
/* Writes file + temp_ext, then replaces the file with it, keeping the old one as file + backup_ext
 * when that is given. The file is untouched when the temporary write fails. */
EXPORT int config_save_safe(config_t *config, const char *temp_ext, const char *backup_ext);

EXPORT size_t config_num_sections(config_t *config);
/* Sections of the user layer in the order they were added; the name belongs to the config, null
 * past the end. */
EXPORT const char *config_get_section(config_t *config, size_t idx);

EXPORT void config_set_string(config_t *config, const char *section, const char *name, const char *value);
EXPORT void config_set_int(config_t *config, const char *section, const char *name, int64_t value);
EXPORT void config_set_uint(config_t *config, const char *section, const char *name, uint64_t value);
EXPORT void config_set_bool(config_t *config, const char *section, const char *name, bool value);
EXPORT void config_set_double(config_t *config, const char *section, const char *name, double value);

/* A default also becomes the user value while the user layer has none (and the key's line was not
 * lost). */
EXPORT void config_set_default_string(config_t *config, const char *section, const char *name, const char *value);
EXPORT void config_set_default_int(config_t *config, const char *section, const char *name, int64_t value);
EXPORT void config_set_default_uint(config_t *config, const char *section, const char *name, uint64_t value);
EXPORT void config_set_default_bool(config_t *config, const char *section, const char *name, bool value);
EXPORT void config_set_default_double(config_t *config, const char *section, const char *name, double value);

/* The user value, else the default; points into the config until that value changes. */
EXPORT const char *config_get_string(config_t *config, const char *section, const char *name);
/* "0x" starts a hexadecimal number; anything else is read as decimal. */
EXPORT int64_t config_get_int(config_t *config, const char *section, const char *name);
EXPORT uint64_t config_get_uint(config_t *config, const char *section, const char *name);
/* "true" in any case, or any non-zero number. */
EXPORT bool config_get_bool(config_t *config, const char *section, const char *name);
EXPORT double config_get_double(config_t *config, const char *section, const char *name);

EXPORT const char *config_get_default_string(config_t *config, const char *section, const char *name);
EXPORT int64_t config_get_default_int(config_t *config, const char *section, const char *name);
EXPORT uint64_t config_get_default_uint(config_t *config, const char *section, const char *name);
EXPORT bool config_get_default_bool(config_t *config, const char *section, const char *name);
EXPORT double config_get_default_double(config_t *config, const char *section, const char *name);

/* Removes the user value only; the section stays. Answers whether there was one. */
EXPORT bool config_remove_value(config_t *config, const char *section, const char *name);

EXPORT bool config_has_user_value(config_t *config, const char *section, const char *name);
EXPORT bool config_has_default_value(config_t *config, const char *section, const char *name);

VUK_C_END
