// A cookie store of the browser panels: the profile keeps its cookies in its own folder.
#include "browser-cookie-store.hpp"

#include <QDir>
#include <QFileInfo>

BrowserCookieStore::BrowserCookieStore(const QString &storagePath, bool persistSessionCookies)
    : profile(std::make_unique<QWebEngineProfile>(QFileInfo(storagePath).fileName()))
{
	QDir().mkpath(storagePath);
	profile->setPersistentStoragePath(storagePath);
	profile->setCachePath(storagePath + "/cache");
	profile->setPersistentCookiesPolicy(persistSessionCookies ? QWebEngineProfile::ForcePersistentCookies
								  : QWebEngineProfile::AllowPersistentCookies);
}

bool BrowserCookieStore::FlushCookies()
{
	// The engine writes cookies to its store on its own; nothing is held back on this side.
	return true;
}
