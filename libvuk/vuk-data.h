/* Settings objects: reference-counted ordered maps of named values, each with user, default and
 * auto-select layers, and their JSON text form. */
#pragma once

#include "util/c99defs.h"
#include "graphics/quat.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"

VUK_C_BEGIN

typedef struct vuk_data vuk_data;
typedef struct vuk_data_item vuk_data_item;
typedef struct vuk_data_array vuk_data_array;

enum vuk_data_type {
	VUK_DATA_NULL = 0,
	VUK_DATA_STRING = 1,
	VUK_DATA_NUMBER = 2,
	VUK_DATA_BOOLEAN = 3,
	VUK_DATA_OBJECT = 4,
	VUK_DATA_ARRAY = 5,
};
typedef enum vuk_data_type vuk_data_type;

enum vuk_data_number_type {
	VUK_DATA_NUM_INVALID = 0,
	VUK_DATA_NUM_INT = 1,
	VUK_DATA_NUM_DOUBLE = 2,
};
typedef enum vuk_data_number_type vuk_data_number_type;

/* A frame rate; passed by value as one 64-bit quantity with the numerator in the low half. */
struct frame_rate_fraction {
	uint32_t numerator;
	uint32_t denominator;
};
typedef struct frame_rate_fraction frame_rate_fraction;

/* ---- Objects ---- */

/* A new empty object holding one reference: release it. */
EXPORT vuk_data *vuk_data_create(void);
EXPORT void vuk_data_addref(vuk_data *data);
/* Drops one reference; the last one frees the object and releases what it holds. Ignores null. */
EXPORT void vuk_data_release(vuk_data *data);

EXPORT void vuk_data_erase(vuk_data *data, const char *name);
/* Removes every user value; defaults and auto-select values stay. */
EXPORT void vuk_data_clear(vuk_data *data);
/* Copies the user values of source into target, nested objects and arrays deeply. */
EXPORT void vuk_data_apply(vuk_data *target, vuk_data *source);
/* A new object whose user values are the defaults of data; release it. */
EXPORT vuk_data *vuk_data_get_defaults(vuk_data *data);

EXPORT bool vuk_data_has_user_value(vuk_data *data, const char *name);
EXPORT bool vuk_data_has_default_value(vuk_data *data, const char *name);
EXPORT bool vuk_data_has_autoselect_value(vuk_data *data, const char *name);
EXPORT void vuk_data_unset_user_value(vuk_data *data, const char *name);
EXPORT void vuk_data_unset_default_value(vuk_data *data, const char *name);
EXPORT void vuk_data_unset_autoselect_value(vuk_data *data, const char *name);

/* ---- JSON text and files ---- */

/* A new object holding one reference (release it), or null when the text or file cannot be read
 * or parsed (logged with line and column). */
EXPORT vuk_data *vuk_data_create_from_json(const char *json_string);
EXPORT vuk_data *vuk_data_create_from_json_file(const char *json_file);
/* As above; falls back to json_file + backup_ext, which then replaces the unreadable file. */
EXPORT vuk_data *vuk_data_create_from_json_file_safe(const char *json_file, const char *backup_ext);

/* The texts belong to the object and stay valid until its next text is made. */
EXPORT const char *vuk_data_get_json(vuk_data *data);
EXPORT const char *vuk_data_get_json_with_defaults(vuk_data *data);
EXPORT const char *vuk_data_get_json_pretty(vuk_data *data);
EXPORT const char *vuk_data_get_json_pretty_with_defaults(vuk_data *data);
EXPORT const char *vuk_data_get_last_json(vuk_data *data);

/* True when the whole text was written; the safe forms write temp_ext first and, when backup_ext
 * is given, keep the previous file under it. */
EXPORT bool vuk_data_save_json(vuk_data *data, const char *file);
EXPORT bool vuk_data_save_json_safe(vuk_data *data, const char *file, const char *temp_ext, const char *backup_ext);
EXPORT bool vuk_data_save_json_pretty_safe(vuk_data *data, const char *file, const char *temp_ext,
					   const char *backup_ext);

/* ---- Arrays of objects ---- */

/* A new empty array holding one reference: release it. */
EXPORT vuk_data_array *vuk_data_array_create(void);
EXPORT void vuk_data_array_addref(vuk_data_array *array);
/* Drops one reference; the last one releases every element. Ignores null. */
EXPORT void vuk_data_array_release(vuk_data_array *array);
EXPORT size_t vuk_data_array_count(vuk_data_array *array);
/* The element as a new reference (release it), or null past the end. */
EXPORT vuk_data *vuk_data_array_item(vuk_data_array *array, size_t idx);
/* Appends obj with a reference of the array's own; answers its index (0 for a null argument). */
EXPORT size_t vuk_data_array_push_back(vuk_data_array *array, vuk_data *obj);
/* idx must not exceed the count; a larger one inserts nothing. */
EXPORT void vuk_data_array_insert(vuk_data_array *array, size_t idx, vuk_data *obj);
EXPORT void vuk_data_array_push_back_array(vuk_data_array *array, vuk_data_array *other);
EXPORT void vuk_data_array_erase(vuk_data_array *array, size_t idx);
EXPORT void vuk_data_array_enum(vuk_data_array *array, void (*cb)(vuk_data *data, void *param), void *param);

/* ---- Items ---- */

/* Each answers a handle holding one reference (vuk_data_item_release it), or null when absent. */
EXPORT vuk_data_item *vuk_data_first(vuk_data *data);
EXPORT vuk_data_item *vuk_data_item_byname(vuk_data *data, const char *name);
/* Moves the handle to the next item, releasing the current one; false (and null) at the end. */
EXPORT bool vuk_data_item_next(vuk_data_item **item);
EXPORT void vuk_data_item_release(vuk_data_item **item);
/* Detaches the item and drops its object's reference; the caller's own reference stays. */
EXPORT void vuk_data_item_remove(vuk_data_item **item);

EXPORT enum vuk_data_type vuk_data_item_gettype(vuk_data_item *item);
EXPORT enum vuk_data_number_type vuk_data_item_numtype(vuk_data_item *item);
/* Owned by the item. */
EXPORT const char *vuk_data_item_get_name(vuk_data_item *item);

EXPORT bool vuk_data_item_has_user_value(vuk_data_item *item);
EXPORT bool vuk_data_item_has_default_value(vuk_data_item *item);
EXPORT bool vuk_data_item_has_autoselect_value(vuk_data_item *item);
EXPORT void vuk_data_item_unset_user_value(vuk_data_item *item);
EXPORT void vuk_data_item_unset_default_value(vuk_data_item *item);
EXPORT void vuk_data_item_unset_autoselect_value(vuk_data_item *item);

/* ---- Typed values ---- */

/* Setters of the user, default and auto-select layers. Strings are copied; objects and arrays are
 * shared: the settings take a reference of their own and the caller keeps its reference. */
EXPORT void vuk_data_set_string(vuk_data *data, const char *name, const char *val);
EXPORT void vuk_data_set_default_string(vuk_data *data, const char *name, const char *val);
EXPORT void vuk_data_set_autoselect_string(vuk_data *data, const char *name, const char *val);
EXPORT void vuk_data_set_int(vuk_data *data, const char *name, long long val);
EXPORT void vuk_data_set_default_int(vuk_data *data, const char *name, long long val);
EXPORT void vuk_data_set_autoselect_int(vuk_data *data, const char *name, long long val);
EXPORT void vuk_data_set_double(vuk_data *data, const char *name, double val);
EXPORT void vuk_data_set_default_double(vuk_data *data, const char *name, double val);
EXPORT void vuk_data_set_autoselect_double(vuk_data *data, const char *name, double val);
EXPORT void vuk_data_set_bool(vuk_data *data, const char *name, bool val);
EXPORT void vuk_data_set_default_bool(vuk_data *data, const char *name, bool val);
EXPORT void vuk_data_set_autoselect_bool(vuk_data *data, const char *name, bool val);
EXPORT void vuk_data_set_obj(vuk_data *data, const char *name, vuk_data *obj);
EXPORT void vuk_data_set_default_obj(vuk_data *data, const char *name, vuk_data *obj);
EXPORT void vuk_data_set_autoselect_obj(vuk_data *data, const char *name, vuk_data *obj);
EXPORT void vuk_data_set_array(vuk_data *data, const char *name, vuk_data_array *array);
EXPORT void vuk_data_set_default_array(vuk_data *data, const char *name, vuk_data_array *array);
EXPORT void vuk_data_set_autoselect_array(vuk_data *data, const char *name, vuk_data_array *array);
EXPORT void vuk_data_set_vec2(vuk_data *data, const char *name, const struct vec2 *val);
EXPORT void vuk_data_set_default_vec2(vuk_data *data, const char *name, const struct vec2 *val);
EXPORT void vuk_data_set_autoselect_vec2(vuk_data *data, const char *name, const struct vec2 *val);
EXPORT void vuk_data_set_vec3(vuk_data *data, const char *name, const struct vec3 *val);
EXPORT void vuk_data_set_default_vec3(vuk_data *data, const char *name, const struct vec3 *val);
EXPORT void vuk_data_set_autoselect_vec3(vuk_data *data, const char *name, const struct vec3 *val);
EXPORT void vuk_data_set_vec4(vuk_data *data, const char *name, const struct vec4 *val);
EXPORT void vuk_data_set_default_vec4(vuk_data *data, const char *name, const struct vec4 *val);
EXPORT void vuk_data_set_autoselect_vec4(vuk_data *data, const char *name, const struct vec4 *val);
EXPORT void vuk_data_set_quat(vuk_data *data, const char *name, const struct quat *val);
EXPORT void vuk_data_set_default_quat(vuk_data *data, const char *name, const struct quat *val);
EXPORT void vuk_data_set_autoselect_quat(vuk_data *data, const char *name, const struct quat *val);
EXPORT void vuk_data_set_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction fps,
					   const char *option);
EXPORT void vuk_data_set_default_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction fps,
						   const char *option);
EXPORT void vuk_data_set_autoselect_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction fps,
						      const char *option);

/* Getters: the first present value (user, else default, else auto-select), or one layer; 0, false,
 * null or "" when absent. Strings stay owned by the settings until the value changes. */
EXPORT const char *vuk_data_get_string(vuk_data *data, const char *name);
EXPORT const char *vuk_data_get_default_string(vuk_data *data, const char *name);
EXPORT const char *vuk_data_get_autoselect_string(vuk_data *data, const char *name);
EXPORT long long vuk_data_get_int(vuk_data *data, const char *name);
EXPORT long long vuk_data_get_default_int(vuk_data *data, const char *name);
EXPORT long long vuk_data_get_autoselect_int(vuk_data *data, const char *name);
EXPORT double vuk_data_get_double(vuk_data *data, const char *name);
EXPORT double vuk_data_get_default_double(vuk_data *data, const char *name);
EXPORT double vuk_data_get_autoselect_double(vuk_data *data, const char *name);
EXPORT bool vuk_data_get_bool(vuk_data *data, const char *name);
EXPORT bool vuk_data_get_default_bool(vuk_data *data, const char *name);
EXPORT bool vuk_data_get_autoselect_bool(vuk_data *data, const char *name);
/* Objects and arrays come back as a new reference: release it. Null when absent. */
EXPORT vuk_data *vuk_data_get_obj(vuk_data *data, const char *name);
EXPORT vuk_data *vuk_data_get_default_obj(vuk_data *data, const char *name);
EXPORT vuk_data *vuk_data_get_autoselect_obj(vuk_data *data, const char *name);
EXPORT vuk_data_array *vuk_data_get_array(vuk_data *data, const char *name);
EXPORT vuk_data_array *vuk_data_get_default_array(vuk_data *data, const char *name);
EXPORT vuk_data_array *vuk_data_get_autoselect_array(vuk_data *data, const char *name);
/* The vector and quaternion getters leave val untouched when there is nothing to read. */
EXPORT void vuk_data_get_vec2(vuk_data *data, const char *name, struct vec2 *val);
EXPORT void vuk_data_get_default_vec2(vuk_data *data, const char *name, struct vec2 *val);
EXPORT void vuk_data_get_autoselect_vec2(vuk_data *data, const char *name, struct vec2 *val);
EXPORT void vuk_data_get_vec3(vuk_data *data, const char *name, struct vec3 *val);
EXPORT void vuk_data_get_default_vec3(vuk_data *data, const char *name, struct vec3 *val);
EXPORT void vuk_data_get_autoselect_vec3(vuk_data *data, const char *name, struct vec3 *val);
EXPORT void vuk_data_get_vec4(vuk_data *data, const char *name, struct vec4 *val);
EXPORT void vuk_data_get_default_vec4(vuk_data *data, const char *name, struct vec4 *val);
EXPORT void vuk_data_get_autoselect_vec4(vuk_data *data, const char *name, struct vec4 *val);
EXPORT void vuk_data_get_quat(vuk_data *data, const char *name, struct quat *val);
EXPORT void vuk_data_get_default_quat(vuk_data *data, const char *name, struct quat *val);
EXPORT void vuk_data_get_autoselect_quat(vuk_data *data, const char *name, struct quat *val);
/* True when the value holds an option text (into *option, owned by the settings) or, failing
 * that, a frame rate with both parts non-zero (into *fps). */
EXPORT bool vuk_data_get_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction *fps,
					   const char **option);
EXPORT bool vuk_data_get_default_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction *fps,
						   const char **option);
EXPORT bool vuk_data_get_autoselect_frames_per_second(vuk_data *data, const char *name, struct frame_rate_fraction *fps,
						      const char **option);

/* Item setters act on the item behind the handle and follow it when its record moves. */
EXPORT void vuk_data_item_set_string(vuk_data_item **item, const char *val);
EXPORT void vuk_data_item_set_default_string(vuk_data_item **item, const char *val);
EXPORT void vuk_data_item_set_autoselect_string(vuk_data_item **item, const char *val);
EXPORT void vuk_data_item_set_int(vuk_data_item **item, long long val);
EXPORT void vuk_data_item_set_default_int(vuk_data_item **item, long long val);
EXPORT void vuk_data_item_set_autoselect_int(vuk_data_item **item, long long val);
EXPORT void vuk_data_item_set_double(vuk_data_item **item, double val);
EXPORT void vuk_data_item_set_default_double(vuk_data_item **item, double val);
EXPORT void vuk_data_item_set_autoselect_double(vuk_data_item **item, double val);
EXPORT void vuk_data_item_set_bool(vuk_data_item **item, bool val);
EXPORT void vuk_data_item_set_default_bool(vuk_data_item **item, bool val);
EXPORT void vuk_data_item_set_autoselect_bool(vuk_data_item **item, bool val);
EXPORT void vuk_data_item_set_obj(vuk_data_item **item, vuk_data *obj);
EXPORT void vuk_data_item_set_default_obj(vuk_data_item **item, vuk_data *obj);
EXPORT void vuk_data_item_set_autoselect_obj(vuk_data_item **item, vuk_data *obj);
EXPORT void vuk_data_item_set_array(vuk_data_item **item, vuk_data_array *array);
EXPORT void vuk_data_item_set_default_array(vuk_data_item **item, vuk_data_array *array);
EXPORT void vuk_data_item_set_autoselect_array(vuk_data_item **item, vuk_data_array *array);
EXPORT void vuk_data_item_set_frames_per_second(vuk_data_item **item, struct frame_rate_fraction fps,
						const char *option);
EXPORT void vuk_data_item_set_default_frames_per_second(vuk_data_item **item, struct frame_rate_fraction fps,
							const char *option);
EXPORT void vuk_data_item_set_autoselect_frames_per_second(vuk_data_item **item, struct frame_rate_fraction fps,
							   const char *option);

/* As the named getters: strings owned by the settings, objects and arrays a new reference to
 * release. */
EXPORT const char *vuk_data_item_get_string(vuk_data_item *item);
EXPORT const char *vuk_data_item_get_default_string(vuk_data_item *item);
EXPORT const char *vuk_data_item_get_autoselect_string(vuk_data_item *item);
EXPORT long long vuk_data_item_get_int(vuk_data_item *item);
EXPORT long long vuk_data_item_get_default_int(vuk_data_item *item);
EXPORT long long vuk_data_item_get_autoselect_int(vuk_data_item *item);
EXPORT double vuk_data_item_get_double(vuk_data_item *item);
EXPORT double vuk_data_item_get_default_double(vuk_data_item *item);
EXPORT double vuk_data_item_get_autoselect_double(vuk_data_item *item);
EXPORT bool vuk_data_item_get_bool(vuk_data_item *item);
EXPORT bool vuk_data_item_get_default_bool(vuk_data_item *item);
EXPORT bool vuk_data_item_get_autoselect_bool(vuk_data_item *item);
EXPORT vuk_data *vuk_data_item_get_obj(vuk_data_item *item);
EXPORT vuk_data *vuk_data_item_get_default_obj(vuk_data_item *item);
EXPORT vuk_data *vuk_data_item_get_autoselect_obj(vuk_data_item *item);
EXPORT vuk_data_array *vuk_data_item_get_array(vuk_data_item *item);
EXPORT vuk_data_array *vuk_data_item_get_default_array(vuk_data_item *item);
EXPORT vuk_data_array *vuk_data_item_get_autoselect_array(vuk_data_item *item);
EXPORT bool vuk_data_item_get_frames_per_second(vuk_data_item *item, struct frame_rate_fraction *fps,
						const char **option);
EXPORT bool vuk_data_item_get_default_frames_per_second(vuk_data_item *item, struct frame_rate_fraction *fps,
							const char **option);
EXPORT bool vuk_data_item_get_autoselect_frames_per_second(vuk_data_item *item, struct frame_rate_fraction *fps,
							   const char **option);

VUK_C_END
