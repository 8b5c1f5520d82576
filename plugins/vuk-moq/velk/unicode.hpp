// The few Unicode facts the media layer needs: UTF-8 coding, decimal digits and word characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

void append_utf8(std::string &out, char32_t code_point);

// Decodes the code point at `position` and moves past it; false on malformed UTF-8 or at the end.
bool next_code_point(std::string_view text, size_t &position, char32_t &code_point);

// True for a decimal digit of any script.
bool is_decimal_digit(char32_t code_point);

// True for a letter, mark, digit or connector, the "word" class of pattern matchers.
bool is_word_character(char32_t code_point);

} // namespace velk
