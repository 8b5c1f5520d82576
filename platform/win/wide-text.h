// UTF-8 to and from wide text, for the wide strings the Windows interfaces take.
#pragma once

#include <string>
#include <string_view>

std::string utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view utf8);
