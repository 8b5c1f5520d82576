// The name the X server's keyboard layout gives a virtual key, when a display can be opened.
#pragma once

#include <string>

namespace libvuk::keys {

// False without a display or when the keyboard has no such key.
bool x11_key_name(int virtual_key, std::string &name);

} // namespace libvuk::keys
