// Stream types and flags of subgroup streams, and their debug texts.
#include "moq-lite/ietf/group.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite::ietf {

namespace {

const char *boolean(bool value)
{
	return value ? "true" : "false";
}

} // namespace

Result<GroupFlags, DecodeError> GroupFlags::decode(uint64_t type)
{
	// The low bits are independent flags, except that 0x02 and 0x04 exclude each other, which
	// rules out 0x16 and 0x17 inside the range. For example 0x1D is 0x10 + 0x08 + 0x04 + 0x01:
	// end, subgroup and extensions.
	if (type < 0x10 || type > 0x1D || (type & 0x06) == 0x06)
		return DecodeError::InvalidValue;
	GroupFlags flags;
	flags.has_extensions = (type & 0x01) != 0;
	flags.has_subgroup_object = (type & 0x02) != 0;
	flags.has_subgroup = (type & 0x04) != 0;
	flags.has_end = (type & 0x08) != 0;
	return flags;
}

// The inverse of decode: each type decode accepts comes back unchanged from the flags it gave.
uint64_t GroupFlags::encode() const
{
	uint64_t base;
	if (has_subgroup) {
		invariant(!has_subgroup_object, "has_subgroup and has_subgroup_object cannot be true at the same time");
		base = 0x14 | (has_extensions ? 1 : 0);
	} else {
		// A subgroup object with extensions gives 0x10 + 2 + 1 = 0x13, and the end flag below
		// makes it 0x1B.
		base = 0x10 + 2 * (has_subgroup_object ? 1 : 0) + (has_extensions ? 1 : 0);
	}
	return has_end ? base | 0x08 : base;
}

void detail::check_group_header(const GroupHeader &header)
{
	// Without has_subgroup the header is written without the id and decoded with 0, so another
	// value would be lost on the wire.
	invariant(header.flags.has_subgroup || header.sub_group_id == 0,
		  "sub_group_id must be 0 if has_subgroup is false");
}

std::string debug_string(const GroupFlags &flags)
{
	return std::string("GroupFlags { has_extensions: ") + boolean(flags.has_extensions) +
	       ", has_subgroup: " + boolean(flags.has_subgroup) +
	       ", has_subgroup_object: " + boolean(flags.has_subgroup_object) + ", has_end: " + boolean(flags.has_end) +
	       " }";
}

std::string debug_string(const GroupHeader &header)
{
	return "GroupHeader { track_alias: " + std::to_string(header.track_alias) +
	       ", group_id: " + std::to_string(header.group_id) +
	       ", sub_group_id: " + std::to_string(header.sub_group_id) +
	       ", publisher_priority: " + std::to_string(header.publisher_priority) +
	       ", flags: " + debug_string(header.flags) + " }";
}

} // namespace moq_lite::ietf
