// Keeping an ini file aside when its parse lost lines, and the box that says so.
#include "app/config-kept-aside.hpp"

#include "app/file-kept-aside.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"

namespace fs = std::filesystem;

fs::path KeepUnparsedConfigAside(config_t *config, const fs::path &file)
{
	if (!config_has_unparsed_lines(config))
		return {};
	std::error_code error;
	const fs::path kept = CopyFileAside(file, ".invalid", error);
	if (error) {
		blog(LOG_ERROR, "'%s' holds lines that could not be read, and keeping a copy of it failed: %s",
		     file.c_str(), error.message().c_str());
		return {};
	}
	blog(LOG_WARNING, "'%s' holds lines that could not be read; the file as read is kept as '%s'", file.c_str(),
	     kept.c_str());
	return kept;
}

void ShowConfigKeptAside(QWidget *parent, const fs::path &file, const fs::path &kept)
{
	VUKMessageBox::warning(
		parent, LocaleString("ConfigFileUnparsed.Title"),
		LocaleString("ConfigFileUnparsed.Text")
			.arg(QString::fromStdString(file.string()), QString::fromStdString(kept.string())));
}
