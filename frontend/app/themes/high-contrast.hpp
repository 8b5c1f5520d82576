// Whether the desktop asks for high contrast.
#pragma once

// This desktop has no system-wide switch: VUK_HIGH_CONTRAST=1 turns it on (accessibility, tests).
bool HighContrastEnabled();
