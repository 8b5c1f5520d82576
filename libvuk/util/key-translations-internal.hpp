// The user-visible key texts that the hotkey part keeps per key code.
#pragma once

namespace libvuk::keys {

// Null where no translation was set, or without a running core.
const char *translated_key_name(int key);

} // namespace libvuk::keys
