// Lets a test make its own main window the application's, as the program's start-up would.
#pragma once

#include "app/vuk-app.hpp"

class VUKAppTestAccess {
      public:
	static void SetMainWindow(VUKApp &app, VUKBasic *window) { app.mainWindow = window; }
	static int SleepInhibitRefs(const VUKApp &app) { return app.sleepInhibitRefs; }
};
