// The browser panel library's entry object over the engine: initialised on first use, on the UI
// thread, and the maker of browser widgets and cookie stores.
#pragma once

#include "browser-panel.hpp"

#include <QString>

class QWebEngineProfile;

class BrowserEngine : public QCef {
      public:
	explicit BrowserEngine(QString storageRoot);

	bool init_browser() override;
	void wait_for_browser_init() override;
	QCefWidget *create_widget(QWidget *parent, const std::string &url, QCefCookieManager *cookies) override;
	QCefCookieManager *create_cookie_manager(const std::string &storage_path,
						 bool persist_session_cookies) override;

      private:
	QString storageRoot;
	QWebEngineProfile *defaultProfile = nullptr;
};
