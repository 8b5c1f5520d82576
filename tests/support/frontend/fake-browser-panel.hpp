// A browser panel library of the tests: it counts its initialisations and waits and makes widgets
// that only remember their address and calls, so main-window code runs without the engine.
#pragma once

#include "common/browser-panel.hpp"

#include <QString>

#include <atomic>
#include <vector>

// Calls from the code under test end up in plain fields and counters that a test reads back
// afterwards. The panel hands out the widgets and cookie stores. A store holds a reference to the
// panel's flushedStores and adds its own path there on each flush, so the panel must outlive its
// stores.
class FakeBrowserWidget : public QCefWidget {
	Q_OBJECT

      public:
	FakeBrowserWidget(QWidget *parent, const std::string &url) : QCefWidget(parent), url(url) {}

	void setURL(const std::string &address) override { url = address; }
	void setStartupScript(const std::string &text) override { script = text; }
	void allowAllPopups(bool allow) override { popupsAllowed = allow; }
	void closeBrowser() override { closes++; }

	std::string url;
	std::string script;
	bool popupsAllowed = false;
	int closes = 0;

      signals:
	void titleChanged(const QString &title);
	// setURL does not raise this; a test that needs the signal emits it itself.
	void urlChanged(const QString &url);
};

class FakeCookieStore : public QCefCookieManager {
      public:
	explicit FakeCookieStore(std::vector<std::string> &flushed, std::string path)
	    : flushed(flushed), path(std::move(path))
	{
	}
	bool FlushCookies() override
	{
		flushed.push_back(path);
		return true;
	}

	std::vector<std::string> &flushed;
	std::string path;
};

class FakeBrowserPanel : public QCef {
      public:
	bool init_browser() override
	{
		initialisations++;
		// The try is counted even when the answer is false, so failed starts show up too.
		return initialised;
	}
	void wait_for_browser_init() override { waits++; }
	QCefWidget *create_widget(QWidget *parent, const std::string &url, QCefCookieManager *) override
	{
		return makesWidgets ? new FakeBrowserWidget(parent, url) : nullptr;
	}
	// The panel records the path but keeps no pointer to the store, so releasing it falls to the
	// caller.
	QCefCookieManager *create_cookie_manager(const std::string &path, bool) override
	{
		storePaths.push_back(path);
		return new FakeCookieStore(flushedStores, path);
	}

	bool initialised = true;
	bool makesWidgets = true;
	std::atomic<int> initialisations{0};
	std::atomic<int> waits{0};
	std::vector<std::string> storePaths;
	std::vector<std::string> flushedStores;
};
