// A cookie store of the browser panels: an engine profile of its own under the module's storage.
#pragma once

#include "browser-panel.hpp"

#include <QWebEngineProfile>

#include <memory>

class BrowserCookieStore : public QCefCookieManager {
      public:
	BrowserCookieStore(const QString &storagePath, bool persistSessionCookies);

	bool FlushCookies() override;
	QWebEngineProfile *Profile() const { return profile.get(); }

      private:
	std::unique_ptr<QWebEngineProfile> profile;
};
