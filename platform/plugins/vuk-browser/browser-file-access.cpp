// Blocks a page's requests for files outside its folder: an overlay must not read the profile's
// stream key, or any other file of the user's, and put it on air.
#include "browser-file-access.hpp"

#include <QDir>
#include <QFileInfo>

namespace {

// Links resolved, so that no link inside the folder leads out of it.
QString real_path(const QString &path)
{
	const QFileInfo info(path);
	const QString canonical = info.canonicalFilePath();
	return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

void BrowserFileAccess::SetPage(const QUrl &address)
{
	std::lock_guard lock(mutex);
	folder = address.isLocalFile() ? QFileInfo(real_path(address.toLocalFile())).path() : QString();
}

void BrowserFileAccess::interceptRequest(QWebEngineUrlRequestInfo &info)
{
	std::lock_guard lock(mutex);
	if (!MayRead(folder, info.requestUrl()))
		info.block(true);
}

bool BrowserFileAccess::MayRead(const QString &folder, const QUrl &file)
{
	if (file.scheme() != QLatin1String("file"))
		return true;
	if (folder.isEmpty())
		return false;
	const QString path = real_path(file.toLocalFile());
	return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}
