// The key texts the main window gives the core, so key combinations read in the user's language.
#pragma once

#include "libvuk/vuk-hotkey.h"

// Entries for the modifier keys stay null: the core keeps its own names for them.
hotkeys_translations MakeHotkeysTranslations();
