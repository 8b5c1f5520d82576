// The worker that fetches the what's-new list for the main window through the signed download.
#pragma once

#include <QString>
#include <QThread>

class WhatsNewInfoThread : public QThread {
	Q_OBJECT

      signals:
	// The verified list, once per run; nothing when the server has none or the fetch failed.
	void Result(const QString &text);

      protected:
	void run() override;
};
