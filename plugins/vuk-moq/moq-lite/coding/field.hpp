// Fields built on the varint: byte strings, text strings, single bytes and size-prefixed bodies.
#pragma once

#include "moq-lite/coding/utf8.hpp"
#include "moq-lite/coding/varint.hpp"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace moq_lite {

// Encoded size of a byte or text string of this length: its length prefix plus the bytes.
inline size_t string_field_size(size_t length)
{
	return varint_size_usize(length) + length;
}

template <ByteBuffer O> void encode_bytes(std::span<const uint8_t> bytes, O &buffer)
{
	varint_encode_usize(bytes.size(), buffer);
	buffer_append(buffer, bytes.data(), bytes.size());
}

template <ByteBuffer O> void encode_string(std::string_view text, O &buffer)
{
	encode_bytes(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), buffer);
}

template <ByteBuffer O> void encode_u8(uint8_t value, O &buffer)
{
	buffer_append(buffer, &value, 1);
}

template <ReadBuffer B> Result<uint8_t, DecodeError> decode_u8(B &buffer)
{
	if (buffer.remaining() == 0)
		return DecodeError::Short;
	uint8_t value;
	buffer.copy_to(&value, 1);
	return value;
}

// A length-prefixed copy of the bytes; the input is not referenced afterwards.
template <ReadBuffer B> Result<std::vector<uint8_t>, DecodeError> decode_bytes(B &buffer)
{
	auto length = varint_decode(buffer);
	if (!length)
		return std::move(length).error();
	if (buffer.remaining() < *length)
		return DecodeError::Short;
	std::vector<uint8_t> bytes(static_cast<size_t>(*length));
	buffer.copy_to(bytes.data(), bytes.size());
	return bytes;
}

template <ReadBuffer B> Result<std::string, DecodeError> decode_string(B &buffer)
{
	auto bytes = decode_bytes(buffer);
	if (!bytes)
		return std::move(bytes).error();
	if (auto invalid = utf8_invalid_at(*bytes))
		return DecodeError::InvalidString(Utf8Error{std::move(*bytes), *invalid});
	return std::string(bytes->begin(), bytes->end());
}

// Writes the body's byte count, then the body straight into the same buffer.
template <ByteBuffer O, class WriteBody> void encode_sized(size_t body_size, O &buffer, WriteBody &&write_body)
{
	varint_encode_usize(body_size, buffer);
	write_body(buffer);
}

// Decodes a body only once all of its declared bytes are present. The body decoder gets a view
// limited to them; bytes it leaves over are Long, bytes it lacks are its own Short.
template <ReadBuffer B, class DecodeBody>
auto decode_sized(B &buffer, DecodeBody &&decode_body) -> std::invoke_result_t<DecodeBody, Limited<B> &>
{
	auto size = varint_decode(buffer);
	if (!size)
		return std::move(size).error();
	if (buffer.remaining() < *size)
		return DecodeError::Short;
	Limited<B> body(buffer, static_cast<size_t>(*size));
	auto result = decode_body(body);
	if (result && body.remaining() > 0)
		return DecodeError::Long;
	return result;
}

} // namespace moq_lite
