// Subgroup streams: the header that opens each one (its stream type carries four flags) and the
// prefix of each object that follows it.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/field.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/ietf/version.hpp"
#include "moq-lite/result.hpp"

#include <cstdint>
#include <string>

namespace moq_lite::ietf {

struct GroupFlags {
	bool has_extensions = false;
	bool has_subgroup = false;
	bool has_subgroup_object = false;
	bool has_end = false;

	// The flags of a subgroup stream type (0x10 to 0x15, 0x18 to 0x1D); InvalidValue for any other.
	static Result<GroupFlags, DecodeError> decode(uint64_t type);
	// The stream type; both subgroup flags set stops the program.
	uint64_t encode() const;

	friend bool operator==(const GroupFlags &, const GroupFlags &) = default;
};

struct GroupHeader {
	uint64_t track_alias = 0;
	uint64_t group_id = 0;
	uint64_t sub_group_id = 0;
	uint8_t publisher_priority = 0;
	GroupFlags flags;

	// Reads from the stream type through the priority byte; the first object stays in the buffer.
	template <ReadBuffer B> static Result<GroupHeader, DecodeError> decode(B &buffer, uint64_t version);
	// A subgroup id without has_subgroup stops the program.
	template <ByteBuffer O> void encode(O &buffer, uint64_t version) const;

	friend bool operator==(const GroupHeader &, const GroupHeader &) = default;
};

// The fields in front of one object's payload as this side writes them: a delta of 0, an empty
// extension block when the stream has extensions, the payload length, and for an empty object
// the normal status 0.
struct ObjectHeader {
	uint64_t size = 0;
	bool has_extensions = false;

	template <ByteBuffer O> void encode(O &buffer, uint64_t version) const;
};

// The stream type of a fetch stream, which this side answers empty and refuses on reception.
inline constexpr uint64_t fetch_header_type = 0x05;
// The object status that ends a group.
inline constexpr uint64_t object_status_end_of_group = 0x03;

std::string debug_string(const GroupFlags &flags);
std::string debug_string(const GroupHeader &header);

namespace detail {
// Stops the program when the header breaks the encoder's contract.
void check_group_header(const GroupHeader &header);
} // namespace detail

template <ReadBuffer B> Result<GroupHeader, DecodeError> GroupHeader::decode(B &buffer, uint64_t)
{
	auto type = varint_decode(buffer);
	if (!type)
		return std::move(type).error();
	auto flags = GroupFlags::decode(*type);
	if (!flags)
		return std::move(flags).error();
	GroupHeader header;
	header.flags = *flags;
	auto alias = varint_decode(buffer);
	if (!alias)
		return std::move(alias).error();
	header.track_alias = *alias;
	auto group = varint_decode(buffer);
	if (!group)
		return std::move(group).error();
	header.group_id = *group;
	if (header.flags.has_subgroup) {
		auto subgroup = varint_decode(buffer);
		if (!subgroup)
			return std::move(subgroup).error();
		header.sub_group_id = *subgroup;
	}
	auto priority = decode_u8(buffer);
	if (!priority)
		return std::move(priority).error();
	header.publisher_priority = *priority;
	return header;
}

template <ByteBuffer O> void GroupHeader::encode(O &buffer, uint64_t) const
{
	detail::check_group_header(*this);
	varint_encode_u64(flags.encode(), buffer);
	varint_encode_u64(track_alias, buffer);
	varint_encode_u64(group_id, buffer);
	if (flags.has_subgroup)
		varint_encode_u64(sub_group_id, buffer);
	encode_u8(publisher_priority, buffer);
}

template <ByteBuffer O> void ObjectHeader::encode(O &buffer, uint64_t) const
{
	varint_encode_u64(0, buffer);
	if (has_extensions)
		varint_encode_u64(0, buffer);
	varint_encode_u64(size, buffer);
	if (size == 0)
		varint_encode_u64(0, buffer);
}

} // namespace moq_lite::ietf
