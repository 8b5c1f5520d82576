/* Property lists: ordered, typed descriptions of an object's settings for user interfaces,
 * with kind data (limits, choices, filters, frame rates), groups and modified callbacks. */
#pragma once

#include "util/c99defs.h"
#include "vuk-data.h"

VUK_C_BEGIN

/* The user interface applies edits only when asked instead of on every edit. */
#define VUK_PROPERTIES_DEFER_UPDATE (1 << 0)

enum vuk_property_type {
	VUK_PROPERTY_INVALID = 0,
	VUK_PROPERTY_BOOL = 1,
	VUK_PROPERTY_INT = 2,
	VUK_PROPERTY_FLOAT = 3,
	VUK_PROPERTY_TEXT = 4,
	VUK_PROPERTY_PATH = 5,
	VUK_PROPERTY_LIST = 6,
	VUK_PROPERTY_COLOR = 7,
	VUK_PROPERTY_BUTTON = 8,
	VUK_PROPERTY_FONT = 9,
	VUK_PROPERTY_EDITABLE_LIST = 10,
	VUK_PROPERTY_FRAME_RATE = 11,
	VUK_PROPERTY_GROUP = 12,
	VUK_PROPERTY_COLOR_ALPHA = 13,
};
typedef enum vuk_property_type vuk_property_type;

enum vuk_number_type {
	VUK_NUMBER_SCROLLER = 0,
	VUK_NUMBER_SLIDER = 1,
};
typedef enum vuk_number_type vuk_number_type;

enum vuk_text_type {
	VUK_TEXT_DEFAULT = 0,
	VUK_TEXT_PASSWORD = 1,
	VUK_TEXT_MULTILINE = 2,
	VUK_TEXT_INFO = 3, /* read-only text shown with the description */
};
typedef enum vuk_text_type vuk_text_type;

enum vuk_text_info_type {
	VUK_TEXT_INFO_NORMAL = 0,
	VUK_TEXT_INFO_WARNING = 1,
	VUK_TEXT_INFO_ERROR = 2,
};
typedef enum vuk_text_info_type vuk_text_info_type;

enum vuk_path_type {
	VUK_PATH_FILE = 0,
	VUK_PATH_FILE_SAVE = 1,
	VUK_PATH_DIRECTORY = 2,
};
typedef enum vuk_path_type vuk_path_type;

enum vuk_list_type {
	VUK_LIST_TYPE_INVALID = 0,
	VUK_LIST_TYPE_EDITABLE = 1,
	VUK_LIST_TYPE_LIST = 2,
	VUK_LIST_TYPE_RADIO = 3,
};
typedef enum vuk_list_type vuk_list_type;

enum vuk_list_format {
	VUK_LIST_FORMAT_INVALID = 0,
	VUK_LIST_FORMAT_INT = 1,
	VUK_LIST_FORMAT_FLOAT = 2,
	VUK_LIST_FORMAT_STRING = 3,
	VUK_LIST_FORMAT_BOOL = 4,
};
typedef enum vuk_list_format vuk_list_format;

enum vuk_button_type {
	VUK_BUTTON_DEFAULT = 0,
	VUK_BUTTON_URL = 1, /* opens its URL when the URL is not empty */
};
typedef enum vuk_button_type vuk_button_type;

enum vuk_editable_list_type {
	VUK_EDITABLE_LIST_TYPE_STRINGS = 0,
	VUK_EDITABLE_LIST_TYPE_FILES = 1,
	VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS = 2,
};
typedef enum vuk_editable_list_type vuk_editable_list_type;

enum vuk_group_type {
	VUK_GROUP_NORMAL = 1,
	VUK_GROUP_CHECKABLE = 2, /* a check box bound to the boolean setting named like the group */
};
typedef enum vuk_group_type vuk_group_type;

typedef struct vuk_properties vuk_properties;
typedef struct vuk_property vuk_property;

/* True tells the user interface that the list changed and must be read again. */
typedef bool (*vuk_property_clicked_t)(vuk_properties *props, vuk_property *property, void *data);
typedef bool (*vuk_property_modified_t)(vuk_properties *props, vuk_property *property, vuk_data *settings);
typedef bool (*vuk_property_modified2_t)(void *priv, vuk_properties *props, vuk_property *property, vuk_data *settings);

/* ---- Lists ---- */

/* A new empty list: free it with vuk_properties_destroy unless a group took it. */
EXPORT vuk_properties *vuk_properties_create(void);
EXPORT vuk_properties *vuk_properties_create_param(void *param, void (*destroy)(void *param));
/* Calls the param's destroy, then frees every property and group content. Ignores null. */
EXPORT void vuk_properties_destroy(vuk_properties *props);

EXPORT void vuk_properties_set_param(vuk_properties *props, void *param, void (*destroy)(void *param));
EXPORT void *vuk_properties_get_param(vuk_properties *props);
EXPORT void vuk_properties_set_flags(vuk_properties *props, uint32_t flags);
EXPORT uint32_t vuk_properties_get_flags(vuk_properties *props);

/* Iteration stays in one list; it does not enter groups. Properties stay owned by their list.
 * vuk_property_next moves *p on and answers false (and null) past the last. */
EXPORT vuk_property *vuk_properties_first(vuk_properties *props);
EXPORT bool vuk_property_next(vuk_property **p);
/* Searches the list, then its groups in order, depth first; null when absent. */
EXPORT vuk_property *vuk_properties_get(vuk_properties *props, const char *property);
/* The list whose group holds this one, or null for a top-level list. */
EXPORT vuk_properties *vuk_properties_get_parent(vuk_properties *props);
EXPORT void vuk_properties_remove_by_name(vuk_properties *props, const char *property);
/* Calls the modified callbacks of the whole tree, last first. */
EXPORT void vuk_properties_apply_settings(vuk_properties *props, vuk_data *settings);

/* ---- Adding properties: each answers the new property, owned by the list, or null for a name
 * already used in the tree. Texts are copied. ---- */

EXPORT vuk_property *vuk_properties_add_bool(vuk_properties *props, const char *name, const char *description);
EXPORT vuk_property *vuk_properties_add_int(vuk_properties *props, const char *name, const char *description, int min,
					    int max, int step);
EXPORT vuk_property *vuk_properties_add_int_slider(vuk_properties *props, const char *name, const char *description,
						   int min, int max, int step);
EXPORT vuk_property *vuk_properties_add_float(vuk_properties *props, const char *name, const char *description,
					      double min, double max, double step);
EXPORT vuk_property *vuk_properties_add_float_slider(vuk_properties *props, const char *name, const char *description,
						     double min, double max, double step);
EXPORT vuk_property *vuk_properties_add_text(vuk_properties *props, const char *name, const char *description,
					     enum vuk_text_type type);
/* The filter is kept only for files to open. */
EXPORT vuk_property *vuk_properties_add_path(vuk_properties *props, const char *name, const char *description,
					     enum vuk_path_type type, const char *filter, const char *default_path);
/* An editable box must have the string format. */
EXPORT vuk_property *vuk_properties_add_list(vuk_properties *props, const char *name, const char *description,
					     enum vuk_list_type type, enum vuk_list_format format);
EXPORT vuk_property *vuk_properties_add_color(vuk_properties *props, const char *name, const char *description);
EXPORT vuk_property *vuk_properties_add_color_alpha(vuk_properties *props, const char *name, const char *description);
EXPORT vuk_property *vuk_properties_add_button(vuk_properties *props, const char *name, const char *text,
					       vuk_property_clicked_t callback);
EXPORT vuk_property *vuk_properties_add_button2(vuk_properties *props, const char *name, const char *text,
						vuk_property_clicked_t callback, void *priv);
EXPORT vuk_property *vuk_properties_add_font(vuk_properties *props, const char *name, const char *description);
EXPORT vuk_property *vuk_properties_add_editable_list(vuk_properties *props, const char *name, const char *description,
						      enum vuk_editable_list_type type, const char *filter,
						      const char *default_path);
EXPORT vuk_property *vuk_properties_add_frame_rate(vuk_properties *props, const char *name, const char *description);
/* The group owns content from then on. */
EXPORT vuk_property *vuk_properties_add_group(vuk_properties *props, const char *name, const char *description,
					      enum vuk_group_type type, vuk_properties *content);

/* ---- Common to every property ---- */

/* The texts belong to the property; null when absent or for a null property. */

EXPORT const char *vuk_property_name(vuk_property *p);
EXPORT const char *vuk_property_description(vuk_property *p);
EXPORT const char *vuk_property_long_description(vuk_property *p);
EXPORT enum vuk_property_type vuk_property_get_type(vuk_property *p);
EXPORT bool vuk_property_visible(vuk_property *p);
EXPORT bool vuk_property_enabled(vuk_property *p);
EXPORT void vuk_property_set_visible(vuk_property *p, bool visible);
EXPORT void vuk_property_set_enabled(vuk_property *p, bool enabled);
/* A null or empty text clears the field. */
EXPORT void vuk_property_set_description(vuk_property *p, const char *description);
EXPORT void vuk_property_set_long_description(vuk_property *p, const char *long_description);
EXPORT void vuk_property_set_modified_callback(vuk_property *p, vuk_property_modified_t modified);
EXPORT void vuk_property_set_modified_callback2(vuk_property *p, vuk_property_modified2_t modified, void *priv);
/* Calls the modified callback with the tree's top-level list and answers what it answers (true:
 * read the list again); false without a callback. */
EXPORT bool vuk_property_modified(vuk_property *p, vuk_data *settings);

/* ---- Numbers ---- */

EXPORT int vuk_property_int_min(vuk_property *p);
EXPORT int vuk_property_int_max(vuk_property *p);
EXPORT int vuk_property_int_step(vuk_property *p);
EXPORT enum vuk_number_type vuk_property_int_type(vuk_property *p);
EXPORT const char *vuk_property_int_suffix(vuk_property *p);
EXPORT void vuk_property_int_set_limits(vuk_property *p, int min, int max, int step);
EXPORT void vuk_property_int_set_suffix(vuk_property *p, const char *suffix);

EXPORT double vuk_property_float_min(vuk_property *p);
EXPORT double vuk_property_float_max(vuk_property *p);
EXPORT double vuk_property_float_step(vuk_property *p);
EXPORT enum vuk_number_type vuk_property_float_type(vuk_property *p);
EXPORT const char *vuk_property_float_suffix(vuk_property *p);
EXPORT void vuk_property_float_set_limits(vuk_property *p, double min, double max, double step);
EXPORT void vuk_property_float_set_suffix(vuk_property *p, const char *suffix);

/* ---- Text ---- */

EXPORT enum vuk_text_type vuk_property_text_type(vuk_property *p);
EXPORT bool vuk_property_text_monospace(vuk_property *p);
EXPORT enum vuk_text_info_type vuk_property_text_info_type(vuk_property *p);
/* True for a null property and for other kinds. */
EXPORT bool vuk_property_text_info_word_wrap(vuk_property *p);
EXPORT void vuk_property_text_set_monospace(vuk_property *p, bool monospace);
EXPORT void vuk_property_text_set_info_type(vuk_property *p, enum vuk_text_info_type type);
EXPORT void vuk_property_text_set_info_word_wrap(vuk_property *p, bool word_wrap);

/* ---- Paths and editable lists ---- */

/* A directory for a null property and for other kinds. */
EXPORT enum vuk_path_type vuk_property_path_type(vuk_property *p);
EXPORT const char *vuk_property_path_filter(vuk_property *p);
EXPORT const char *vuk_property_path_default_path(vuk_property *p);

EXPORT enum vuk_editable_list_type vuk_property_editable_list_type(vuk_property *p);
EXPORT const char *vuk_property_editable_list_filter(vuk_property *p);
EXPORT const char *vuk_property_editable_list_default_path(vuk_property *p);

/* ---- Lists of choices ---- */

EXPORT enum vuk_list_type vuk_property_list_type(vuk_property *p);
EXPORT enum vuk_list_format vuk_property_list_format(vuk_property *p);
EXPORT size_t vuk_property_list_item_count(vuk_property *p);

/* Each answers the new item's index. It works only on a list of its format; otherwise nothing is
 * added and the result is 0. */
EXPORT size_t vuk_property_list_add_string(vuk_property *p, const char *name, const char *val);
EXPORT size_t vuk_property_list_add_int(vuk_property *p, const char *name, long long val);
EXPORT size_t vuk_property_list_add_float(vuk_property *p, const char *name, double val);
EXPORT size_t vuk_property_list_add_bool(vuk_property *p, const char *name, bool val);
/* idx must not exceed the count; a larger one inserts nothing. */
EXPORT void vuk_property_list_insert_string(vuk_property *p, size_t idx, const char *name, const char *val);
EXPORT void vuk_property_list_insert_int(vuk_property *p, size_t idx, const char *name, long long val);
EXPORT void vuk_property_list_insert_float(vuk_property *p, size_t idx, const char *name, double val);
EXPORT void vuk_property_list_insert_bool(vuk_property *p, size_t idx, const char *name, bool val);
EXPORT void vuk_property_list_item_remove(vuk_property *p, size_t idx);
EXPORT void vuk_property_list_clear(vuk_property *p);

/* Item values; texts belong to the property; null, 0 or false past the end. */
EXPORT const char *vuk_property_list_item_name(vuk_property *p, size_t idx);
EXPORT const char *vuk_property_list_item_string(vuk_property *p, size_t idx);
EXPORT long long vuk_property_list_item_int(vuk_property *p, size_t idx);
EXPORT double vuk_property_list_item_float(vuk_property *p, size_t idx);
EXPORT bool vuk_property_list_item_bool(vuk_property *p, size_t idx);
EXPORT bool vuk_property_list_item_disabled(vuk_property *p, size_t idx);
EXPORT void vuk_property_list_item_disable(vuk_property *p, size_t idx, bool disabled);

/* ---- Buttons ---- */

EXPORT enum vuk_button_type vuk_property_button_type(vuk_property *p);
/* The empty string for a null property or another kind; null for a button without URL. */
EXPORT const char *vuk_property_button_url(vuk_property *p);
EXPORT void vuk_property_button_set_type(vuk_property *p, enum vuk_button_type type);
EXPORT void vuk_property_button_set_url(vuk_property *p, const char *url);
/* Calls the click callback with the button's own data, else the object's instance data. */
EXPORT bool vuk_property_button_clicked(vuk_property *p, void *obj);

/* ---- Frame rates ---- */

/* Each answers the new index, or the largest size value when p is not a frame-rate property. */
EXPORT size_t vuk_property_frame_rate_option_add(vuk_property *p, const char *name, const char *description);
EXPORT size_t vuk_property_frame_rate_fps_range_add(vuk_property *p, struct frame_rate_fraction min,
						    struct frame_rate_fraction max);
/* idx must not exceed the count; a larger one inserts nothing. */
EXPORT void vuk_property_frame_rate_option_insert(vuk_property *p, size_t idx, const char *name,
						  const char *description);
EXPORT void vuk_property_frame_rate_fps_range_insert(vuk_property *p, size_t idx, struct frame_rate_fraction min,
						     struct frame_rate_fraction max);
EXPORT void vuk_property_frame_rate_clear(vuk_property *p);
EXPORT void vuk_property_frame_rate_options_clear(vuk_property *p);
EXPORT void vuk_property_frame_rate_fps_ranges_clear(vuk_property *p);

EXPORT size_t vuk_property_frame_rate_options_count(vuk_property *p);
EXPORT const char *vuk_property_frame_rate_option_name(vuk_property *p, size_t idx);
EXPORT const char *vuk_property_frame_rate_option_description(vuk_property *p, size_t idx);
EXPORT size_t vuk_property_frame_rate_fps_ranges_count(vuk_property *p);
EXPORT struct frame_rate_fraction vuk_property_frame_rate_fps_range_min(vuk_property *p, size_t idx);
EXPORT struct frame_rate_fraction vuk_property_frame_rate_fps_range_max(vuk_property *p, size_t idx);

/* ---- Groups ---- */

EXPORT enum vuk_group_type vuk_property_group_type(vuk_property *p);
/* The group's own list (it stays owned by the group), or null for other kinds. */
EXPORT vuk_properties *vuk_property_group_content(vuk_property *p);

VUK_C_END
