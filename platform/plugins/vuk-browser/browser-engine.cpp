// The browser panel library's entry object. The engine starts at the first begin-initialisation,
// not at load, so a start of the program that shows no page does not pay for it.
#include "browser-engine.hpp"

#include "browser-cookie-store.hpp"
#include "browser-widget.hpp"
#include "engine-environment.hpp"

#include "libvuk/util/base.h"

#include <QDir>
#include <QWebEngineProfile>

BrowserEngine::BrowserEngine(QString root) : storageRoot(std::move(root)) {}

bool BrowserEngine::init_browser()
{
	if (!defaultProfile) {
		PrepareEngineEnvironment();
		// The engine's context starts with its first profile; it must be made on the UI thread, so
		// the initialisation has ended when this returns.
		defaultProfile = QWebEngineProfile::defaultProfile();
	}
	return true;
}

void BrowserEngine::wait_for_browser_init()
{
	// Initialisation runs to its end inside init_browser; a waiter has nothing left to wait for.
}

QCefWidget *BrowserEngine::create_widget(QWidget *parent, const std::string &url, QCefCookieManager *cookies)
{
	init_browser();
	QWebEngineProfile *profile = cookies ? static_cast<BrowserCookieStore *>(cookies)->Profile() : defaultProfile;
	return new BrowserWidget(parent, QString::fromStdString(url), profile);
}

QCefCookieManager *BrowserEngine::create_cookie_manager(const std::string &storage_path, bool persist_session_cookies)
{
	const QString relative = QDir::cleanPath(QString::fromStdString(storage_path));
	// The store stays inside the module's storage: no absolute path and no way up out of it.
	if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == ".." || relative.startsWith("../")) {
		blog(LOG_WARNING, "[vuk-browser] Refused cookie store path '%s'", storage_path.c_str());
		return nullptr;
	}
	init_browser();
	return new BrowserCookieStore(storageRoot + "/" + relative, persist_session_cookies);
}
