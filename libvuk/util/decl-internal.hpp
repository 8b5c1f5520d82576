// Declaration parsing for callers inside the library that need to know whether it logged.
#pragma once

#include "decl.h"

// Parses as parse_decl_string does; logged says whether the parse wrote its warning.
bool parse_decl_string_reporting(decl_info *decl, const char *decl_string, bool &logged);
