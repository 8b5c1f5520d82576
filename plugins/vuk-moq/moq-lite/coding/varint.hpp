// Variable-length integers: values below 2^62 in 1, 2, 4 or 8 bytes, the length in the top two bits.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/unit-errors.hpp"
#include "moq-lite/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moq_lite {

inline constexpr uint64_t varint_max = (uint64_t(1) << 62) - 1;

// The value itself when it fits a varint.
inline Result<uint64_t, BoundsExceeded> varint_check(uint64_t value)
{
	if (value > varint_max)
		return BoundsExceeded{};
	return value;
}

namespace detail {

// Stops the program: the library only encodes values that fit by construction.
[[noreturn]] void varint_too_large(std::string_view what);

inline size_t varint_length(uint64_t value, std::string_view what)
{
	if (value < (uint64_t(1) << 6))
		return 1;
	if (value < (uint64_t(1) << 14))
		return 2;
	if (value < (uint64_t(1) << 30))
		return 4;
	if (value <= varint_max)
		return 8;
	varint_too_large(what);
}

template <ByteBuffer O> void varint_write(uint64_t value, O &buffer, std::string_view what)
{
	const size_t length = varint_length(value, what);
	static constexpr uint64_t prefixes[] = {0, 0, 0x4000, 0, 0x80000000, 0, 0, 0, 0xC000000000000000};
	const uint64_t word = value | prefixes[length];
	uint8_t bytes[8];
	for (size_t i = 0; i < length; ++i)
		bytes[i] = static_cast<uint8_t>(word >> (8 * (length - 1 - i)));
	buffer_append(buffer, bytes, length);
}

} // namespace detail

// Encoded size of an integer; 2^62 or more stops the program with "u64 too large".
inline size_t varint_size(uint64_t value)
{
	return detail::varint_length(value, "u64 too large");
}
// Encoded size of a size, count or length; stops with "usize too large".
inline size_t varint_size_usize(size_t size)
{
	return detail::varint_length(size, "usize too large");
}

template <ByteBuffer O> void varint_encode_u64(uint64_t value, O &buffer)
{
	detail::varint_write(value, buffer, "u64 too large");
}
template <ByteBuffer O> void varint_encode_usize(size_t size, O &buffer)
{
	detail::varint_write(size, buffer, "usize too large");
}

// Short when the buffer ends first; the first byte is consumed even then.
template <ReadBuffer B> Result<uint64_t, DecodeError> varint_decode(B &buffer)
{
	if (buffer.remaining() == 0)
		return DecodeError::Short;
	uint8_t first;
	buffer.copy_to(&first, 1);
	const size_t length = size_t(1) << (first >> 6);
	uint64_t value = first & 0x3F;
	if (length == 1)
		return value;
	if (buffer.remaining() < length - 1)
		return DecodeError::Short;
	uint8_t rest[7];
	buffer.copy_to(rest, length - 1);
	for (size_t i = 0; i < length - 1; ++i)
		value = (value << 8) | rest[i];
	return value;
}

} // namespace moq_lite
