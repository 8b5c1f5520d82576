// Hybrid MP4 and MOV recordings: written as fragments, so that the file on disk plays up to its last
// complete fragment however the program ends, and rewritten as an ordinary file once it is finished.
#pragma once

#include <string>

// Whether the user's muxer settings choose movflags: the user's choice then wins, and the file is
// written and left as they say.
bool muxer_settings_choose_movflags(const std::string &custom);

// The settings that write fragments, followed by the user's own.
std::string fragmented_muxer_settings(const std::string &custom);

// Rewrites the finished fragmented file as an ordinary one (one index, at the front) into a file
// beside it and renames that over it. False, with the file left as it was, when that fails.
bool rewrite_as_ordinary_file(const std::string &path, const char *format_name);
