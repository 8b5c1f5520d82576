// Whether saved window geometry can be restored where it is.
#pragma once

class QRect;

// True when the rectangle meets the available area of at least one screen.
bool WindowPositionValid(const QRect &rect);
