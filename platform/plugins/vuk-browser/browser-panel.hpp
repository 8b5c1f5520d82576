// The browser panel library's interface: the entry object that the "vuk-browser" module's factory
// makes, the browser widget it creates and its cookie stores. The program and the module share it.
#pragma once

#include <QWidget>

#include <string>

// A cookie store of the library's own storage; deleting it releases the store.
class QCefCookieManager {
      public:
	virtual ~QCefCookieManager() = default;
	// Writes the store's pending changes to its storage; true when nothing was left unwritten.
	virtual bool FlushCookies() = 0;
};

// A widget that shows one web page. The module's class declares the signals
// titleChanged(const QString &) and urlChanged(const QString &), which callers connect by name.
class QCefWidget : public QWidget {
      protected:
	explicit QCefWidget(QWidget *parent) : QWidget(parent) {}

      public:
	virtual void setURL(const std::string &url) = 0;
	// A script that runs in every page before the page's own scripts.
	virtual void setStartupScript(const std::string &script) = 0;
	// Interface version 1 and later: pages may open pop-up windows.
	virtual void allowAllPopups(bool allow) = 0;
	// Interface version 2 and later: releases the page; showing the widget again loads it anew.
	virtual void closeBrowser() = 0;
};

// The library's entry object.
class QCef {
      public:
	virtual ~QCef() = default;
	// Starts the library's initialisation unless it has begun; true when it has ended already.
	virtual bool init_browser() = 0;
	// Blocks until the initialisation has ended; callable from any thread.
	virtual void wait_for_browser_init() = 0;
	// A browser widget for the address (UTF-8), in the cookie store or the library's own one; null
	// when none can be made.
	virtual QCefWidget *create_widget(QWidget *parent, const std::string &url,
					  QCefCookieManager *cookies = nullptr) = 0;
	// A cookie store at a path relative to the library's storage; null when it cannot be made.
	virtual QCefCookieManager *create_cookie_manager(const std::string &storage_path,
							 bool persist_session_cookies = false) = 0;
};

// The module's exports, looked up by name.
#define VUK_BROWSER_FACTORY_EXPORT "vuk_browser_create_qcef"
#define VUK_BROWSER_VERSION_EXPORT "vuk_browser_qcef_version_export"
using vuk_browser_factory = QCef *(*)();
using vuk_browser_version = int (*)();
