// The settings reader against jansson, which the settings files were always read with: the same
// texts are accepted (jansson refusing repeated keys, as the reader does), and what is read holds
// the same members with the same values.
#include "quiet-logs.hpp"
#include "vuk-data.h"

#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void differ(const char *what)
{
	std::fprintf(stderr, "the settings reader and jansson differ: %s\n", what);
	std::abort();
}

bool same_object(vuk_data *data, json_t *object);

// Jansson's type leads: each case first checks that the item has the matching type, so no getter
// runs on an item of another kind.
bool same_value(vuk_data_item *item, json_t *value)
{
	switch (json_typeof(value)) {
	case JSON_OBJECT: {
		if (vuk_data_item_gettype(item) != VUK_DATA_OBJECT)
			return false;
		vuk_data *obj = vuk_data_item_get_obj(item);
		const bool same = obj && same_object(obj, value);
		vuk_data_release(obj);
		return same;
	}
	// A JSON null is held as an item of object type with no object behind it, so the types match
	// and the getter has to return null.
	case JSON_NULL: {
		if (vuk_data_item_gettype(item) != VUK_DATA_OBJECT)
			return false;
		vuk_data *obj = vuk_data_item_get_obj(item);
		vuk_data_release(obj);
		return obj == nullptr;
	}
	case JSON_ARRAY: {
		if (vuk_data_item_gettype(item) != VUK_DATA_ARRAY)
			return false;
		vuk_data_array *array = vuk_data_item_get_array(item);
		// Only the elements that are objects are kept, in their order.
		size_t kept = 0;
		bool same = array != nullptr;
		size_t index;
		json_t *element;
		json_array_foreach(value, index, element)
		{
			// After a mismatch the loop runs on without touching the array, so the single release
			// below serves both outcomes.
			if (!same || !json_is_object(element))
				continue;
			// The reader's index moves only on objects: for [1, {"a":2}, "x", {}] jansson's
			// elements 1 and 3 are compared with the reader's 0 and 1, and the count must then be
			// 2.
			vuk_data *obj = vuk_data_array_item(array, kept++);
			same = obj && same_object(obj, element);
			vuk_data_release(obj);
		}
		same = same && vuk_data_array_count(array) == kept;
		vuk_data_array_release(array);
		return same;
	}
	case JSON_STRING:
		return vuk_data_item_gettype(item) == VUK_DATA_STRING &&
		       std::strcmp(vuk_data_item_get_string(item), json_string_value(value)) == 0;
	// Integers and reals are kept apart, so 1 read as a double or 1.0 read as an integer counts as
	// a difference even though the values are equal.
	case JSON_INTEGER:
		return vuk_data_item_gettype(item) == VUK_DATA_NUMBER &&
		       vuk_data_item_numtype(item) == VUK_DATA_NUM_INT &&
		       vuk_data_item_get_int(item) == json_integer_value(value);
	case JSON_REAL:
		return vuk_data_item_gettype(item) == VUK_DATA_NUMBER &&
		       vuk_data_item_numtype(item) == VUK_DATA_NUM_DOUBLE &&
		       vuk_data_item_get_double(item) == json_real_value(value);
	case JSON_TRUE:
	case JSON_FALSE:
		return vuk_data_item_gettype(item) == VUK_DATA_BOOLEAN &&
		       vuk_data_item_get_bool(item) == json_is_true(value);
	}
	return false;
}

bool same_object(vuk_data *data, json_t *object)
{
	// The lookups below start from jansson's keys and would miss a member that only the reader
	// has; comparing the counts first closes that gap.
	size_t members = 0;
	for (vuk_data_item *item = vuk_data_first(data); item; vuk_data_item_next(&item))
		members++;
	if (members != json_object_size(object))
		return false;
	const char *key;
	json_t *value;
	json_object_foreach(object, key, value)
	{
		vuk_data_item *item = vuk_data_item_byname(data, key);
		const bool same = item && same_value(item, value);
		vuk_data_item_release(&item);
		if (!same)
			return false;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	// The copy adds the terminating zero that both parsers need. Both stop at the first zero byte,
	// so bytes after it never reach either of them.
	const std::string text(reinterpret_cast<const char *>(data), size);
	vuk_data *read = vuk_data_create_from_json(text.c_str());
	json_error_t error;
	json_t *root = json_loads(text.c_str(), JSON_REJECT_DUPLICATES, &error);
	// Past this check both results are null or neither is, which is why testing root alone is
	// enough before read is used.
	if ((read != nullptr) != (root != nullptr))
		differ(read ? "accepted a text that jansson refuses" : "refused a text that jansson accepts");
	// A root array is accepted and contributes nothing.
	static json_t *const no_members = json_object();
	// For a root such as [1, 2] the reader's data is compared with the shared empty object, so it
	// must have no members at all.
	if (root && !same_object(read, json_is_object(root) ? root : no_members))
		differ("the values read");
	json_decref(root);
	vuk_data_release(read);
	return 0;
}
