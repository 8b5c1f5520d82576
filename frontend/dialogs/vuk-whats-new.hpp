// The what's-new window: the page about the running version in a browser panel with a Close button
// under it. Without the browser panel library it stays empty and is never shown.
#pragma once

#include <QDialog>

#include <string>

class QCefWidget;

class VUKWhatsNew : public QDialog {
	Q_OBJECT

      public:
	VUKWhatsNew(QWidget *parent, const std::string &url);

	QCefWidget *Browser() const { return cefWidget; }

      public slots:
	void accept() override;
	void reject() override;

      private:
	void DeleteBrowser();

	QCefWidget *cefWidget = nullptr;
};
