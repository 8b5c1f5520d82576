// The browser widget of the browser panels: one engine view in a widget, with the page's title and
// address passed on, a start-up script, optional pop-up windows and a release of the page.
#pragma once

#include "browser-panel.hpp"

#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <memory>

class QWebEngineProfile;

class BrowserWidget : public QCefWidget {
	Q_OBJECT

      public:
	BrowserWidget(QWidget *parent, const QString &url, QWebEngineProfile *profile);

	void setURL(const std::string &url) override;
	void setStartupScript(const std::string &script) override;
	void allowAllPopups(bool allow) override;
	void closeBrowser() override;

      signals:
	void titleChanged(const QString &title);
	void urlChanged(const QString &url);

      protected:
	void showEvent(QShowEvent *event) override;

      private:
	void OpenView();
	void InstallStartupScript();

	QPointer<QWebEngineView> view;
	QPointer<QWebEngineProfile> profile;
	QString url;
	QString startupScript;
	std::shared_ptr<bool> popupsAllowed = std::make_shared<bool>(false);
};
