// The browser panel library of the "vuk-browser" module: bound after the modules are loaded, null
// while the module is absent, which turns the browser docks and the what's-new page off.
#pragma once

// The library's entry object.
class QCef {
      public:
	virtual ~QCef() = default;
	// Starts the library's initialisation unless it has begun; true when it has ended already.
	virtual bool init_browser() = 0;
	// Blocks until the initialisation has ended; callable from any thread.
	virtual void wait_for_browser_init() = 0;
};

extern QCef *browserPanel;
