// A custom browser dock: a dock showing one web page in a browser widget of the browser panel
// library, identified by its "uuid" property.
#pragma once

#include "dialogs/vuk-dock.hpp"
#include "common/browser-panel.hpp"

#include <QPointer>
#include <QString>

class BrowserDock : public VUKDock {
	Q_OBJECT

      public:
	explicit BrowserDock(const QString &title);

	// Takes the widget as the dock's content; a previous one is deleted.
	void SetWidget(QCefWidget *browser);
	QCefWidget *Browser() const { return browser; }

	QString title;

      protected:
	void showEvent(QShowEvent *event) override;
	void closeEvent(QCloseEvent *event) override;

      private:
	QPointer<QCefWidget> browser;
};

// The dock's identity: the text with every "{", "}" and "-" removed; a new random one when empty.
QString BrowserDockIdentity(const QString &given);
