// Turns key and mouse-button events of the program's windows into core hotkey events.
#pragma once

#include "libvuk/util/keys.h"

#include <Qt>

class QKeyEvent;
class VUKEventFilter;

// The caller owns the filter.
VUKEventFilter *CreateShortcutFilter();
// The core key of a key event: modifier keys give none; others go by the native key (the X
// keysym), or by Qt's key when the platform gives none.
vuk_key_t KeyEventToCoreKey(const QKeyEvent &event);
// Mouse key k+1 for the button of Qt flag bit k (k from 2 to 26), none otherwise.
vuk_key_t MouseButtonToCoreKey(Qt::MouseButton button);
uint32_t QtModifiersToCoreModifiers(Qt::KeyboardModifiers modifiers);
