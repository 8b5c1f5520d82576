// Mouse and keyboard input from the Interact window, handed to a browser source's page as Qt's
// input events on the GUI thread.
#pragma once

#include "libvuk/vuk.h"

// Declares the source interactive and sets its input callbacks.
void add_browser_source_input(vuk_source_info &info);
