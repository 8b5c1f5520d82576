// What files a browser source's page may read: a local page those under its own folder, a remote
// page none.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <mutex>

class BrowserFileAccess : public QWebEngineUrlRequestInterceptor {
      public:
	// The page about to be shown; its folder when it is a local file.
	void SetPage(const QUrl &address);
	void interceptRequest(QWebEngineUrlRequestInfo &info) override;

	// Whether a page in the folder (empty: a remote page) may read the file at that address.
	static bool MayRead(const QString &folder, const QUrl &file);

      private:
	std::mutex mutex;
	QString folder;
};
