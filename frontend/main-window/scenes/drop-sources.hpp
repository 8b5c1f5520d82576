// What a file, link or text dropped on the main window becomes: the kind of source, its type, its
// settings and its name.
#pragma once

#include "libvuk/vuk.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

enum DropType : int {
	DROP_TYPE_RAW_TEXT = 0,
	DROP_TYPE_TEXT = 1,
	DROP_TYPE_IMAGE = 2,
	DROP_TYPE_MEDIA = 3,
	DROP_TYPE_HTML = 4,
	DROP_TYPE_URL = 5,
};

// The kind of a file by its extension (ignoring case); none for an extension no list holds.
std::optional<DropType> DropTypeOfSuffix(const QString &suffix);
// The unversioned source type that a drop of the kind makes.
const char *DropSourceType(DropType type);
// The settings and name of a web address drop: its size from "layer-width" and "layer-height",
// "css" from "layer-css", the name from "layer-name" or the host; the four items leave the "url".
void PrepareDropUrl(QUrl url, std::string &name, vuk_data *settings, const vuk_video_info &video);
// The name itself when no source has it, else the name followed by " (2)", " (3)" and so on.
std::string GetUniqueSourceName(const std::string &name);
