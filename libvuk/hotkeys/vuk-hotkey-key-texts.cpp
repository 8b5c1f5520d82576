// Hands the key texts the hotkey part holds to the OS layer's display names. Kept apart because
// the core record's name and the OS layer's namespace are the same word.
#include "util/key-translations-internal.hpp"

const char *hotkey_key_text(int key);

namespace libvuk::keys {

const char *translated_key_name(int key)
{
	return hotkey_key_text(key);
}

} // namespace libvuk::keys
