// The browser panel library of the "vuk-browser" module: bound after the modules are loaded, null
// while the module is absent, which turns the browser docks and the what's-new page off.
#pragma once

#include "libvuk/util/config-file.h"
#include "platform/plugins/vuk-browser/browser-panel.hpp"

#include <string>

extern QCef *browserPanel;
// The active profile's cookie store of the browser panels; null until made.
extern QCefCookieManager *panelCookieStore;

// Looks the module's factory up and makes the library's entry object; nothing without the module.
void BindBrowserPanel();
// The library's interface version, fetched at the first call; 0 without the module or its export.
int BrowserPanelVersion();
// Deletes the library's entry object after flushing and deleting the cookie store.
void ReleaseBrowserPanel();

std::string NewPanelCookieId();
// Gives the profile a "Panels"/"CookieId" when it has none (not saved here).
void EnsurePanelCookieId(config_t *profile);
void InitPanelCookieStore(config_t *profile);
void DestroyPanelCookieStore();
// Waits for the library with the UI taking no input, then makes the main window's profile's cookie store.
void InitBrowserPanelSafeBlock();
