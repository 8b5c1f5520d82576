// Text forms shared by the catalog's JSON writer and reader: strings and doubles.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// A JSON string: quotes and backslashes escaped, control characters as short or \u00xx escapes.
void append_json_string(std::string &out, std::string_view text);

// The shortest decimal form that reads back as the same double; integral values keep ".0".
void append_shortest_double(std::string &out, double value);

} // namespace velk
