// The contract stop of the varint encoders.
#include "moq-lite/coding/varint.hpp"

#include "moq-lite/panic.hpp"

#include <string>

namespace moq_lite::detail {

void varint_too_large(std::string_view what)
{
	panic(std::string(what) + ": " + debug_string(BoundsExceeded{}));
}

} // namespace moq_lite::detail
