// The checked folder and generated name of a new output file.
#include "app/output-file-path.hpp"

#include "app/output-file-names.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

#include <QWidget>

#include <algorithm>

// Joins an existing folder and a generated file name into the path of a new output. Backslashes
// become slashes before the folder is checked, and a bad folder ends the work before a name is
// generated.
std::string GetOutputFilename(QWidget *main, const std::string &folder, const char *extension, bool noSpace,
			      bool overwrite, const char *format)
{
	std::string path = folder;
	std::replace(path.begin(), path.end(), '\\', '/');
	if (path.empty() || !os_file_exists(path.c_str())) {
		blog(LOG_WARNING, "Output folder '%s' does not exist", path.c_str());
		// The log gets the warning in either case; the box needs a visible window to belong to.
		if (main && main->isVisible())
			ShowStandardBox(main, QMessageBox::Warning, LocaleString("Output.BadPath.Title"),
					LocaleString("Output.BadPath.Text"), {QMessageBox::Ok});
		return std::string();
	}
	if (path.back() != '/')
		path += '/';

	char *name = os_generate_formatted_filename(extension, !noSpace, format);
	path += name;
	// The generated name is the caller's to free, and path holds its own copy by now.
	bfree(name);
	if (!overwrite)
		MakeFreeOutputFileName(path, noSpace);
	return path;
}
