// The kinds of property: their adders, their data and its accessors, and how each is freed.
#include "vuk-properties-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"

#include <cstdint>

namespace {

// Null is tested before the type is read, so the accessors built on this can be handed null or a
// property of another kind and still answer with a fallback. Data of one kind is read or written
// behind this test, and a new accessor should do the same.
inline bool is_kind(vuk_property *p, enum vuk_property_type type)
{
	return p && p->type == type;
}

// Swaps an owned string for a fresh copy, so the caller keeps its own text. The old string is
// released before the new one is copied, which means text must not point into the string that the
// field holds.
void replace_copy(char **field, const char *text)
{
	bfree(*field);
	*field = bstrdup(text);
}

// Frees what an item owns but leaves its slot in the array. The caller has to erase the slot,
// reset the count or free the array afterwards, or the item would be left with dangling pointers.
void free_list_item(const list_data &list, property_list_item &item)
{
	bfree(item.name);
	// The value is tagged by the list's format, not by the item. In an integer, float or bool list
	// there is no string to free.
	if (list.format == VUK_LIST_FORMAT_STRING)
		bfree(item.string_value);
}

// One null test on the result covers a null property, a property that is no list and a list of
// another format.
list_data *list_of_format(vuk_property *p, enum vuk_list_format format)
{
	if (!is_kind(p, VUK_PROPERTY_LIST) || p->list_data.format != format)
		return nullptr;
	return &p->list_data;
}

// The result points into the item array, so it must be used before items are added, inserted or
// removed. An idx equal to the count is already out of range here, while list_insert accepts it.
property_list_item *list_item(vuk_property *p, size_t idx)
{
	if (!is_kind(p, VUK_PROPERTY_LIST) || idx >= p->list_data.items.num)
		return nullptr;
	return &p->list_data.items.array[idx];
}

property_list_item *list_item_of_format(vuk_property *p, size_t idx, enum vuk_list_format format)
{
	property_list_item *item = list_item(p, idx);
	// The item is tested first, because a non-null item proves that p is a list and that its
	// format may be read.
	return item && p->list_data.format == format ? item : nullptr;
}

// Expects an item with its value filled in and adds the copied name. On a wrong kind or format it
// returns 0 and does not free a string value, so vuk_property_list_add_string tests the format
// before it makes its copy.
size_t list_add(vuk_property *p, enum vuk_list_format format, const char *name, property_list_item item)
{
	list_data *list = list_of_format(p, format);
	if (!list)
		return 0;
	item.name = bstrdup(name);
	return da_push_back(list->items, &item);
}

// For string lists this takes over item.string_value, which ends up either stored or freed. An idx
// equal to the count puts the item at the end: with 3 items, 0 to 3 are accepted and 4 is refused.
void list_insert(vuk_property *p, size_t idx, enum vuk_list_format format, const char *name, property_list_item item)
{
	list_data *list = list_of_format(p, format);
	if (!list || idx > list->items.num) {
		// The name has not been copied yet at this point, so a string value is all there is to
		// give back.
		if (format == VUK_LIST_FORMAT_STRING)
			bfree(item.string_value);
		return;
	}
	item.name = bstrdup(name);
	da_insert(list->items, idx, &item);
}

// Empties the options but keeps the array's storage for reuse; property_free releases that storage
// with da_free. Resetting the count stops a later call from freeing the same strings again.
void free_options(frame_rate_data &data)
{
	for (size_t i = 0; i < data.options.num; i++) {
		bfree(data.options.array[i].name);
		bfree(data.options.array[i].description);
	}
	data.options.num = 0;
}

frame_rate_data *frame_rate(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FRAME_RATE) ? &p->frame_rate_data : nullptr;
}

// The scroller and slider adders meet here and differ just in the type they pass. The limits are
// stored as given, without comparing min with max, and there is no suffix until one is set.
vuk_property *add_int(vuk_properties *props, const char *name, const char *desc, int min, int max, int step,
		      enum vuk_number_type type)
{
	vuk_property *p = property_create(props, name, desc, VUK_PROPERTY_INT);
	// property_create returns null when there is no list or the name is already used in the tree,
	// and the adders pass that null on.
	if (p)
		p->int_data = {min, max, step, type, nullptr};
	return p;
}

vuk_property *add_float(vuk_properties *props, const char *name, const char *desc, double min, double max, double step,
			enum vuk_number_type type)
{
	vuk_property *p = property_create(props, name, desc, VUK_PROPERTY_FLOAT);
	if (p)
		p->float_data = {min, max, step, type, nullptr};
	return p;
}

// The text becomes the property's description. The priv pointer is kept on the property itself and
// handed back on a click; property_free does not free it, so its lifetime is the caller's concern.
vuk_property *add_button(vuk_properties *props, const char *name, const char *text, vuk_property_clicked_t callback,
			 void *priv)
{
	vuk_property *p = property_create(props, name, text, VUK_PROPERTY_BUTTON);
	if (!p)
		return nullptr;
	p->button_data.callback = callback;
	p->priv = priv;
	return p;
}

// Null stands for both a wrong kind and an idx past the end. The result points into the array, so
// it is good until the ranges change.
const frame_rate_range *range_at(vuk_property *p, size_t idx)
{
	frame_rate_data *data = frame_rate(p);
	return data && idx < data->ranges.num ? &data->ranges.array[idx] : nullptr;
}

const frame_rate_option *option_at(vuk_property *p, size_t idx)
{
	frame_rate_data *data = frame_rate(p);
	return data && idx < data->options.num ? &data->options.array[idx] : nullptr;
}

} // namespace

// Releases a property with all that its kind owns. It does not unlink the property, so callers
// take it out of its hash table first: the links and the key lie in memory that is freed here.
void property_free(vuk_property *p)
{
	// The kind's own data goes before the property that holds it. A new kind that owns memory
	// needs a case here, or that memory leaks.
	switch (p->type) {
	case VUK_PROPERTY_INT:
		bfree(p->int_data.suffix);
		break;
	case VUK_PROPERTY_FLOAT:
		bfree(p->float_data.suffix);
		break;
	case VUK_PROPERTY_BUTTON:
		bfree(p->button_data.url);
		break;
	case VUK_PROPERTY_PATH:
		bfree(p->path_data.default_path);
		bfree(p->path_data.filter);
		break;
	case VUK_PROPERTY_LIST:
		// The strings have to go first, as da_free releases the array and not what its items point
		// to.
		for (size_t i = 0; i < p->list_data.items.num; i++)
			free_list_item(p->list_data, p->list_data.items.array[i]);
		da_free(p->list_data.items);
		break;
	case VUK_PROPERTY_EDITABLE_LIST:
		bfree(p->editable_list_data.filter);
		bfree(p->editable_list_data.default_path);
		break;
	case VUK_PROPERTY_FRAME_RATE:
		// Options own two strings apiece and are emptied before their array is freed. Ranges hold
		// plain fractions, so freeing their array is enough.
		free_options(p->frame_rate_data);
		da_free(p->frame_rate_data.options);
		da_free(p->frame_rate_data.ranges);
		break;
	case VUK_PROPERTY_GROUP:
		// A group owns its content. Destroying that list calls property_free for its properties in
		// turn, so nested groups are released all the way down.
		vuk_properties_destroy(p->group_data.content);
		break;
	// Bool, text, colour and font properties end up here, with nothing to free beyond the strings
	// shared by all kinds.
	default:
		break;
	}
	bfree(p->name);
	bfree(p->desc);
	bfree(p->long_desc);
	bfree(p);
}

extern "C" {

// ---- adders ----

vuk_property *vuk_properties_add_bool(vuk_properties *props, const char *name, const char *description)
{
	return property_create(props, name, description, VUK_PROPERTY_BOOL);
}

vuk_property *vuk_properties_add_int(vuk_properties *props, const char *name, const char *description, int min, int max,
				     int step)
{
	return add_int(props, name, description, min, max, step, VUK_NUMBER_SCROLLER);
}

vuk_property *vuk_properties_add_int_slider(vuk_properties *props, const char *name, const char *description, int min,
					    int max, int step)
{
	return add_int(props, name, description, min, max, step, VUK_NUMBER_SLIDER);
}

vuk_property *vuk_properties_add_float(vuk_properties *props, const char *name, const char *description, double min,
				       double max, double step)
{
	return add_float(props, name, description, min, max, step, VUK_NUMBER_SCROLLER);
}

vuk_property *vuk_properties_add_float_slider(vuk_properties *props, const char *name, const char *description,
					      double min, double max, double step)
{
	return add_float(props, name, description, min, max, step, VUK_NUMBER_SLIDER);
}

vuk_property *vuk_properties_add_text(vuk_properties *props, const char *name, const char *description,
				      enum vuk_text_type type)
{
	vuk_property *p = property_create(props, name, description, VUK_PROPERTY_TEXT);
	// A new text property is not monospace, has normal info type and wraps its words. The getters
	// give these same values for a property that is not text.
	if (p)
		p->text_data = {type, false, VUK_TEXT_INFO_NORMAL, true};
	return p;
}

// The filter is kept just for VUK_PATH_FILE. For the other types it stays null from the zeroed
// allocation, whatever the caller passed.
vuk_property *vuk_properties_add_path(vuk_properties *props, const char *name, const char *description,
				      enum vuk_path_type type, const char *filter, const char *default_path)
{
	vuk_property *p = property_create(props, name, description, VUK_PROPERTY_PATH);
	if (!p)
		return nullptr;
	p->path_data.type = type;
	p->path_data.default_path = bstrdup(default_path);
	if (type == VUK_PATH_FILE)
		p->path_data.filter = bstrdup(filter);
	return p;
}

vuk_property *vuk_properties_add_list(vuk_properties *props, const char *name, const char *description,
				      enum vuk_list_type type, enum vuk_list_format format)
{
	if (!props)
		return nullptr;
	// The name check comes first, so a duplicate name logs only that.
	bool name_used = vuk_properties_get(properties_top(props), name) != nullptr;
	// An editable list of another format is refused before anything is created, so there is
	// nothing to undo. A used name slips past this test on purpose and is then refused and logged
	// by property_create.
	if (!name_used && type == VUK_LIST_TYPE_EDITABLE && format != VUK_LIST_FORMAT_STRING) {
		blog(LOG_WARNING, "List '%s', error: Editable combo boxes must be of the 'string' type", name);
		return nullptr;
	}
	vuk_property *p = property_create(props, name, description, VUK_PROPERTY_LIST);
	if (!p)
		return nullptr;
	p->list_data.type = type;
	// The format decides which items can be added later and how free_list_item treats them, so it
	// must not change while the list holds items.
	p->list_data.format = format;
	return p;
}

vuk_property *vuk_properties_add_color(vuk_properties *props, const char *name, const char *description)
{
	return property_create(props, name, description, VUK_PROPERTY_COLOR);
}

vuk_property *vuk_properties_add_color_alpha(vuk_properties *props, const char *name, const char *description)
{
	return property_create(props, name, description, VUK_PROPERTY_COLOR_ALPHA);
}

vuk_property *vuk_properties_add_button(vuk_properties *props, const char *name, const char *text,
					vuk_property_clicked_t callback)
{
	return add_button(props, name, text, callback, nullptr);
}

vuk_property *vuk_properties_add_button2(vuk_properties *props, const char *name, const char *text,
					 vuk_property_clicked_t callback, void *priv)
{
	return add_button(props, name, text, callback, priv);
}

vuk_property *vuk_properties_add_font(vuk_properties *props, const char *name, const char *description)
{
	return property_create(props, name, description, VUK_PROPERTY_FONT);
}

// Unlike a path property, this copies the filter for every type.
vuk_property *vuk_properties_add_editable_list(vuk_properties *props, const char *name, const char *description,
					       enum vuk_editable_list_type type, const char *filter,
					       const char *default_path)
{
	vuk_property *p = property_create(props, name, description, VUK_PROPERTY_EDITABLE_LIST);
	if (!p)
		return nullptr;
	p->editable_list_data.type = type;
	p->editable_list_data.filter = bstrdup(filter);
	p->editable_list_data.default_path = bstrdup(default_path);
	return p;
}

// Both arrays, options and ranges, start empty because the property is allocated zeroed. They are
// filled later, independently of each other.
vuk_property *vuk_properties_add_frame_rate(vuk_properties *props, const char *name, const char *description)
{
	return property_create(props, name, description, VUK_PROPERTY_FRAME_RATE);
}

// ---- numbers ----

int vuk_property_int_min(vuk_property *p)
{
	// The fallback of 0 looks the same as a real limit of 0. Callers that need to tell them apart
	// should check the property's type first.
	return is_kind(p, VUK_PROPERTY_INT) ? p->int_data.min : 0;
}

int vuk_property_int_max(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_INT) ? p->int_data.max : 0;
}

int vuk_property_int_step(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_INT) ? p->int_data.step : 0;
}

enum vuk_number_type vuk_property_int_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_INT) ? p->int_data.type : VUK_NUMBER_SCROLLER;
}

// The string still belongs to the property. It is gone once the suffix is replaced or the property
// is freed, so a caller that keeps it longer needs a copy.
const char *vuk_property_int_suffix(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_INT) ? p->int_data.suffix : nullptr;
}

// All three values are replaced together and stored unchecked, so the caller has to pass a
// sensible range and step.
void vuk_property_int_set_limits(vuk_property *p, int min, int max, int step)
{
	if (!is_kind(p, VUK_PROPERTY_INT))
		return;
	p->int_data.min = min;
	p->int_data.max = max;
	p->int_data.step = step;
}

void vuk_property_int_set_suffix(vuk_property *p, const char *suffix)
{
	if (is_kind(p, VUK_PROPERTY_INT))
		replace_copy(&p->int_data.suffix, suffix);
}

double vuk_property_float_min(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FLOAT) ? p->float_data.min : 0.0;
}

double vuk_property_float_max(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FLOAT) ? p->float_data.max : 0.0;
}

double vuk_property_float_step(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FLOAT) ? p->float_data.step : 0.0;
}

enum vuk_number_type vuk_property_float_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FLOAT) ? p->float_data.type : VUK_NUMBER_SCROLLER;
}

// Null means either that the property is not a float or that no suffix is held.
const char *vuk_property_float_suffix(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_FLOAT) ? p->float_data.suffix : nullptr;
}

void vuk_property_float_set_limits(vuk_property *p, double min, double max, double step)
{
	if (!is_kind(p, VUK_PROPERTY_FLOAT))
		return;
	p->float_data.min = min;
	p->float_data.max = max;
	p->float_data.step = step;
}

void vuk_property_float_set_suffix(vuk_property *p, const char *suffix)
{
	if (is_kind(p, VUK_PROPERTY_FLOAT))
		replace_copy(&p->float_data.suffix, suffix);
}

// ---- text ----

enum vuk_text_type vuk_property_text_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_TEXT) ? p->text_data.type : VUK_TEXT_DEFAULT;
}

bool vuk_property_text_monospace(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_TEXT) && p->text_data.monospace;
}

enum vuk_text_info_type vuk_property_text_info_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_TEXT) ? p->text_data.info_type : VUK_TEXT_INFO_NORMAL;
}

bool vuk_property_text_info_word_wrap(vuk_property *p)
{
	// The fallback is true, unlike that of the monospace getter, to agree with the default set in
	// vuk_properties_add_text.
	return is_kind(p, VUK_PROPERTY_TEXT) ? p->text_data.info_word_wrap : true;
}

void vuk_property_text_set_monospace(vuk_property *p, bool monospace)
{
	if (is_kind(p, VUK_PROPERTY_TEXT))
		p->text_data.monospace = monospace;
}

void vuk_property_text_set_info_type(vuk_property *p, enum vuk_text_info_type type)
{
	if (is_kind(p, VUK_PROPERTY_TEXT))
		p->text_data.info_type = type;
}

void vuk_property_text_set_info_word_wrap(vuk_property *p, bool word_wrap)
{
	if (is_kind(p, VUK_PROPERTY_TEXT))
		p->text_data.info_word_wrap = word_wrap;
}

// ---- paths and editable lists ----

enum vuk_path_type vuk_property_path_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_PATH) ? p->path_data.type : VUK_PATH_DIRECTORY;
}

// Null comes back for another kind and also for a path property whose type takes no filter.
const char *vuk_property_path_filter(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_PATH) ? p->path_data.filter : nullptr;
}

const char *vuk_property_path_default_path(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_PATH) ? p->path_data.default_path : nullptr;
}

enum vuk_editable_list_type vuk_property_editable_list_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_EDITABLE_LIST) ? p->editable_list_data.type : VUK_EDITABLE_LIST_TYPE_STRINGS;
}

const char *vuk_property_editable_list_filter(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_EDITABLE_LIST) ? p->editable_list_data.filter : nullptr;
}

const char *vuk_property_editable_list_default_path(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_EDITABLE_LIST) ? p->editable_list_data.default_path : nullptr;
}

// ---- lists of choices ----

enum vuk_list_type vuk_property_list_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_LIST) ? p->list_data.type : VUK_LIST_TYPE_INVALID;
}

// The invalid value sets a wrong kind apart from a real format, which the numeric getters cannot
// do.
enum vuk_list_format vuk_property_list_format(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_LIST) ? p->list_data.format : VUK_LIST_FORMAT_INVALID;
}

size_t vuk_property_list_item_count(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_LIST) ? p->list_data.items.num : 0;
}

size_t vuk_property_list_add_string(vuk_property *p, const char *name, const char *val)
{
	// Tested before the copy is made, because list_add would turn the item away without freeing
	// its string.
	if (!list_of_format(p, VUK_LIST_FORMAT_STRING))
		return 0;
	property_list_item item = {};
	item.string_value = bstrdup(val);
	return list_add(p, VUK_LIST_FORMAT_STRING, name, item);
}

// No test is needed up front here: the value owns no memory, so list_add can refuse the item
// without a leak.
size_t vuk_property_list_add_int(vuk_property *p, const char *name, long long val)
{
	property_list_item item = {};
	item.int_value = val;
	return list_add(p, VUK_LIST_FORMAT_INT, name, item);
}

size_t vuk_property_list_add_float(vuk_property *p, const char *name, double val)
{
	property_list_item item = {};
	item.float_value = val;
	return list_add(p, VUK_LIST_FORMAT_FLOAT, name, item);
}

size_t vuk_property_list_add_bool(vuk_property *p, const char *name, bool val)
{
	property_list_item item = {};
	item.bool_value = val;
	return list_add(p, VUK_LIST_FORMAT_BOOL, name, item);
}

void vuk_property_list_insert_string(vuk_property *p, size_t idx, const char *name, const char *val)
{
	// Avoids a needless copy. From here on list_insert owns the string, even when idx is too
	// large.
	if (!list_of_format(p, VUK_LIST_FORMAT_STRING))
		return;
	property_list_item item = {};
	item.string_value = bstrdup(val);
	list_insert(p, idx, VUK_LIST_FORMAT_STRING, name, item);
}

void vuk_property_list_insert_int(vuk_property *p, size_t idx, const char *name, long long val)
{
	property_list_item item = {};
	item.int_value = val;
	list_insert(p, idx, VUK_LIST_FORMAT_INT, name, item);
}

void vuk_property_list_insert_float(vuk_property *p, size_t idx, const char *name, double val)
{
	property_list_item item = {};
	item.float_value = val;
	list_insert(p, idx, VUK_LIST_FORMAT_FLOAT, name, item);
}

void vuk_property_list_insert_bool(vuk_property *p, size_t idx, const char *name, bool val)
{
	property_list_item item = {};
	item.bool_value = val;
	list_insert(p, idx, VUK_LIST_FORMAT_BOOL, name, item);
}

void vuk_property_list_item_remove(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item(p, idx);
	if (!item)
		return;
	// The strings are freed while the item is still in place. After the erase, item would point at
	// whatever moved into the slot, or past the end.
	free_list_item(p->list_data, *item);
	da_erase(p->list_data.items, idx);
}

// The list keeps its type, format and array storage, so it can be refilled at once, for example
// from a modified callback.
void vuk_property_list_clear(vuk_property *p)
{
	if (!is_kind(p, VUK_PROPERTY_LIST))
		return;
	for (size_t i = 0; i < p->list_data.items.num; i++)
		free_list_item(p->list_data, p->list_data.items.array[i]);
	p->list_data.items.num = 0;
}

const char *vuk_property_list_item_name(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item(p, idx);
	return item ? item->name : nullptr;
}

// A list of another format gives null, so a value stored as a number is not read as a pointer.
const char *vuk_property_list_item_string(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item_of_format(p, idx, VUK_LIST_FORMAT_STRING);
	return item ? item->string_value : nullptr;
}

long long vuk_property_list_item_int(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item_of_format(p, idx, VUK_LIST_FORMAT_INT);
	return item ? item->int_value : 0;
}

double vuk_property_list_item_float(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item_of_format(p, idx, VUK_LIST_FORMAT_FLOAT);
	return item ? item->float_value : 0.0;
}

// False can mean a stored false, an idx out of range or a list of another format.
bool vuk_property_list_item_bool(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item_of_format(p, idx, VUK_LIST_FORMAT_BOOL);
	return item && item->bool_value;
}

bool vuk_property_list_item_disabled(vuk_property *p, size_t idx)
{
	property_list_item *item = list_item(p, idx);
	return item && item->disabled;
}

// Works for every format, as the flag sits beside the value. New items start out enabled because
// the adders zero the item first.
void vuk_property_list_item_disable(vuk_property *p, size_t idx, bool disabled)
{
	property_list_item *item = list_item(p, idx);
	if (item)
		item->disabled = disabled;
}

// ---- buttons ----

enum vuk_button_type vuk_property_button_type(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_BUTTON) ? p->button_data.type : VUK_BUTTON_DEFAULT;
}

const char *vuk_property_button_url(vuk_property *p)
{
	return is_kind(p, VUK_PROPERTY_BUTTON) ? p->button_data.url : "";
}

void vuk_property_button_set_type(vuk_property *p, enum vuk_button_type type)
{
	if (is_kind(p, VUK_PROPERTY_BUTTON))
		p->button_data.type = type;
}

void vuk_property_button_set_url(vuk_property *p, const char *url)
{
	if (is_kind(p, VUK_PROPERTY_BUTTON))
		replace_copy(&p->button_data.url, url);
}

bool vuk_property_button_clicked(vuk_property *p, void *obj)
{
	if (!is_kind(p, VUK_PROPERTY_BUTTON) || !p->button_data.callback)
		return false;
	// The object's instance data reaches the callback once core objects exist.
	(void)obj;
	// The button may sit deep inside groups, so the callback gets the outermost list and can reach
	// the whole tree from it. Its return value is passed on unchanged.
	return p->button_data.callback(properties_top(p->parent), p, p->priv);
}

// ---- frame rates ----

size_t vuk_property_frame_rate_option_add(vuk_property *p, const char *name, const char *description)
{
	frame_rate_data *data = frame_rate(p);
	if (!data)
		return SIZE_MAX;
	frame_rate_option option = {bstrdup(name), bstrdup(description)};
	return da_push_back(data->options, &option);
}

size_t vuk_property_frame_rate_fps_range_add(vuk_property *p, struct frame_rate_fraction min,
					     struct frame_rate_fraction max)
{
	frame_rate_data *data = frame_rate(p);
	if (!data)
		return SIZE_MAX;
	frame_rate_range range = {min, max};
	return da_push_back(data->ranges, &range);
}

void vuk_property_frame_rate_option_insert(vuk_property *p, size_t idx, const char *name, const char *description)
{
	frame_rate_data *data = frame_rate(p);
	// Checked before the strings are copied, so a refused insert allocates nothing. An idx equal
	// to the count appends.
	if (!data || idx > data->options.num)
		return;
	frame_rate_option option = {bstrdup(name), bstrdup(description)};
	da_insert(data->options, idx, &option);
}

void vuk_property_frame_rate_fps_range_insert(vuk_property *p, size_t idx, struct frame_rate_fraction min,
					      struct frame_rate_fraction max)
{
	frame_rate_data *data = frame_rate(p);
	if (!data || idx > data->ranges.num)
		return;
	frame_rate_range range = {min, max};
	da_insert(data->ranges, idx, &range);
}

// Options go through free_options because they own strings; for ranges, resetting the count is
// enough. Both arrays keep their storage.
void vuk_property_frame_rate_clear(vuk_property *p)
{
	frame_rate_data *data = frame_rate(p);
	if (!data)
		return;
	free_options(*data);
	data->ranges.num = 0;
}

void vuk_property_frame_rate_options_clear(vuk_property *p)
{
	frame_rate_data *data = frame_rate(p);
	if (data)
		free_options(*data);
}

void vuk_property_frame_rate_fps_ranges_clear(vuk_property *p)
{
	frame_rate_data *data = frame_rate(p);
	if (data)
		data->ranges.num = 0;
}

size_t vuk_property_frame_rate_options_count(vuk_property *p)
{
	frame_rate_data *data = frame_rate(p);
	return data ? data->options.num : 0;
}

// The string belongs to the option and dies with it when the options are cleared.
const char *vuk_property_frame_rate_option_name(vuk_property *p, size_t idx)
{
	const frame_rate_option *option = option_at(p, idx);
	return option ? option->name : nullptr;
}

const char *vuk_property_frame_rate_option_description(vuk_property *p, size_t idx)
{
	const frame_rate_option *option = option_at(p, idx);
	return option ? option->description : nullptr;
}

size_t vuk_property_frame_rate_fps_ranges_count(vuk_property *p)
{
	frame_rate_data *data = frame_rate(p);
	return data ? data->ranges.num : 0;
}

// A missing range gives zero in both members, so a caller must test the result before dividing by
// either one.
struct frame_rate_fraction vuk_property_frame_rate_fps_range_min(vuk_property *p, size_t idx)
{
	const frame_rate_range *range = range_at(p, idx);
	return range ? range->min_fps : frame_rate_fraction{0, 0};
}

struct frame_rate_fraction vuk_property_frame_rate_fps_range_max(vuk_property *p, size_t idx)
{
	const frame_rate_range *range = range_at(p, idx);
	return range ? range->max_fps : frame_rate_fraction{0, 0};
}
}
