/* Top-level windows for window capture: listing them into a property, the identity string
 * (title, class and executable) stored in settings, and finding the best match again. */
#pragma once

#include "c99defs.h"
#include "dstr.h"
#include "../vuk-properties.h"

VUK_C_BEGIN

/* A window of the display server; 0 is no window. */
typedef unsigned long ms_window;

enum window_priority {
	WINDOW_PRIORITY_CLASS = 0,
	WINDOW_PRIORITY_TITLE = 1,
	WINDOW_PRIORITY_EXE = 2,
};

enum window_search_mode {
	INCLUDE_MINIMIZED = 0,
	EXCLUDE_MINIMIZED = 1, /* also leaves out windows without a client area */
};

/* Answers whether to list a window. */
typedef bool (*add_window_cb)(const char *title, const char *window_class, const char *exe);

/* False for a window of the calling process; otherwise name is the executable's file name, or
 * "unknown". */
EXPORT bool ms_get_window_exe(struct dstr *name, ms_window window);
/* Each leaves its output untouched when the window has no such text. */
EXPORT void ms_get_window_title(struct dstr *title, ms_window window);
EXPORT void ms_get_window_class(struct dstr *window_class, ms_window window);

EXPORT bool ms_is_uwp_window(ms_window window);
/* The first child of the frame that belongs to another process, or 0. */
EXPORT ms_window ms_get_uwp_actual_window(ms_window frame);

/* Decodes "title:class:exe"; each output is a new text (bfree) or null when empty or absent. */
EXPORT void ms_build_window_strings(const char *str, char **window_class, char **title, char **exe);

/* Adds one entry per capturable window to a string list property. */
EXPORT void ms_fill_window_list(vuk_property *p, enum window_search_mode mode, add_window_cb callback);

/* Keeps a stored window selectable after it closed, as a disabled entry at idx. */
EXPORT bool ms_check_window_property_setting(vuk_properties *ppts, vuk_property *p, vuk_data *settings, const char *val,
					     size_t idx);

EXPORT ms_window ms_find_window(enum window_search_mode mode, enum window_priority priority, const char *window_class,
				const char *title, const char *exe);
EXPORT ms_window ms_find_window_top_level(enum window_search_mode mode, enum window_priority priority,
					  const char *window_class, const char *title, const char *exe);

VUK_C_END
