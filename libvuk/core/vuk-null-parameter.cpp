// The null-parameter check every exported call makes before it touches its arguments.
#include "vuk-null-parameter-internal.hpp"

#include "util/base.h"

bool vuk_ptr_valid(const void *pointer, const char *function, const char *name)
{
	if (pointer)
		return true;
	blog(LOG_DEBUG, "%s: Null '%s' parameter", function, name);
	return false;
}
