// Which source type and settings an XSplit item of each kind becomes.
#pragma once

#include "app/json-value.hpp"

#include <QDomElement>

#include <string>

// Writes "id" into the entry and fills the settings; a kind it does not know leaves both alone.
void ConvertXSplitSource(int type, const QDomElement &item, Json::object &entry, Json::object &settings);
void ConvertMediaItem(const QDomElement &item, Json::object &entry, Json::object &settings);
Json::array SplitPlaylist(const std::string &text);
Json::object ConvertTextSettings(const std::string &text);
Json::object ConvertSlideshowSettings(const std::string &text);
int HexToColor(const std::string &text);
