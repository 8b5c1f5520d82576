// The process-wide browser panel library: its binding, interface version and the profile's cookie
// store.
#include "common/browser-panel.hpp"

#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "common/main-window-host.hpp"
#include "common/profile-host.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-modules.h"

#include <cinttypes>
#include <cstdio>
#include <random>

// Holds the process's one browser panel object and the cookie store made from it. BindBrowserPanel
// fills browserPanel from the module's exported factory, and the cookie functions do nothing
// useful until then. InitBrowserPanelSafeBlock waits for the browser before it makes the store,
// and ReleaseBrowserPanel takes both down in reverse order.
QCef *browserPanel = nullptr;
QCefCookieManager *panelCookieStore = nullptr;

namespace {

int panelInterfaceVersion = -1;

void *browser_module_export(const char *name)
{
	vuk_module *module = vuk_get_module("vuk-browser");
	void *library = module ? vuk_get_module_lib(module) : nullptr;
	return library ? os_dlsym(library, name) : nullptr;
}

} // namespace

void BindBrowserPanel()
{
	auto factory = reinterpret_cast<vuk_browser_factory>(browser_module_export(VUK_BROWSER_FACTORY_EXPORT));
	if (!factory)
		return;
	browserPanel = factory();
	if (browserPanel)
		BrowserPanelVersion();
}

int BrowserPanelVersion()
{
	// -1 means not asked yet. A 0 for a missing export is kept as well, so a call made before the
	// module is loaded settles the answer.
	if (panelInterfaceVersion < 0) {
		auto version = reinterpret_cast<vuk_browser_version>(browser_module_export(VUK_BROWSER_VERSION_EXPORT));
		panelInterfaceVersion = version ? version() : 0;
	}
	return panelInterfaceVersion;
}

void ReleaseBrowserPanel()
{
	// The store came from browserPanel, so it goes first.
	DestroyPanelCookieStore();
	delete browserPanel;
	browserPanel = nullptr;
}

std::string NewPanelCookieId()
{
	std::random_device device;
	std::mt19937_64 generator(device());
	// Sixteen hex digits and the terminator; 255 becomes 00000000000000FF.
	char text[17];
	snprintf(text, sizeof(text), "%016" PRIX64, uint64_t(generator()));
	return text;
}

void EnsurePanelCookieId(config_t *profile)
{
	// Only a value set in the profile counts, so an existing id, and the cookie folder named after
	// it, stays the same.
	if (!config_has_user_value(profile, "Panels", "CookieId"))
		config_set_string(profile, "Panels", "CookieId", NewPanelCookieId().c_str());
}

void InitPanelCookieStore(config_t *profile)
{
	// An existing store is kept whatever profile is passed; changing profiles needs
	// DestroyPanelCookieStore first.
	if (!browserPanel || panelCookieStore || !profile)
		return;
	EnsurePanelCookieId(profile);
	const char *id = config_get_string(profile, "Panels", "CookieId");
	const std::string path = std::string("vuk_profile_cookies/") + (id ? id : "");
	panelCookieStore = browserPanel->create_cookie_manager(path, false);
}

void DestroyPanelCookieStore()
{
	if (!panelCookieStore)
		return;
	panelCookieStore->FlushCookies();
	delete panelCookieStore;
	panelCookieStore = nullptr;
}

void InitBrowserPanelSafeBlock()
{
	if (!browserPanel)
		return;
	// A false result leads to the wait on a worker thread; the call returns only when that has
	// ended, so the store below is made afterwards.
	if (!browserPanel->init_browser())
		ExecuteFuncSafeBlockMsgBox([] { browserPanel->wait_for_browser_init(); },
					   LocaleString("BrowserPanelInit.Title"),
					   LocaleString("BrowserPanelInit.Text"));
	if (ProfileHost *main = ProgramHost<ProfileHost>())
		InitPanelCookieStore(main->Config());
}
