// Subgroup stream headers, their flags both ways, and the prefix of each object.
#include <gtest/gtest.h>

#include "moq-lite/ietf/group.hpp"

#include <vector>

using namespace moq_lite;
using namespace moq_lite::ietf;

namespace {

// Pairs a subgroup stream type with the flags it stands for, so that one table can check
// GroupFlags::decode and GroupFlags::encode against each other. The header tests build on those
// flags, since the type comes first on the wire and decides whether a subgroup id follows the
// group id. Encoding and decoding go through two helpers fixed to draft_14, and the decoding one
// can also report how many bytes were read. Invalid wire data comes back as a DecodeError, while
// contradictory values given to an encoder end the process and are therefore checked by death
// tests.
struct FlagsCase {
	uint64_t type;
	GroupFlags flags;
};

// The type is 0x10 plus one bit per flag: 0x01 extensions, 0x04 subgroup, 0x02 subgroup object,
// 0x08 end. For example 0x1D = 0x10 + 0x08 + 0x04 + 0x01. Types with both 0x02 and 0x04 set are
// left out, because those two flags exclude each other.
const FlagsCase valid_types[] = {
	{0x10, {false, false, false, false}}, {0x11, {true, false, false, false}}, {0x12, {false, false, true, false}},
	{0x13, {true, false, true, false}},   {0x14, {false, true, false, false}}, {0x15, {true, true, false, false}},
	{0x18, {false, false, false, true}},  {0x19, {true, false, false, true}},  {0x1A, {false, false, true, true}},
	{0x1B, {true, false, true, true}},    {0x1C, {false, true, false, true}},  {0x1D, {true, true, false, true}},
};

std::vector<uint8_t> encoded(const GroupHeader &header)
{
	std::vector<uint8_t> out;
	header.encode(out, draft_14);
	return out;
}

Result<GroupHeader, DecodeError> decoded(const std::vector<uint8_t> &bytes, size_t *consumed = nullptr)
{
	Cursor cursor(bytes);
	auto header = GroupHeader::decode(cursor, draft_14);
	// The position is stored whether or not decoding succeeded.
	if (consumed)
		*consumed = cursor.position();
	return header;
}

} // namespace

TEST(GroupFlags, EveryValidStreamTypeMapsBothWays)
{
	for (const auto &c : valid_types) {
		auto flags = GroupFlags::decode(c.type);
		ASSERT_TRUE(flags.ok()) << "type " << c.type;
		EXPECT_EQ(*flags, c.flags) << "type " << c.type;
		EXPECT_EQ(c.flags.encode(), c.type) << "type " << c.type;
	}
}

TEST(GroupFlags, RefusesTypesOutsideTheSubgroupRange)
{
	// 0x00, 0x05 and 0x0F lack the 0x10 base, 0x16, 0x17, 0x1E and 0x1F set both subgroup flags,
	// and the last two lie above the range.
	for (uint64_t type : {0x00, 0x05, 0x0F, 0x16, 0x17, 0x1E, 0x1F, 0x20, 0x3FFF}) {
		auto flags = GroupFlags::decode(type);
		ASSERT_FALSE(flags.ok()) << "type " << type;
		EXPECT_EQ(flags.error(), DecodeError::InvalidValue) << "type " << type;
	}
}

TEST(GroupFlags, EncodesTheTypesThePublisherNeeds)
{
	EXPECT_EQ((GroupFlags{.has_end = true}.encode()), 0x18u);
	EXPECT_EQ((GroupFlags{.has_extensions = true, .has_subgroup = true}.encode()), 0x15u);
	EXPECT_EQ((GroupFlags{.has_subgroup_object = true, .has_end = true}.encode()), 0x1Au);
}

TEST(GroupFlagsDeathTest, BothSubgroupFlagsStopTheProgram)
{
	// The outer parentheses are needed because the preprocessor would otherwise split the macro's
	// arguments at the comma inside the braces.
	EXPECT_DEATH((void)(GroupFlags{.has_subgroup = true, .has_subgroup_object = true}.encode()),
		     "has_subgroup and has_subgroup_object cannot be true at the same time");
}

TEST(GroupHeader, ThePublishersHeaderIsFourBytes)
{
	const GroupHeader header{.track_alias = 4, .group_id = 7, .flags = {.has_end = true}};
	// Type, alias, group and priority. Without has_subgroup there is no byte for the subgroup id,
	// which is why the header is four bytes and not five.
	EXPECT_EQ(encoded(header), (std::vector<uint8_t>{0x18, 0x04, 0x07, 0x00}));
	size_t consumed = 0;
	EXPECT_EQ(decoded(encoded(header), &consumed).value(), header);
	EXPECT_EQ(consumed, 4u);
}

TEST(GroupHeader, CarriesTheSubgroupIdOnlyWhenFlagged)
{
	const GroupHeader explicit_subgroup{.track_alias = 1,
					    .group_id = 2,
					    .sub_group_id = 5,
					    .publisher_priority = 9,
					    .flags = {.has_subgroup = true}};
	EXPECT_EQ(encoded(explicit_subgroup), (std::vector<uint8_t>{0x14, 0x01, 0x02, 0x05, 0x09}));
	EXPECT_EQ(decoded({0x14, 0x01, 0x02, 0x05, 0x09}).value(), explicit_subgroup);

	// With type 0x10 the byte after the group id is already the priority. A decoder that looked
	// for a subgroup id here would take the 9 for it and then run short.
	auto implicit = decoded({0x10, 0x01, 0x02, 0x09});
	ASSERT_TRUE(implicit.ok());
	EXPECT_EQ(implicit->sub_group_id, 0u);
	EXPECT_EQ(implicit->publisher_priority, 9u);

	auto first_object = decoded({0x12, 0x01, 0x02, 0x09});
	ASSERT_TRUE(first_object.ok());
	EXPECT_EQ(first_object->sub_group_id, 0u) << "resolving it is the reader's business";
}

TEST(GroupHeader, LeavesTheFirstObjectInTheBuffer)
{
	size_t consumed = 0;
	// The five bytes after the header are an object: delta 0, length 3 and its payload. Decoding
	// must stop in front of them, as they belong to the next read.
	ASSERT_TRUE(decoded({0x18, 0x04, 0x07, 0x00, 0x00, 0x03, 'a', 'b', 'c'}, &consumed).ok());
	EXPECT_EQ(consumed, 4u);
}

TEST(GroupHeader, DecodingFailuresSayWhy)
{
	struct Case {
		std::vector<uint8_t> bytes;
		DecodeError error;
	};
	// Short means that the bytes end too early, InvalidValue that the type itself is wrong. The
	// last case is both too short and of a bad type, and it expects InvalidValue, so the type is
	// checked before the fields behind it are read. In 0x44 the top bits 01 announce a two-byte
	// integer whose second byte is absent.
	const Case cases[] = {
		{{}, DecodeError::Short},
		{{0x18, 0x04, 0x07}, DecodeError::Short}, // ends right before the priority
		{{0x14, 0x04, 0x07}, DecodeError::Short}, // ends before the subgroup id
		{{0x18, 0x44}, DecodeError::Short},       // inside a two-byte alias
		{{0x16, 0x04, 0x07, 0x00}, DecodeError::InvalidValue},
		{{0x17, 0x04, 0x07, 0x00}, DecodeError::InvalidValue},
		{{0x05, 0x04}, DecodeError::InvalidValue},
	};
	for (const auto &c : cases) {
		auto header = decoded(c.bytes);
		ASSERT_FALSE(header.ok()) << ::testing::PrintToString(c.bytes);
		EXPECT_EQ(header.error(), c.error) << ::testing::PrintToString(c.bytes);
	}
}

TEST(GroupHeaderDeathTest, ASubgroupIdWithoutItsFlagStopsTheProgram)
{
	GroupHeader header;
	// The flags keep their defaults, so the stream type has no place for this id and encoding
	// would lose it silently.
	header.sub_group_id = 3;
	EXPECT_DEATH((void)encoded(header), "sub_group_id must be 0 if has_subgroup is false");
}

TEST(GroupHeader, RendersItsFieldsByName)
{
	const GroupHeader header{.track_alias = 4, .group_id = 7, .flags = {.has_end = true}};
	EXPECT_EQ(debug_string(header),
		  "GroupHeader { track_alias: 4, group_id: 7, sub_group_id: 0, publisher_priority: 0, flags: "
		  "GroupFlags { "
		  "has_extensions: false, has_subgroup: false, has_subgroup_object: false, has_end: true } }");
}

TEST(ObjectHeader, WritesDeltaLengthAndTheStatusOfEmptyObjects)
{
	struct Case {
		ObjectHeader header;
		std::vector<uint8_t> bytes;
	};
	// The order is delta, extension length if flagged, size, then a status byte only when the size
	// is 0. So {0, true} gives four zero bytes, while {3, true} ends with its size. 300 needs a
	// two-byte integer: 0x4000 + 0x012C = 0x412C.
	const Case cases[] = {
		{{0, false}, {0x00, 0x00, 0x00}},   {{5, false}, {0x00, 0x05}},
		{{300, false}, {0x00, 0x41, 0x2C}}, {{0, true}, {0x00, 0x00, 0x00, 0x00}},
		{{3, true}, {0x00, 0x00, 0x03}},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> out;
		c.header.encode(out, draft_14);
		EXPECT_EQ(out, c.bytes) << "size " << c.header.size << " extensions " << c.header.has_extensions;
	}
}
