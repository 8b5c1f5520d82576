// Strings built from pieces in one buffer. GCC 12's optimiser warns falsely (-Warray-bounds) on
// chains of operator+ over temporaries, so the tests' paths and texts are joined here instead.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vuk_test {

inline std::string joined(std::initializer_list<std::string_view> pieces)
{
	size_t size = 0;
	for (std::string_view piece : pieces)
		size += piece.size();
	std::string text;
	text.reserve(size);
	for (std::string_view piece : pieces)
		text.append(piece);
	return text;
}

} // namespace vuk_test
