// Keeping an ini file aside when its parse lost lines, and the box that says so.
#include "app/config-kept-aside.hpp"

#include "app/file-kept-aside.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"

#include <QStringList>

namespace fs = std::filesystem;

// Asks the parsed config whether it lost lines, copies the file on disk, and only then collects
// the line numbers for the caller and the log. The copy has to be made before the config is saved
// again, since saving would replace the lines that were not understood. The result can then be
// given to ShowConfigKeptAside.
std::optional<ConfigKeptAside> KeepUnparsedConfigAside(config_t *config, const fs::path &file)
{
	if (!config_has_unparsed_lines(config))
		return std::nullopt;
	std::error_code error;
	const fs::path kept = CopyFileAside(file, ".invalid", error);
	// Without a copy there is no path to show, so the caller gets the same empty result as for a
	// file that lost nothing.
	if (error) {
		blog(LOG_ERROR, "'%s' holds lines that could not be read, and keeping a copy of it failed: %s",
		     file.c_str(), error.message().c_str());
		return std::nullopt;
	}
	ConfigKeptAside aside{file, kept, {}};
	QStringList numbers;
	for (size_t i = 0; i < config_num_unparsed_lines(config); i++) {
		aside.lostLines.push_back(config_get_unparsed_line(config, i));
		numbers << QString::number(aside.lostLines.back());
	}
	blog(LOG_WARNING, "'%s' holds lines that could not be read (%s); the file as read is kept as '%s'",
	     file.c_str(), numbers.join(", ").toUtf8().constData(), kept.c_str());
	return aside;
}

void ShowConfigKeptAside(QWidget *parent, const ConfigKeptAside &kept)
{
	QStringList numbers;
	for (size_t line : kept.lostLines)
		numbers << QString::number(line);
	// The arguments fill the text's placeholders in order: original file, copy, line numbers.
	VUKMessageBox::warning(parent, LocaleString("ConfigFileUnparsed.Title"),
			       LocaleString("ConfigFileUnparsed.Text")
				       .arg(QString::fromStdString(kept.file.string()),
					    QString::fromStdString(kept.kept.string()), numbers.join(", ")));
}
