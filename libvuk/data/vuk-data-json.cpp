// The JSON text form of settings objects: parsing, the four writing styles, files and safe saves.
#include "vuk-data-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <jansson.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Declared ahead because nested objects lead from here back into fill_from_json_object.
void add_json_value(vuk_data *data, const char *key, json_t *value);

void fill_from_json_object(vuk_data *data, json_t *object)
{
	const char *key;
	json_t *value;
	// The key and value are borrowed from the jansson tree, so nothing is released in the loop.
	json_object_foreach(object, key, value) add_json_value(data, key, value);
}

vuk_data *object_from_json(json_t *object)
{
	vuk_data *obj = vuk_data_create();
	fill_from_json_object(obj, object);
	return obj;
}

// The path for texts the direct reader leaves to jansson (a root array, numbers it does not vouch
// for).
void add_json_value(vuk_data *data, const char *key, json_t *value)
{
	switch (json_typeof(value)) {
	case JSON_OBJECT: {
		vuk_data *obj = object_from_json(value);
		vuk_data_set_obj(data, key, obj);
		// The setter took its own reference; dropping this one leaves the nested object owned by
		// its parent alone.
		vuk_data_release(obj);
		break;
	}
	case JSON_ARRAY: {
		vuk_data_array *array = vuk_data_array_create();
		size_t index;
		json_t *element;
		json_array_foreach(value, index, element)
		{
			// Arrays hold only objects, so [1, {"a": 2}] becomes an array of one element, just as
			// in the direct reader.
			if (!json_is_object(element))
				continue;
			vuk_data *obj = object_from_json(element);
			vuk_data_array_push_back(array, obj);
			vuk_data_release(obj);
		}
		vuk_data_set_array(data, key, array);
		vuk_data_array_release(array);
		break;
	}
	case JSON_STRING:
		vuk_data_set_string(data, key, json_string_value(value));
		break;
	case JSON_INTEGER:
		vuk_data_set_int(data, key, json_integer_value(value));
		break;
	case JSON_REAL:
		vuk_data_set_double(data, key, json_real_value(value));
		break;
	case JSON_TRUE:
		vuk_data_set_bool(data, key, true);
		break;
	case JSON_FALSE:
		vuk_data_set_bool(data, key, false);
		break;
	case JSON_NULL:
		// Stored as an object item with a null pointer, which the writer turns back into "null".
		vuk_data_set_obj(data, key, nullptr);
		break;
	}
}

// jansson's error text quotes the text near the error, which may be a secret; keep only its
// message.
std::string error_without_fragment(const char *text)
{
	std::string message = text;
	// "'}' expected near 'abc'" is cut to "'}' expected"; a message without the word stays whole.
	size_t near = message.find(" near ");
	if (near != std::string::npos)
		message.erase(near);
	return message;
}

// The text belongs to the object and lasts until the next call on the same object or its
// destruction. A pointer from an earlier call dangles after this one, even if the style differs.
const char *make_json(vuk_data *data, bool with_defaults, bool pretty)
{
	if (!data)
		return nullptr;
	free(data->json);
	data->json = vuk_data_write_json(data, with_defaults, pretty);
	return data->json;
}

// Null covers both a file that could not be read and text that could not be parsed; the backup
// logic treats the two alike.
vuk_data *read_json_file(const char *path)
{
	char *text = os_quick_read_utf8_file(path);
	if (!text)
		return nullptr;
	vuk_data *data = vuk_data_create_from_json(text);
	bfree(text);
	return data;
}

bool save_safe(vuk_data *data, const char *file, const char *temp_ext, const char *backup_ext, bool pretty)
{
	// Defaults are left out, so a saved file holds user values only.
	const char *json = make_json(data, false, pretty);
	if (!json || !*json)
		return false;
	return os_quick_write_utf8_file_safe(file, json, strlen(json), false, temp_ext, backup_ext);
}

} // namespace

extern "C" {

vuk_data *vuk_data_create_from_json(const char *json_string)
{
	if (vuk_data *fast = vuk_data_read_json_fast(json_string))
		return fast;

	vuk_data *data = vuk_data_create();
	json_error_t error;
	// The direct reader also refuses repeated keys, so they end up here and are reported as an
	// error.
	json_t *root = json_loads(json_string, JSON_REJECT_DUPLICATES, &error);
	if (!root) {
		blog(LOG_ERROR, "vuk-data: [vuk_data_create_from_json] Failed reading json string (%d:%d): %s",
		     error.line, error.column, error_without_fragment(error.text).c_str());
		vuk_data_release(data);
		return nullptr;
	}
	// A root array is accepted and contributes nothing.
	if (json_is_object(root))
		fill_from_json_object(data, root);
	// The values were copied into the settings object, so the tree can go.
	json_decref(root);
	return data;
}

vuk_data *vuk_data_create_from_json_file(const char *json_file)
{
	return read_json_file(json_file);
}

vuk_data *vuk_data_create_from_json_file_safe(const char *json_file, const char *backup_ext)
{
	vuk_data *data = read_json_file(json_file);
	// Without a backup extension the first result stands, even when it is null.
	if (data || !backup_ext || !*backup_ext)
		return data;

	std::string backup = json_file;
	// "bak" and ".bak" lead to the same name: "a.json" gives "a.json.bak".
	if (backup_ext[0] != '.')
		backup += '.';
	backup += backup_ext;
	// With no backup to read, the unreadable file is left where it is.
	if (!os_file_exists(backup.c_str()))
		return nullptr;

	blog(LOG_WARNING, "vuk-data: [vuk_data_create_from_json_file_safe] attempting backup file");
	// The unreadable file must not become the next backup, and the user's only copy of what it held
	// must not be lost: it is kept aside before the backup takes its place.
	if (os_file_exists(json_file)) {
		// The deleter returns the path to the bmem heap on the early return as well.
		const std::unique_ptr<char, decltype(&bfree)> kept(
			os_get_free_kept_aside_path_ptr(json_file, ".invalid"), bfree);
		if (os_rename(json_file, kept.get()) != 0) {
			blog(LOG_ERROR,
			     "vuk-data: [vuk_data_create_from_json_file_safe] failed keeping the unreadable '%s' "
			     "aside; "
			     "the backup is read where it is",
			     json_file);
			// Renaming the backup now would overwrite the file that could not be moved, so both
			// stay in place.
			return read_json_file(backup.c_str());
		}
		blog(LOG_WARNING, "vuk-data: [vuk_data_create_from_json_file_safe] the unreadable file is kept as '%s'",
		     kept.get());
	}
	os_rename(backup.c_str(), json_file);
	return read_json_file(json_file);
}

const char *vuk_data_get_json(vuk_data *data)
{
	return make_json(data, false, false);
}

const char *vuk_data_get_json_with_defaults(vuk_data *data)
{
	return make_json(data, true, false);
}

const char *vuk_data_get_json_pretty(vuk_data *data)
{
	return make_json(data, false, true);
}

const char *vuk_data_get_json_pretty_with_defaults(vuk_data *data)
{
	return make_json(data, true, true);
}

// Does not write the text anew: changes made since the last JSON call do not show, and before the
// first call the result is null.
const char *vuk_data_get_last_json(vuk_data *data)
{
	return data ? data->json : nullptr;
}

// Writes straight to the target, without the temporary and backup names that save_safe passes on.
bool vuk_data_save_json(vuk_data *data, const char *file)
{
	const char *json = make_json(data, false, false);
	if (!json || !*json)
		return false;
	return os_quick_write_utf8_file(file, json, strlen(json), false);
}

bool vuk_data_save_json_safe(vuk_data *data, const char *file, const char *temp_ext, const char *backup_ext)
{
	return save_safe(data, file, temp_ext, backup_ext, false);
}

bool vuk_data_save_json_pretty_safe(vuk_data *data, const char *file, const char *temp_ext, const char *backup_ext)
{
	return save_safe(data, file, temp_ext, backup_ext, true);
}
}
