// Reads the nested key-value text of legacy "*.xconfig" collections into a tree of JSON values. It
// never refuses a text: odd lines are handled by the same fixed rules, which may drop entries.
#pragma once

#include "app/json-value.hpp"

#include <string>

// Root members: "name", and the last "globals", "scenes" and "sources" blocks read. Consumes text.
Json ParseClassicCollection(std::string &text, const std::string &name);
// The entries of a list whose opening line was just read; stored as "sources" in a non-empty
// enclosing object. An abandoned list gives an empty array and stores nothing.
Json::array ParseClassicList(Json::object &enclosing, std::string &text);
// The body of an entry whose header was just read; stored under its name in a non-empty parent.
Json::object ParseClassicObject(Json::object &parent, const std::string &header, std::string &text);
void ParseClassicLine(Json::object &object, const std::string &line);
// Pairs of backslashes become slashes.
void SetClassicString(Json::object &object, const std::string &key, const std::string &raw);
void AppendClassicValue(Json::array &values, const std::string &raw);
