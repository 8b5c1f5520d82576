// The worker that waits for the browser panel library to be ready before the what's-new page opens.
#pragma once

#include <QString>
#include <QThread>

class WhatsNewBrowserInitThread : public QThread {
	Q_OBJECT

      public:
	explicit WhatsNewBrowserInitThread(const QString &url) : url(url) {}

	QString url;

      signals:
	void Result(const QString &url);

      protected:
	void run() override;
};
