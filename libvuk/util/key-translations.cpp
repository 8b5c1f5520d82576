// Stands in for the hotkey part's translated key texts until that part exists.
#include "key-translations-internal.hpp"

namespace vuk::keys {

const char *translated_key_name(int)
{
	return nullptr;
}

} // namespace vuk::keys
