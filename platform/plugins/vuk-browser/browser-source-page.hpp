// The page of one browser source: an engine view drawn off screen on Qt's GUI thread, grabbed into
// BGRA frames at the source's frame rate whenever it has repainted.
#pragma once

#include "browser-source-bridge.hpp"
#include "browser-source-settings.hpp"

#include <QObject>
#include <QTimer>

#include <memory>

class BrowserFileAccess;
class QWebEngineLoadingInfo;
class QWebEngineView;
class QWidget;

class BrowserSourcePage : public QObject {
      public:
	explicit BrowserSourcePage(std::shared_ptr<browser_source_bridge> bridge);
	~BrowserSourcePage() override;

	void Apply(const browser_source_settings &settings);
	void ReloadBypassingCache();
	// The widget the engine takes the page's input through; it changes as pages change.
	QWidget *InputReceiver() const;

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	void LoadAddress();
	void Grab();
	void ApplyCss(const QString &css);
	void OnLoadingChanged(const QWebEngineLoadingInfo &loading);

	std::shared_ptr<browser_source_bridge> bridge;
	// Outlives the view's page, which holds it.
	std::unique_ptr<BrowserFileAccess> fileAccess;
	std::unique_ptr<QWebEngineView> view;
	QTimer grabTimer;
	// A changed address loads once the changes pause: the URL field changes it at every key.
	QTimer addressPause;
	QUrl address;
	bool applied = false;
	QString css;
	// Set by the view's paints outside a grab; a page that shows no change is not grabbed again.
	bool repainted = false;
	bool grabbing = false;
	// A failed page shows the engine's error page, which the source must not show.
	bool loadFailed = false;
};
