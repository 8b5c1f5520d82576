// How the flavour's stream items go through the message streams' writers and readers: subgroup
// headers and object prefixes, a look at a stream's type that consumes nothing, and the 16-bit
// length of a control frame.
#pragma once

#include "moq-lite/coding/message.hpp"
#include "moq-lite/ietf/group.hpp"

#include <cstdint>

namespace moq_lite::ietf {

// The first varint of a stream, left in the reader's buffer.
struct StreamType {
	uint64_t value = 0;
};

// A control frame's body length: two bytes, most significant first.
struct BodyLength {
	uint16_t value = 0;
};

} // namespace moq_lite::ietf

namespace moq_lite {

template <> struct MessageCoding<ietf::GroupHeader> {
	static void encode(const ietf::GroupHeader &header, BytesMut &buffer, uint64_t version)
	{
		header.encode(buffer, version);
	}
	static Result<ietf::GroupHeader, DecodeError> decode(Cursor &cursor, uint64_t version)
	{
		return ietf::GroupHeader::decode(cursor, version);
	}
};

template <> struct MessageCoding<ietf::ObjectHeader> {
	static void encode(const ietf::ObjectHeader &header, BytesMut &buffer, uint64_t version)
	{
		header.encode(buffer, version);
	}
};

template <> struct MessageCoding<ietf::StreamType> {
	static Result<ietf::StreamType, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		Cursor look = cursor;
		auto type = varint_decode(look);
		if (!type)
			return std::move(type).error();
		return ietf::StreamType{*type};
	}
};

template <> struct MessageCoding<ietf::BodyLength> {
	static Result<ietf::BodyLength, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		if (cursor.remaining() < 2)
			return DecodeError::Short;
		uint8_t bytes[2];
		cursor.copy_to(bytes, 2);
		return ietf::BodyLength{static_cast<uint16_t>(bytes[0] << 8 | bytes[1])};
	}
};

} // namespace moq_lite
