// The settings object's record, shared by its tree and JSON sources.
#pragma once

#include "vuk-data.h"
#include "uthash-internal.hpp"

#include <cstdint>

struct vuk_data {
	int32_t ref;
	// The text of the last JSON call; jansson allocated it, so it goes back with free().
	char *json;
	struct vuk_data_item *items;
};
