// Keeping the screen saver and sleep away through the session bus's screensaver service.
#pragma once

namespace libvuk::os {

struct screensaver_inhibition;

// Asks the session bus's screensaver to stay away until the answer is released; null when no
// session bus or no screensaver answers. The bus library is loaded at run time.
screensaver_inhibition *inhibit_screensaver(const char *reason);

// Undoes the inhibition and closes its bus connection; ignores null.
void release_screensaver(screensaver_inhibition *inhibition);

} // namespace libvuk::os
