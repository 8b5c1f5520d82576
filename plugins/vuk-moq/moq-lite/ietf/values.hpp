// Small values that the IETF control messages share: group order, location, request id and the
// subscribe filter type.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/result.hpp"

#include <compare>
#include <cstdint>
#include <string>

namespace moq_lite {

// Defines the small values and the wire form of a location: encode_location writes two varints and
// decode_location reads them back in the same order, so the two must change together.
enum class GroupOrder : uint8_t { Any, Ascending, Descending };

struct Location {
	uint64_t group = 0;
	uint64_t object = 0;

	// Members compare in declaration order, group first: {1, 9} sorts before {2, 0}. Swapping the
	// fields would change the ordering.
	friend auto operator<=>(const Location &, const Location &) = default;
};

struct RequestId {
	uint64_t value = 0;

	friend auto operator<=>(const RequestId &, const RequestId &) = default;
};

// Numbers start at 1, so a zero value matches no enumerator.
enum class FilterType : uint8_t { NextGroup = 1, LargestObject = 2, AbsoluteStart = 3, AbsoluteRange = 4 };

// The group varint, then the object varint.
template <ByteBuffer O> void encode_location(const Location &location, O &buffer)
{
	varint_encode_u64(location.group, buffer);
	varint_encode_u64(location.object, buffer);
}

template <ReadBuffer B> Result<Location, DecodeError> decode_location(B &buffer)
{
	auto group = varint_decode(buffer);
	if (!group)
		return std::move(group).error();
	// When this fails the group has already been consumed, so a retry must start again from the
	// location's first byte.
	auto object = varint_decode(buffer);
	if (!object)
		return std::move(object).error();
	return Location{*group, *object};
}

std::string debug_string(GroupOrder order);
std::string debug_string(const Location &location);
std::string debug_string(RequestId id);
std::string debug_string(FilterType type);

} // namespace moq_lite
