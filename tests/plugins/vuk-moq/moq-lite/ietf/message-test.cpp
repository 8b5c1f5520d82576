// Control message bodies: every encoder's exact bytes, the 16-bit length limit, namespace tuples,
// and the range checks of every decoder.
#include <gtest/gtest.h>

#include "peer.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/subscribe.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace moq_lite;
using namespace moq_lite::ietf;
using namespace ietf_test;

namespace {

// Control message bodies are checked in both directions against hand-written bytes. Encoders go
// through frame_of, which puts the message type in front and lets encode append the 16-bit length
// and the body. Decoders get the body alone through decode_all, and error_of reduces their result
// to an optional error so that messages of different types fit in one table. Namespace tuples are
// tested separately through encode_namespace and BodyReader, which the test asks for its error
// after the read.
template <class M> Result<M, DecodeError> decode_all(const ByteList &body, size_t *left = nullptr)
{
	Cursor cursor(body);
	auto message = M::decode(cursor, draft_14);
	// Stored on failure as well, so a caller can see how far a refused body was read.
	if (left)
		*left = cursor.remaining();
	return message;
}

// An empty result means that the body was accepted. The decoded message is dropped, so tests of
// field values call decode_all instead.
template <class M> std::optional<DecodeError> error_of(const ByteList &body)
{
	auto message = decode_all<M>(body);
	if (message)
		return std::nullopt;
	return message.error();
}

// Both lists hold a complete frame: type, two length bytes and body. The name only labels a
// failure.
struct EncoderCase {
	const char *name;
	ByteList frame;
	ByteList expected;
};

// Unlike the other fields, the code can change the size of the body: 0 takes one byte, 404 takes
// two (0x41 0x94).
SubscribeError subscribe_error(uint64_t id, uint64_t code, std::string reason)
{
	return request_error<SubscribeError>(id, code, std::move(reason));
}

} // namespace

TEST(ControlMessage, EveryEncoderWritesItsExactBytes)
{
	// The lengths can be checked by hand. In the first case the body is id and part count (2),
	// "room" (5), "cam" (4), "video" (6) and five closing bytes, 22 in all or 0x16. Integers from
	// 64 on take two bytes with 0x40 added to the first, so 404 = 0x0194 becomes 0x41 0x94.
	// GroupOrder::Any goes out as 2, the same byte as Descending, as the second case shows.
	const EncoderCase cases[] = {
		{"Subscribe",
		 frame_of(Subscribe{4, Path("room/cam"), "video", 7, GroupOrder::Ascending, FilterType::LargestObject}),
		 ByteList{0x03, 0x00, 0x16, 0x04, 0x02} + text("room") + text("cam") + text("video") +
			 ByteList{0x07, 0x02, 0x01, 0x02, 0x00}},
		{"Subscribe next group", frame_of(Subscribe{0, Path(), "t", 0, GroupOrder::Any, FilterType::NextGroup}),
		 ByteList{0x03, 0x00, 0x09, 0x00, 0x00} + text("t") + ByteList{0x00, 0x02, 0x01, 0x01, 0x00}},
		{"SubscribeOk", frame_of(SubscribeOk{1, 1}), {0x04, 0x00, 0x06, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00}},
		{"SubscribeError", frame_of(subscribe_error(1, 404, "")), {0x05, 0x00, 0x04, 0x01, 0x41, 0x94, 0x00}},
		{"PublishNamespace", frame_of(PublishNamespace{0, Path()}), {0x06, 0x00, 0x03, 0x00, 0x00, 0x00}},
		{"PublishNamespace with a path", frame_of(PublishNamespace{2, Path("a/bc")}),
		 ByteList{0x06, 0x00, 0x08, 0x02, 0x02} + text("a") + text("bc") + ByteList{0x00}},
		{"PublishNamespaceOk", frame_of(PublishNamespaceOk{2}), {0x07, 0x00, 0x01, 0x02}},
		{"PublishNamespaceError", frame_of(request_error<PublishNamespaceError>(3, 400, "invalid role")),
		 ByteList{0x08, 0x00, 0x10, 0x03, 0x41, 0x90} + text("invalid role")},
		{"PublishNamespaceDone", frame_of(PublishNamespaceDone{Path("a")}),
		 ByteList{0x09, 0x00, 0x03, 0x01} + text("a")},
		{"PublishDone", frame_of(PublishDone{2, 200, 0, "OK"}),
		 ByteList{0x0b, 0x00, 0x07, 0x02, 0x40, 0xC8, 0x00} + text("OK")},
		{"PublishDone without reason",
		 frame_of(PublishDone{2, 200, 0, ""}),
		 {0x0b, 0x00, 0x05, 0x02, 0x40, 0xC8, 0x00, 0x00}},
		{"FetchOk",
		 frame_of(FetchOk{1, GroupOrder::Descending, false, {0, 0}}),
		 {0x18, 0x00, 0x06, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}},
		{"FetchOk end of track",
		 frame_of(FetchOk{1, GroupOrder::Ascending, true, {300, 2}}),
		 {0x18, 0x00, 0x07, 0x01, 0x01, 0x01, 0x41, 0x2C, 0x02, 0x00}},
		{"FetchError", frame_of(request_error<FetchError>(5, 500, "not supported")),
		 ByteList{0x19, 0x00, 0x11, 0x05, 0x41, 0xF4} + text("not supported")},
		{"PublishOk",
		 frame_of(PublishOk{1, true, 0, GroupOrder::Descending, FilterType::LargestObject}),
		 {0x1e, 0x00, 0x06, 0x01, 0x01, 0x00, 0x02, 0x02, 0x00}},
		{"PublishError", frame_of(request_error<PublishError>(7, 400, "duplicate")),
		 ByteList{0x1f, 0x00, 0x0d, 0x07, 0x41, 0x90} + text("duplicate")},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.frame, c.expected) << c.name;
		// Guards the indexing below, which would read past the end of a frame without its length.
		ASSERT_GE(c.frame.size(), 3u) << c.name;
		// The length is big-endian and sits at offsets 1 and 2, which holds because the types in
		// the table are all below 64 and take one byte.
		const size_t length = size_t(c.frame[1]) << 8 | c.frame[2];
		EXPECT_EQ(length, c.frame.size() - 3) << c.name << ": the length counts the body alone";
	}
}

TEST(ControlMessage, ALongerIdRaisesTheLength)
{
	// 63 is the largest value that fits a one-byte integer and 64 the first that needs two, so the
	// body grows from 6 to 7 bytes.
	const ByteList short_id = frame_of(SubscribeOk{63, 1});
	const ByteList long_id = frame_of(SubscribeOk{64, 1});
	EXPECT_EQ(long_id.size(), short_id.size() + 1);
	EXPECT_EQ(long_id[2], short_id[2] + 1);
	// 64 is written as 0x40 0x40: the first byte is only the two-byte prefix with zero high bits,
	// the second is the value.
	EXPECT_EQ(long_id[3], 0x40);
	EXPECT_EQ(long_id[4], 0x40);
}

TEST(ControlMessage, ABodyOf65535BytesFitsAndOneMoreDoesNot)
{
	// request id and code take a byte each, the reason's length four
	const SubscribeError largest = subscribe_error(0, 0, std::string(65529, 'x'));
	// encode appends to what is there, so the type byte has to be in place before the call.
	ByteList out = {0x05};
	ASSERT_TRUE(largest.encode(out, draft_14).ok());
	// 1 + 1 + 4 + 65529 = 65535 body bytes, the most a 16-bit length can state. Type and length
	// itself are not counted.
	EXPECT_EQ(out.size(), 3u + 65535u);
	EXPECT_EQ(out[1], 0xFF);
	EXPECT_EQ(out[2], 0xFF);

	const SubscribeError too_large = subscribe_error(0, 0, std::string(65530, 'x'));
	// Starting from a list that already holds the type shows that a refusal leaves the caller's
	// bytes as they were, with no length or partial body behind them.
	ByteList refused = {0x05};
	auto result = too_large.encode(refused, draft_14);
	ASSERT_FALSE(result.ok());
	EXPECT_EQ(result.error(), Error::TooLarge);
	EXPECT_EQ(refused, ByteList{0x05}) << "nothing is written";
}

TEST(ControlMessageDeathTest, AbsoluteFiltersAreNotEncoded)
{
	// The two expected texts differ in their first letter because each message has its own wording
	// and the match is case-sensitive. The restriction is on encoding: the Subscribe decoder does
	// accept absolute filters.
	EXPECT_DEATH(frame_of(Subscribe{0, Path(), "t", 0, GroupOrder::Any, FilterType::AbsoluteStart}),
		     "Absolute subscribe not supported");
	EXPECT_DEATH(frame_of(PublishOk{0, true, 0, GroupOrder::Any, FilterType::AbsoluteRange}),
		     "absolute subscribe not supported");
}

TEST(TrackNamespace, EncodesPartsAsByteStrings)
{
	struct Case {
		Path path;
		ByteList bytes;
	};
	// A tuple is a part count followed by each part with its own length. The empty path has no
	// parts and is the single byte 0, not one empty part.
	const Case cases[] = {
		{Path(), {0x00}},
		{Path("room"), ByteList{0x01} + text("room")},
		{Path("abcd/efghi"), ByteList{0x02, 0x04, 'a', 'b', 'c', 'd', 0x05, 'e', 'f', 'g', 'h', 'i'}},
	};
	for (const auto &c : cases) {
		ByteList out;
		encode_namespace(c.path, out);
		EXPECT_EQ(out, c.bytes) << c.path;
		// The size computed ahead must agree with the bytes really written, or a length based on
		// it would be wrong.
		EXPECT_EQ(namespace_size(c.path), c.bytes.size()) << c.path;

		// Reads the expected bytes rather than the encoder's output, so a mistake shared by both
		// directions cannot hide.
		Cursor cursor(c.bytes);
		BodyReader reader(cursor);
		EXPECT_EQ(reader.track_namespace(), c.path);
		EXPECT_TRUE(reader.ok());
		EXPECT_EQ(cursor.remaining(), 0u);
	}
}

TEST(TrackNamespace, DecodingNormalisesThePath)
{
	// Three parts on the wire, the middle one empty. The path drops the empty part, so what was
	// read as "a", "", "b" compares equal to "a/b".
	const ByteList bytes = ByteList{0x03} + text("a") + text("") + text("b");
	Cursor cursor(bytes);
	BodyReader reader(cursor);
	const Path path = reader.track_namespace();
	ASSERT_TRUE(reader.ok());
	EXPECT_EQ(path, Path("a/b"));
	ByteList again;
	encode_namespace(path, again);
	// Decoding and encoding again therefore need not give back the same bytes: the count falls
	// from 3 to 2.
	EXPECT_EQ(again[0], 0x02) << "re-encoded with two parts";
}

TEST(TrackNamespace, DecodingFailuresSayWhy)
{
	struct Case {
		const char *name;
		ByteList bytes;
		DecodeError error;
	};
	// 0x80 0x0F 0x42 0x40 is a four-byte integer for 1000000, while only one part follows, so the
	// read must end as Short when the bytes run out. In the last case 0xC3 opens a two-byte UTF-8
	// sequence that 0x28 cannot continue, and the error carries those bytes.
	const Case cases[] = {
		{"no count", {}, DecodeError::Short},
		{"a huge count on a short body", {0x80, 0x0F, 0x42, 0x40, 0x01, 'a'}, DecodeError::Short},
		{"a part longer than the body", {0x01, 0x05, 'a'}, DecodeError::Short},
		{"invalid UTF-8", {0x01, 0x02, 0xC3, 0x28}, DecodeError::InvalidString(Utf8Error{{0xC3, 0x28}, 0})},
	};
	for (const auto &c : cases) {
		Cursor cursor(c.bytes);
		BodyReader reader(cursor);
		(void)reader.track_namespace();
		// A failed read still returns a path, so ok() has to be asked before the value is used.
		ASSERT_FALSE(reader.ok()) << c.name;
		EXPECT_EQ(reader.error(), c.error) << c.name << ": " << debug_string(reader.error());
	}
}

TEST(ControlMessage, DecodersCheckTheirRanges)
{
	struct Case {
		const char *name;
		// Each entry holds error_of for another message type. They share one signature, which is
		// what lets a single loop run all decoders.
		std::function<std::optional<DecodeError>(const ByteList &)> decode;
		ByteList body;
		std::optional<DecodeError> error;
	};
	// Request id 1, namespace "ns", track "t" and priority 0. The cases append group order,
	// forward, filter type, any location the filter calls for, and the parameter count.
	const ByteList subscribe_head = ByteList{0x01, 0x01} + text("ns") + text("t") + ByteList{0x00};
	// Request id 7, namespace "ns", track "t" and alias 3. The cases append group order, content
	// exists, forward and the parameter count.
	const ByteList publish_head = ByteList{0x07, 0x01} + text("ns") + text("t") + ByteList{0x03};
	// Unsupported marks a legal value that is not handled, InvalidValue one outside the range:
	// Subscribe refuses forward 0 with the first and forward 2 with the second. The checks differ
	// by message: SubscribeUpdate accepts forward 0, and TrackStatus accepts filter 9 where
	// Subscribe already refuses 5. In the case with the bad parameter list, 0x40 0x41 is a count
	// of 65, refused as TooMany although no parameter follows, so the count is judged before the
	// entries are read.
	const Case cases[] = {
		{"Subscribe", error_of<Subscribe>, subscribe_head + ByteList{0x02, 0x01, 0x02, 0x00}, std::nullopt},
		{"Subscribe forward 0", error_of<Subscribe>, subscribe_head + ByteList{0x02, 0x00, 0x02, 0x00},
		 DecodeError::Unsupported},
		{"Subscribe forward 2", error_of<Subscribe>, subscribe_head + ByteList{0x02, 0x02, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"Subscribe group order 3", error_of<Subscribe>, subscribe_head + ByteList{0x03, 0x01, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"Subscribe filter 0", error_of<Subscribe>, subscribe_head + ByteList{0x02, 0x01, 0x00, 0x00},
		 DecodeError::InvalidValue},
		{"Subscribe filter 5", error_of<Subscribe>, subscribe_head + ByteList{0x02, 0x01, 0x05, 0x00},
		 DecodeError::InvalidValue},
		{"Subscribe absolute start", error_of<Subscribe>,
		 subscribe_head + ByteList{0x02, 0x01, 0x03, 0x05, 0x06, 0x00}, std::nullopt},
		{"Subscribe absolute start without location", error_of<Subscribe>,
		 subscribe_head + ByteList{0x02, 0x01, 0x03}, DecodeError::Short},
		{"Subscribe with a bad parameter list", error_of<Subscribe>,
		 subscribe_head + ByteList{0x02, 0x01, 0x02, 0x40, 0x41}, DecodeError::TooMany},
		{"SubscribeOk", error_of<SubscribeOk>, {0x01, 0x02, 0x00, 0x09, 0x00, 0x00}, std::nullopt},
		{"SubscribeOk expires 5",
		 error_of<SubscribeOk>,
		 {0x01, 0x02, 0x05, 0x02, 0x00, 0x00},
		 DecodeError::Unsupported},
		{"SubscribeOk with content",
		 error_of<SubscribeOk>,
		 {0x01, 0x02, 0x00, 0x02, 0x01, 0x07, 0x08, 0x00},
		 std::nullopt},
		{"SubscribeOk content exists 2",
		 error_of<SubscribeOk>,
		 {0x01, 0x02, 0x00, 0x02, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"SubscribeError", error_of<SubscribeError>, ByteList{0x01, 0x02} + text("no"), std::nullopt},
		{"SubscribeError cut", error_of<SubscribeError>, {0x01, 0x02, 0x05, 'n'}, DecodeError::Short},
		{"SubscribeUpdate forward 0",
		 error_of<SubscribeUpdate>,
		 {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x00},
		 std::nullopt},
		{"SubscribeUpdate forward 2",
		 error_of<SubscribeUpdate>,
		 {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"PublishDone", error_of<PublishDone>, {0x01, 0x40, 0xC8, 0x00, 0x00}, std::nullopt},
		{"GoAway", error_of<GoAway>, text("https://relay"), std::nullopt},
		{"GoAway invalid UTF-8",
		 error_of<GoAway>,
		 {0x01, 0xFF},
		 DecodeError::InvalidString(Utf8Error{{0xFF}, 0})},
		{"PublishNamespace", error_of<PublishNamespace>, ByteList{0x00, 0x01} + text("a") + ByteList{0x00},
		 std::nullopt},
		{"PublishNamespace without parameters", error_of<PublishNamespace>, ByteList{0x00, 0x01} + text("a"),
		 DecodeError::Short},
		{"PublishNamespaceCancel", error_of<PublishNamespaceCancel>,
		 ByteList{0x01} + text("a") + ByteList{0x01} + text("x"), std::nullopt},
		{"SubscribeNamespace", error_of<SubscribeNamespace>, {0x01, 0x00, 0x00}, std::nullopt},
		{"SubscribeNamespaceError", error_of<SubscribeNamespaceError>, ByteList{0x01, 0x02} + text(""),
		 std::nullopt},
		{"Publish", error_of<Publish>, publish_head + ByteList{0x02, 0x00, 0x01, 0x00}, std::nullopt},
		{"Publish content exists 2", error_of<Publish>, publish_head + ByteList{0x02, 0x02, 0x01, 0x00},
		 DecodeError::InvalidValue},
		{"Publish group order 3", error_of<Publish>, publish_head + ByteList{0x03, 0x00, 0x01, 0x00},
		 DecodeError::InvalidValue},
		{"Publish forward 2", error_of<Publish>, publish_head + ByteList{0x02, 0x00, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"Fetch standalone", error_of<Fetch>,
		 ByteList{0x01, 0x00, 0x02, 0x01, 0x01} + text("a") + text("t") +
			 ByteList{0x01, 0x02, 0x03, 0x04, 0x00},
		 std::nullopt},
		{"Fetch type 4",
		 error_of<Fetch>,
		 {0x01, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00},
		 DecodeError::InvalidValue},
		{"Fetch type 0", error_of<Fetch>, {0x01, 0x00, 0x02, 0x00, 0x00}, DecodeError::InvalidValue},
		{"Fetch group order 3",
		 error_of<Fetch>,
		 {0x01, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00},
		 DecodeError::InvalidValue},
		{"FetchOk", error_of<FetchOk>, {0x01, 0x02, 0x01, 0x00, 0x00, 0x00}, std::nullopt},
		{"FetchOk end of track 2",
		 error_of<FetchOk>,
		 {0x01, 0x02, 0x02, 0x00, 0x00, 0x00},
		 DecodeError::InvalidValue},
		{"FetchOk group order 3",
		 error_of<FetchOk>,
		 {0x01, 0x03, 0x00, 0x00, 0x00, 0x00},
		 DecodeError::InvalidValue},
		{"FetchError", error_of<FetchError>, ByteList{0x01, 0x02} + text("x"), std::nullopt},
		{"TrackStatus filter 9", error_of<TrackStatus>,
		 ByteList{0x01, 0x01} + text("a") + text("t") + ByteList{0x00, 0x02, 0x01, 0x09, 0x00}, std::nullopt},
		{"TrackStatus group order 3", error_of<TrackStatus>,
		 ByteList{0x01, 0x01} + text("a") + text("t") + ByteList{0x00, 0x03, 0x01, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"TrackStatus forward 2", error_of<TrackStatus>,
		 ByteList{0x01, 0x01} + text("a") + text("t") + ByteList{0x00, 0x02, 0x02, 0x02, 0x00},
		 DecodeError::InvalidValue},
		{"MaxRequestId empty", error_of<MaxRequestId>, {}, DecodeError::Short},
		{"Unsubscribe empty", error_of<Unsubscribe>, {}, DecodeError::Short},
		{"PublishNamespaceDone", error_of<PublishNamespaceDone>, ByteList{0x01} + text("a"), std::nullopt},
	};
	for (const auto &c : cases) {
		const auto error = c.decode(c.body);
		// Compares the optionals whole, so an accepted body that should fail is reported just like
		// a wrong error.
		EXPECT_EQ(error, c.error) << c.name << ": " << (error ? debug_string(*error) : "ok");
	}
}

TEST(ControlMessage, SubscribeKeepsTheFilterAlone)
{
	// After the names come priority 5, group order 1, forward 1 and filter 4, then the start
	// location 7, 8, the end group 9 and no parameters.
	const ByteList body = ByteList{0x09, 0x01} + text("ns") + text("video") +
			      ByteList{0x05, 0x01, 0x01, 0x04, 0x07, 0x08, 0x09, 0x00};
	// Starts at a value the decoder could not leave behind, so the 0 checked at the end must have
	// been written by decode_all.
	size_t left = 99;
	auto subscribe = decode_all<Subscribe>(body, &left);
	ASSERT_TRUE(subscribe.ok());
	EXPECT_EQ(subscribe->request_id, 9u);
	EXPECT_EQ(subscribe->track_namespace, Path("ns"));
	EXPECT_EQ(subscribe->track_name, "video");
	EXPECT_EQ(subscribe->subscriber_priority, 5u);
	EXPECT_EQ(subscribe->group_order, GroupOrder::Ascending);
	EXPECT_EQ(subscribe->filter_type, FilterType::AbsoluteRange);
	EXPECT_EQ(left, 0u) << "the start location and end group are read";
}

TEST(ControlMessage, PublishKeepsTheLargestLocationOnlyWithContent)
{
	// Ends with alias 3 and group order 2, so the next byte appended is the content flag.
	const ByteList head = ByteList{0x07, 0x01} + text("ns") + text("t") + ByteList{0x03, 0x02};
	// Content 1, location 5, 6, forward 1 and no parameters. The two location bytes are there only
	// because the flag is 1.
	auto with = decode_all<Publish>(head + ByteList{0x01, 0x05, 0x06, 0x01, 0x00});
	ASSERT_TRUE(with.ok());
	ASSERT_TRUE(with->largest_location.has_value());
	EXPECT_EQ(*with->largest_location, (Location{5, 6}));
	EXPECT_EQ(with->track_alias, 3u);
	EXPECT_TRUE(with->forward);

	// Content 0, forward 0 and no parameters. A decoder that read a location regardless would take
	// the last two bytes for it and find nothing left for forward.
	auto without = decode_all<Publish>(head + ByteList{0x00, 0x00, 0x00});
	ASSERT_TRUE(without.ok());
	EXPECT_FALSE(without->largest_location.has_value());
	EXPECT_FALSE(without->forward);
}

TEST(ControlMessage, FetchKeepsTheJoiningFields)
{
	// Request id 1, priority 0, group order 2 and fetch type 2, followed by the joined request 4,
	// offset 0 and no parameters.
	auto relative = decode_all<Fetch>({0x01, 0x00, 0x02, 0x02, 0x04, 0x00, 0x00});
	ASSERT_TRUE(relative.ok());
	// get_if gives null when the variant holds another kind of fetch, so the assertion on the
	// pointer checks the kind before the fields are read.
	const auto *joining = std::get_if<FetchRelativeJoining>(&relative->fetch_type);
	ASSERT_NE(joining, nullptr);
	EXPECT_EQ(joining->subscriber_request_id, 4u);
	EXPECT_EQ(joining->group_offset, 0u);

	// Fetch type 3 has the same layout as type 2, but its second number is the group id itself and
	// not an offset, hence 9 here.
	auto absolute = decode_all<Fetch>({0x01, 0x00, 0x02, 0x03, 0x04, 0x09, 0x00});
	ASSERT_TRUE(absolute.ok());
	const auto *at = std::get_if<FetchAbsoluteJoining>(&absolute->fetch_type);
	ASSERT_NE(at, nullptr);
	EXPECT_EQ(at->group_id, 9u);
}

TEST(ControlMessage, DecodersLeaveTrailingBytesForTheCaller)
{
	size_t left = 0;
	// 0x0a is the whole message and 0x01 is surplus. The decoder succeeds all the same, so a
	// caller that wants the body used up must check what remains.
	auto max = decode_all<MaxRequestId>({0x0a, 0x01}, &left);
	ASSERT_TRUE(max.ok());
	EXPECT_EQ(max->request_id, 10u);
	EXPECT_EQ(left, 1u);
}

TEST(ControlMessage, RenderingsNameTheFieldsAndEscapePeerText)
{
	// The name contains a real line break. It must be rendered as a backslash and an n, so that
	// text chosen by the peer cannot start a new line in a log.
	const Subscribe subscribe{3, Path("room"), "bad\nname", 1, GroupOrder::Descending, FilterType::LargestObject};
	EXPECT_EQ(debug_string(subscribe),
		  "Subscribe { request_id: RequestId(3), track_namespace: Path(\"room\"), track_name: \"bad\\nname\", "
		  "subscriber_priority: 1, group_order: Descending, filter_type: LargestObject }");
	EXPECT_EQ(debug_string(FetchCancel{7}), "FetchCancel { request_id: RequestId(7) }");
	// Control characters without a short form come out as hex, here the byte 0x1b as \x1b.
	EXPECT_EQ(debug_string(request_error<PublishNamespaceError>(1, 2, "x\x1b")),
		  "PublishNamespaceError { request_id: RequestId(1), error_code: 2, reason_phrase: \"x\\x1b\" }");
}
