// The start place of the production choosers and the folder of the last choice.
#include "common/chooser-start-path.hpp"

#include <QDir>
#include <QFileInfo>

namespace {

QString &last_chosen_folder()
{
	static QString folder;
	return folder;
}

QString fallback_folder()
{
	const QString &last = last_chosen_folder();
	return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

} // namespace

QString ChooserStartPath(const QString &requested)
{
	if (requested.isEmpty())
		return fallback_folder();
	const QFileInfo info(requested);
	if (info.isAbsolute() && (info.isDir() || QFileInfo(info.absolutePath()).isDir()))
		return requested;
	// A proposed name (a save chooser's) is kept in the folder the chooser opens in instead.
	const QString name = info.isDir() ? QString() : info.fileName();
	return name.isEmpty() ? fallback_folder() : QDir(fallback_folder()).filePath(name);
}

void RememberChosenPath(const QString &chosen, bool isFolder)
{
	if (chosen.isEmpty())
		return;
	const QFileInfo info(chosen);
	last_chosen_folder() = isFolder ? info.absoluteFilePath() : info.absolutePath();
}
