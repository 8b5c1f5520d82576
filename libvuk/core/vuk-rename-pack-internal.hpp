// The pack every rename signal carries: the object under its kind's key, then its new and its
// previous name.
#pragma once

#include "vuk-core-internal.hpp"

struct vuk_rename_pack {
	// Names of any length arrive whole: the pack moves to the heap when they do not fit.
	vuk_rename_pack(const char *key, void *object, const char *new_name, const char *prev_name)
	    : pack(calldata_entry_size(key, sizeof(void *)) + calldata_string_entry_size("new_name", new_name) +
		   calldata_string_entry_size("prev_name", prev_name))
	{
		calldata_set_ptr(&pack.data, key, object);
		calldata_set_string(&pack.data, "new_name", new_name);
		calldata_set_string(&pack.data, "prev_name", prev_name);
	}

	vuk_signal_pack pack;
};
