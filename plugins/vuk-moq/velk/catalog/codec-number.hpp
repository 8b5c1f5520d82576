// Numeric parts of codec strings, read into a field of type T or failing with ExpectedInt.
#pragma once

#include <limits>

#include "velk/catalog/parse-int.hpp"
#include "velk/error.hpp"

namespace velk {

template <typename T> Result<T> read_codec_number(std::string_view text, unsigned radix)
{
	auto parsed = parse_unsigned(text, radix, std::numeric_limits<T>::max());
	if (auto *error = std::get_if<IntError>(&parsed))
		return Error(*error);
	return static_cast<T>(std::get<uint64_t>(parsed));
}

} // namespace velk
