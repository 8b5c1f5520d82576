// The saved "VUK_KEY_*" name of every key code.
#include "keys.h"

#include "base.h"

namespace {

#define VUK_KEY_NAME_ENTRY(name) #name,
constexpr const char *key_names[] = {VUK_KEY_LIST(VUK_KEY_NAME_ENTRY)};
#undef VUK_KEY_NAME_ENTRY

static_assert(sizeof(key_names) / sizeof(key_names[0]) == VUK_KEY_LAST_VALUE);

} // namespace

extern "C" {

const char *vuk_key_to_name(int key)
{
	if (key < 0 || key >= VUK_KEY_LAST_VALUE) {
		blog(LOG_ERROR, "vuk-hotkey: queried unknown key with code %d", key);
		return "";
	}
	return key_names[key];
}

} // extern "C"
