// Qt's key for a key record of the Interact window, whose virtual key is the X keysym on Linux.
#pragma once

#include <QString>

#include <cstdint>

// Keys without a keysym known here (other platforms give 0) fall back to the text they type.
int qt_key_for(uint32_t native_vkey, const QString &text);
