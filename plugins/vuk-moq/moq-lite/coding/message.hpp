// How a message type is written into a stream writer's buffer and read from a stream reader's:
// one MessageCoding specialisation per type, each given the stream's protocol version.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/result.hpp"

#include <concepts>
#include <cstdint>

namespace moq_lite {

// static void encode(const T &, BytesMut &, uint64_t version);
// static Result<T, DecodeError> decode(Cursor &, uint64_t version);
template <class T> struct MessageCoding;

template <class T>
concept EncodableMessage = requires(const T &message, BytesMut &buffer, uint64_t version)
{
	MessageCoding<T>::encode(message, buffer, version);
};

template <class T>
concept DecodableMessage = requires(Cursor &cursor, uint64_t version)
{
	{
		MessageCoding<T>::decode(cursor, version)
		} -> std::same_as<Result<T, DecodeError>>;
};

// A bare varint: stream types and frame sizes.
template <> struct MessageCoding<uint64_t> {
	static void encode(uint64_t value, BytesMut &buffer, uint64_t) { varint_encode_u64(value, buffer); }
	static Result<uint64_t, DecodeError> decode(Cursor &cursor, uint64_t) { return varint_decode(cursor); }
};

} // namespace moq_lite
