// Reads effect-language shader text with the core's shader parser into the lists the GLSL
// translation works from.
#pragma once

#include "gl-translate.hpp"

#include <string>

namespace vuk_gl {

// False with the parser's messages, one a line, when the text has errors.
bool parse_shader(const char *text, const char *file, ParsedShader &out, std::string &error);

} // namespace vuk_gl
