// The worker that fetches the what's-new list for the main window. The signed download comes with
// the update check's own work; until then a run has no server to ask and hands back nothing.
#pragma once

#include <QString>
#include <QThread>

class WhatsNewInfoThread : public QThread {
	Q_OBJECT

      signals:
	void Result(const QString &text);

      protected:
	void run() override {}
};
