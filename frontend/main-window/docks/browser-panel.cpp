// The process-wide browser panel library, absent until bound.
#include "main-window/docks/browser-panel.hpp"

QCef *browserPanel = nullptr;
