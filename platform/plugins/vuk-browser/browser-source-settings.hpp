// A browser source's settings as its page uses them, read from the source's settings data.
#pragma once

#include "libvuk/vuk-data.h"

#include <QString>
#include <QUrl>

#include <string>

struct browser_source_settings {
	bool is_local_file = false;
	std::string local_file;
	// Empty when there is nothing to show: no address, or a local file that does not exist.
	QUrl address;
	QString css;
	int width = 800;
	int height = 600;
	int fps = 30;
};

void browser_source_defaults(vuk_data *settings);
browser_source_settings read_browser_source_settings(vuk_data *settings);
// True when the settings name a local file that is not there.
bool browser_source_file_missing(const browser_source_settings &settings);
