// The lite wire messages: every worked example both ways, and the decoders' edge cases.
#include <gtest/gtest.h>

#include "lite-peer.hpp"
#include "moq-lite/stream/reader.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"

using namespace moq_lite;
using namespace lite_test;

namespace {

// Decodes one message and checks that every byte was consumed.
template <class Decode> auto decode_all(const ByteList &bytes, Decode &&decode)
{
	Cursor cursor(bytes);
	auto decoded = decode(cursor);
	// Leftover bytes are checked on success only, since a failed decode may stop anywhere. The
	// error itself is returned for the caller to judge.
	if (decoded) {
		EXPECT_EQ(cursor.remaining(), 0u) << "bytes left over";
	}
	return decoded;
}

// Encodes through a real Writer into an in-memory stream and returns what arrives at the other
// end. This covers the version-dependent path, which calling an encode function directly does not.
template <class M> ByteList through_writer(const M &message, uint64_t version)
{
	auto stream = memory_test_stream();
	Writer writer(std::move(stream.local.send), version);
	auto writing = writer.encode(message);
	// A single poll must complete the write, as no runtime is there to resume it.
	EXPECT_TRUE(writing.poll().has_value());
	return stream.peer.recv->take();
}

} // namespace

TEST(LiteMessages, AnAnnounceStreamForEveryBroadcast)
{
	// The stream type is a bare varint with no size in front, unlike the request that follows it.
	EXPECT_EQ(through_writer(lite::BiStreamType::Announce, lite_version_2), ByteList{0x01});
	// The size 1 covers a single byte, the zero length of the empty path.
	EXPECT_EQ(encoded([](BytesMut &b) { lite_encode_announce_request(Path(), b); }), (ByteList{0x01, 0x00}));
	auto request = decode_all({0x01, 0x00}, lite_decode_announce_request);
	ASSERT_TRUE(request.ok());
	EXPECT_TRUE(request->prefix.empty());
}

TEST(LiteMessages, AnAnnounceListOfTwoPaths)
{
	// The size 6 covers the count 2, then 0x01 with "a" (two bytes) and 0x02 with "bc" (three
	// bytes): 1 + 2 + 3.
	const ByteList bytes = {0x06, 0x02, 0x01, 0x61, 0x02, 0x62, 0x63};
	const std::vector<Path> paths = {Path("a"), Path("bc")};
	EXPECT_EQ(encoded([&](BytesMut &b) { lite_encode_announce_list(paths, b); }), bytes);
	auto list = decode_all(bytes, lite_decode_announce_list);
	ASSERT_TRUE(list.ok());
	EXPECT_EQ(list->paths, paths);
}

// The first body byte tells the kinds apart, 0x00 for ended and 0x01 for active. The size is 3
// each time: the status, the path length and one letter.
TEST(LiteMessages, AnnouncesOfBothKinds)
{
	const struct {
		lite::Announce announce;
		ByteList bytes;
	} cases[] = {
		{lite::Announce::Ended(Path("a")), {0x03, 0x00, 0x01, 0x61}},
		{lite::Announce::Active(Path("a")), {0x03, 0x01, 0x01, 0x61}},
		{lite::Announce::Ended(Path("x")), {0x03, 0x00, 0x01, 0x78}},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(encoded([&](BytesMut &b) { lite_encode_announce(c.announce, b); }), c.bytes);
		auto decoded = decode_all(c.bytes, lite_decode_announce);
		ASSERT_TRUE(decoded.ok());
		EXPECT_EQ(decoded.value(), c.announce) << lite::debug_string(c.announce);
	}
}

TEST(LiteMessages, ASubscribeStreamForOneTrack)
{
	const lite::Subscribe subscribe{0, Path("a"), "v", 2};
	// After the size 6 come id 0, the broadcast "a" and the track "v", each with its length, and
	// the priority 2.
	const ByteList body = {0x06, 0x00, 0x01, 0x61, 0x01, 0x76, 0x02};
	EXPECT_EQ(through_writer(lite::BiStreamType::Subscribe, lite_version_2), ByteList{0x02});
	EXPECT_EQ(encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); }), body);
	auto decoded = decode_all(body, lite_decode_subscribe);
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(decoded.value(), subscribe);
}

// The first version carries the priority in the reply and the second sends an empty body, so the
// priority 2 given to the encoder is lost there and decodes as 0.
TEST(LiteMessages, TheSubscribeReplyDependsOnTheVersion)
{
	EXPECT_EQ(encoded([](BytesMut &b) { lite_encode_subscribe_ok(2, lite_version_1, b); }), (ByteList{0x01, 0x02}));
	EXPECT_EQ(encoded([](BytesMut &b) { lite_encode_subscribe_ok(2, lite_version_2, b); }), ByteList{0x00});
	EXPECT_EQ(through_writer(lite::SubscribeOk{2}, lite_version_1), (ByteList{0x01, 0x02}));
	EXPECT_EQ(through_writer(lite::SubscribeOk{2}, lite_version_2), ByteList{0x00});

	// A row with a priority expects success. In a row without one, error is what the decoder must
	// return; in the others it is not looked at.
	struct Case {
		uint64_t version;
		ByteList bytes;
		std::optional<uint8_t> priority;
		DecodeError error = DecodeError::Short;
	};
	// A body of the wrong size is an error in both versions: Short when the priority is missing,
	// Long when bytes are left. The unknown version 0x1234 is read like the second version.
	const Case cases[] = {
		{lite_version_1, {0x01, 0x07}, 7},
		{lite_version_1, {0x00}, std::nullopt, DecodeError::Short},
		{lite_version_1, {0x02, 0x07, 0x00}, std::nullopt, DecodeError::Long},
		{lite_version_2, {0x01, 0x07}, std::nullopt, DecodeError::Long},
		{lite_version_2, {0x00}, 0},
		{0x1234, {0x00}, 0},
	};
	for (const auto &c : cases) {
		Cursor cursor(c.bytes);
		auto decoded = lite_decode_subscribe_ok(cursor, c.version);
		if (c.priority) {
			ASSERT_TRUE(decoded.ok()) << debug_string(decoded.error());
			EXPECT_EQ(decoded->priority, *c.priority);
		} else {
			ASSERT_FALSE(decoded.ok());
			EXPECT_EQ(decoded.error(), c.error);
		}
	}
}

TEST(LiteMessages, AnEmptyFirstVersionReplyFailsShortWhenTheStreamEnds)
{
	auto stream = memory_test_stream();
	Reader reader(std::move(stream.local.recv), lite_version_1);
	stream.peer.send->push(ByteList{0x00});
	// A body that is too short may still be completed by later bytes, so the reader stays pending
	// instead of failing.
	EXPECT_FALSE(reader.decode<lite::SubscribeOk>().poll()) << "waits for the byte";
	stream.peer.send->finish();
	// After the end of the stream nothing more can come, and the same short body is now reported
	// as an error.
	auto decoded = reader.decode<lite::SubscribeOk>().poll();
	ASSERT_TRUE(decoded && !decoded->ok());
	EXPECT_EQ(decoded->error(), Error::Decode(DecodeError::Short));
}

TEST(LiteMessages, AGroupStreamHeaderAndFrame)
{
	EXPECT_EQ(through_writer(lite::UniStreamType::Group, lite_version_2), ByteList{0x00});
	EXPECT_EQ(encoded([](BytesMut &b) { lite_encode_group_header(0, 5, b); }), (ByteList{0x02, 0x00, 0x05}));
	auto header = decode_all({0x02, 0x00, 0x05}, lite_decode_group_header);
	ASSERT_TRUE(header.ok());
	EXPECT_EQ(header.value(), (lite::GroupHeader{0, 5}));
	// The frame size is a plain varint with no message size around it.
	EXPECT_EQ(through_writer(uint64_t(3), lite_version_2), ByteList{0x03}) << "a frame's size varint";
}

// A notice has no separate flag for a missing value: zero on the wire means absent, so a value of
// zero cannot be expressed.
TEST(LiteMessages, SessionNoticesZeroIsAbsent)
{
	auto absent = decode_all({0x01, 0x00}, lite_decode_session_notice);
	ASSERT_TRUE(absent.ok());
	EXPECT_EQ(absent->value, std::nullopt);
	// 0x40, 0x05 is 5 written in two bytes. The longer form is accepted, and the size 2 counts the
	// bytes actually used.
	auto present = decode_all({0x02, 0x40, 0x05}, lite_decode_session_notice);
	ASSERT_TRUE(present.ok());
	EXPECT_EQ(present->value, 5u);
}

// The same number means different things by direction: 0 is Reserved on a bidirectional stream and
// Group on a unidirectional one. Each row is therefore decoded twice, with a fresh cursor each
// time.
TEST(LiteMessages, StreamTypes)
{
	struct Case {
		ByteList bytes;
		std::optional<lite::BiStreamType> bi;
		bool uni_is_group;
	};
	// 0x40, 0x07 is a two-byte 7 and is unknown like 3, while 0x40, 0x00 is a two-byte 0 and must
	// decode like the single byte 0x00.
	const Case cases[] = {
		{{0x00}, lite::BiStreamType::Reserved, true},
		{{0x01}, lite::BiStreamType::Announce, false},
		{{0x02}, lite::BiStreamType::Subscribe, false},
		{{0x03}, std::nullopt, false},
		{{0x40, 0x07}, std::nullopt, false},
		{{0x40, 0x00}, lite::BiStreamType::Reserved, true},
	};
	for (const auto &c : cases) {
		Cursor bi_cursor(c.bytes);
		auto bi = lite_decode_bi_stream_type(bi_cursor);
		if (c.bi)
			EXPECT_EQ(bi.value(), *c.bi);
		else
			EXPECT_EQ(bi.error(), DecodeError::InvalidValue);
		Cursor uni_cursor(c.bytes);
		auto uni = lite_decode_uni_stream_type(uni_cursor);
		if (c.uni_is_group)
			EXPECT_TRUE(uni.ok());
		else
			EXPECT_EQ(uni.error(), DecodeError::InvalidValue);
	}
	// No bytes at all is Short and not InvalidValue, which lets a reader wait for more instead of
	// rejecting the stream.
	Cursor empty(std::span<const uint8_t>{});
	EXPECT_EQ(lite_decode_bi_stream_type(empty).error(), DecodeError::Short);
}

TEST(LiteMessages, DecodingEdgeCases)
{
	// Each row sets exactly one of the two function pointers, because the decoders return
	// different types. The loop takes the subscribe decoder when decode is null.
	struct Case {
		const char *what;
		ByteList bytes;
		DecodeError error;
		Result<lite::Announce, DecodeError> (*decode)(Cursor &) = nullptr;
		Result<lite::Subscribe, DecodeError> (*decode_subscribe)(Cursor &) = nullptr;
	};
	// The size bounds what a decoder may read. With size 2 the path's letter lies outside the body
	// and the result is Short, although the byte is there. With size 4 and all four bytes present,
	// the unused last one gives Long; with only three present it is Short.
	const Case cases[] = {
		{"announce status 2", {0x03, 0x02, 0x01, 0x61}, DecodeError::InvalidValue, lite_decode_announce},
		{"announce of size 0", {0x00}, DecodeError::Short, lite_decode_announce},
		{"announce one byte too long", {0x04, 0x01, 0x01, 0x61, 0x00}, DecodeError::Long, lite_decode_announce},
		{"announce waiting for its extra byte",
		 {0x04, 0x01, 0x01, 0x61},
		 DecodeError::Short,
		 lite_decode_announce},
		{"announce size too small", {0x02, 0x01, 0x01, 0x61}, DecodeError::Short, lite_decode_announce},
		{"announce path not UTF-8",
		 {0x03, 0x01, 0x01, 0xff},
		 DecodeError::InvalidString(Utf8Error{{0xff}, 0}),
		 lite_decode_announce},
		{"subscribe without priority",
		 {0x05, 0x00, 0x01, 0x61, 0x01, 0x76},
		 DecodeError::Short,
		 nullptr,
		 lite_decode_subscribe},
		{"subscribe broadcast not UTF-8",
		 {0x07, 0x00, 0x02, 0xc3, 0x28, 0x01, 0x76, 0x02},
		 DecodeError::InvalidString(Utf8Error{{0xc3, 0x28}, 0}),
		 nullptr,
		 lite_decode_subscribe},
		{"subscribe track not UTF-8",
		 {0x06, 0x00, 0x01, 0x61, 0x01, 0x80, 0x02},
		 DecodeError::InvalidString(Utf8Error{{0x80}, 0}),
		 nullptr,
		 lite_decode_subscribe},
	};
	for (const auto &c : cases) {
		Cursor cursor(c.bytes);
		if (c.decode) {
			auto decoded = c.decode(cursor);
			ASSERT_FALSE(decoded.ok()) << c.what;
			EXPECT_EQ(decoded.error(), c.error) << c.what;
		} else {
			auto decoded = c.decode_subscribe(cursor);
			ASSERT_FALSE(decoded.ok()) << c.what;
			EXPECT_EQ(decoded.error(), c.error) << c.what;
		}
	}
}

TEST(LiteMessages, MoreErrorsOfTheOtherMessages)
{
	// The size 3 takes in 0x09, which is left over after the id 0 and the sequence 5. The request
	// and the notice below have one surplus byte in the same way.
	const ByteList header_bytes = {0x03, 0x00, 0x05, 0x09};
	Cursor header_long(header_bytes);
	EXPECT_EQ(lite_decode_group_header(header_long).error(), DecodeError::Long);
	const ByteList request_long = {0x02, 0x00, 0x00};
	Cursor request_cursor(request_long);
	EXPECT_EQ(lite_decode_announce_request(request_cursor).error(), DecodeError::Long);
	const ByteList notice_long = {0x02, 0x01, 0x01};
	Cursor notice_cursor(notice_long);
	EXPECT_EQ(lite_decode_session_notice(notice_cursor).error(), DecodeError::Long);
	// The count promises two paths. The first is "a"; the second claims five bytes where the body
	// has already ended.
	const ByteList list_bad = {0x04, 0x02, 0x01, 0x61, 0x05};
	Cursor list_cursor(list_bad);
	EXPECT_EQ(lite_decode_announce_list(list_cursor).error(), DecodeError::Short) << "the second path is cut";
}

TEST(LiteMessages, AnEmptyAnnounceListIsOneCountByte)
{
	EXPECT_EQ(encoded([](BytesMut &b) { lite_encode_announce_list({}, b); }), (ByteList{0x01, 0x00}));
	auto list = decode_all({0x01, 0x00}, lite_decode_announce_list);
	ASSERT_TRUE(list.ok());
	EXPECT_TRUE(list->paths.empty());
}

TEST(LiteMessages, AnAnnounceListCountIsNotTrustedForItsRoom)
{
	// A count of 1000000 with two paths present, and a count near 2^61: reserving either up front
	// would fail or take gigabytes.
	const ByteList few = {0x08, 0x80, 0x0f, 0x42, 0x40, 0x01, 0x61, 0x01, 0x62};
	// The size 8 covers the four-byte count (0x80, 0x0f, 0x42, 0x40 is 1000000) and two paths of
	// two bytes each. Decoding must run out at the third path.
	Cursor few_cursor(few);
	EXPECT_EQ(lite_decode_announce_list(few_cursor).error(), DecodeError::Short);
	// Here the count fills all eight bytes of the body, so not even the first path is present.
	// 0xdf holds the length bits 11 and the top of the value 2^61 - 1.
	const ByteList huge = {0x08, 0xdf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
	Cursor huge_cursor(huge);
	EXPECT_EQ(lite_decode_announce_list(huge_cursor).error(), DecodeError::Short);
}

TEST(LiteMessages, PathsAreNormalisedTrackNamesAreNot)
{
	// The path is sent as "/a//b/", six bytes. Outer slashes are dropped and a double one becomes
	// single, so it equals "a/b".
	const ByteList announce = {0x08, 0x01, 0x06, '/', 'a', '/', '/', 'b', '/'};
	auto decoded = decode_all(announce, lite_decode_announce);
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(decoded->path, Path("a/b"));
	EXPECT_EQ(decoded->path.text(), "a/b");

	// The broadcast "/a" is a path and loses its slash. The track name "/v//" is kept byte for
	// byte, so names that differ only in slashes stay different tracks.
	const ByteList subscribe = {0x0a, 0x01, 0x02, '/', 'a', 0x04, '/', 'v', '/', '/', 0x00};
	auto request = decode_all(subscribe, lite_decode_subscribe);
	ASSERT_TRUE(request.ok());
	EXPECT_EQ(request->broadcast.text(), "a");
	EXPECT_EQ(request->track, "/v//");
}

TEST(LiteMessages, LargeIdsAndLongNamesRoundTrip)
{
	// The id is 2^62 - 1, the largest a varint can hold, and 255 is the largest priority that fits
	// in a byte.
	const lite::Subscribe subscribe{(uint64_t(1) << 62) - 1, Path(std::string(70, 'p')), std::string(10000, 't'),
					255};
	auto bytes = encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); });
	// The body is a little over 10000 bytes, between 64 and 16383, so the top two bits of the size
	// are 01.
	EXPECT_EQ(bytes[0] >> 6, 1) << "a two-byte size";
	auto decoded = decode_all(bytes, lite_decode_subscribe);
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(decoded.value(), subscribe);

	auto header = encoded([](BytesMut &b) { lite_encode_group_header(uint64_t(1) << 40, 16384, b); });
	// One byte of size, eight for 2^40, which is beyond the four-byte limit of 2^30 - 1, and four
	// for 16384, the first number that no longer fits in two.
	EXPECT_EQ(header.size(), 1u + 8 + 4);
	EXPECT_EQ(decode_all(header, lite_decode_group_header).value(), (lite::GroupHeader{uint64_t(1) << 40, 16384}));
}

// An id of 2^62 is one past the largest varint. The encoders do not return an error for it but end
// the process, so callers must keep ids below that.
TEST(LiteMessagesDeathTest, AnIdOfTwoToTheSixtySecondStopsTheEncoder)
{
	EXPECT_DEATH(
		{
			BytesMut buffer;
			lite_encode_group_header(uint64_t(1) << 62, 0, buffer);
		},
		"u64 too large");
	// The subscribe encoder writes its id under the same limit; the empty path and name leave the
	// id as the only cause.
	EXPECT_DEATH(
		{
			BytesMut buffer;
			lite_encode_subscribe({uint64_t(1) << 62, Path(), "", 0}, buffer);
		},
		"u64 too large");
}
