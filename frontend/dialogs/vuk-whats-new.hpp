// The what's-new window: the page about the running version in a browser panel. The panel comes
// with the browser panel library; this is the frame the shell opens.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class VUKWhatsNew : public QDialog {
	Q_OBJECT

      public:
	VUKWhatsNew(QWidget *parent, const std::string &url);

	const QString &Url() const { return url; }

      private:
	QString url;
};
