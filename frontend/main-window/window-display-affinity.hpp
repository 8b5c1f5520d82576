// Applies the capture-exclusion setting to a window, where the platform can exclude windows.
#pragma once

class QWindow;

void SetWindowDisplayAffinity(QWindow *window);
