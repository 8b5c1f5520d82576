// Capture exclusion of the program's windows: this platform's screen capture cannot be told to
// leave windows out (IsDisplayAffinitySupported), so there is nothing to apply.
#include "main-window/window-display-affinity.hpp"

void SetWindowDisplayAffinity(QWindow *) {}
