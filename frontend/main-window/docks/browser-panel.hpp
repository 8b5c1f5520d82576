// The browser panel library of the "vuk-browser" module: bound after the modules are loaded, null
// while the module is absent, which turns the browser docks and the what's-new page off.
#pragma once

class QCef;

extern QCef *browserPanel;
