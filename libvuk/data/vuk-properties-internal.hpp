// Records of property lists and properties, shared by the list and kind sources.
#pragma once

#include "vuk-properties.h"
#include "util/uthash-internal.hpp"
#include "util/darray.h"

// Models a tree of settings. A list holds its properties in a uthash table, and a group property
// points to a further list, so lists and properties alternate on the way down. The parent pointers
// lead back up, from property to list and from list to property.
struct vuk_properties {
	void *param;
	void (*destroy)(void *param);
	uint32_t flags;
	// Name searches look into groups only when this is not 0.
	uint32_t groups;
	// Head of the uthash table, which must be NULL while the list is empty.
	struct vuk_property *properties;
	struct vuk_property *parent;
};

struct property_list_item {
	char *name;
	bool disabled;
	// An item carries no tag, so the format in the owning list_data has to tell which member is
	// valid; reading string_value from an integer item would treat a number as a pointer.
	union {
		long long int_value;
		double float_value;
		char *string_value;
		bool bool_value;
	};
};

struct frame_rate_option {
	char *name;
	char *description;
};

struct frame_rate_range {
	struct frame_rate_fraction min_fps;
	struct frame_rate_fraction max_fps;
};

struct int_data {
	int min, max, step;
	enum vuk_number_type type;
	char *suffix;
};

struct float_data {
	double min, max, step;
	enum vuk_number_type type;
	char *suffix;
};

struct text_data {
	enum vuk_text_type type;
	bool monospace;
	enum vuk_text_info_type info_type;
	bool info_word_wrap;
};

struct path_data {
	char *filter;
	char *default_path;
	enum vuk_path_type type;
};

struct list_data {
	DARRAY(struct property_list_item) items;
	enum vuk_list_type type;
	enum vuk_list_format format;
};

struct button_data {
	vuk_property_clicked_t callback;
	enum vuk_button_type type;
	char *url;
};

struct editable_list_data {
	enum vuk_editable_list_type type;
	char *filter;
	char *default_path;
};

struct frame_rate_data {
	DARRAY(struct frame_rate_option) options;
	DARRAY(struct frame_rate_range) ranges;
};

struct group_data {
	enum vuk_group_type type;
	vuk_properties *content;
};

struct vuk_property {
	char *name;
	char *desc;
	char *long_desc;
	void *priv;
	enum vuk_property_type type;
	bool visible;
	bool enabled;
	vuk_properties *parent;
	vuk_property_modified_t modified;
	vuk_property_modified2_t modified2;
	// uthash links the record through this handle, so take it out of the table before freeing its
	// memory.
	UT_hash_handle hh;
	// The members share storage, so check type before touching one; writing another kind's member
	// overwrites these pointers.
	union {
		struct int_data int_data;
		struct float_data float_data;
		struct text_data text_data;
		struct path_data path_data;
		struct list_data list_data;
		struct button_data button_data;
		struct editable_list_data editable_list_data;
		struct frame_rate_data frame_rate_data;
		struct group_data group_data;
	};
};

// Makes a property of the kind at the end of the list, after the tree-wide name check.
vuk_property *property_create(vuk_properties *props, const char *name, const char *description,
			      enum vuk_property_type type);
void property_free(vuk_property *p);
vuk_properties *properties_top(vuk_properties *props);
