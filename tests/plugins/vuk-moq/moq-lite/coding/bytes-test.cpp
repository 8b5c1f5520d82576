// Byte buffers: zero-copy splits that survive later growth of the buffer they came from.
#include <gtest/gtest.h>

#include "moq-lite/coding/bytes.hpp"

#include <algorithm>
#include <string>
#include <vector>

using namespace moq_lite;

namespace {

std::string text_of(const BytesMut &buffer)
{
	return std::string(buffer.span().begin(), buffer.span().end());
}

void append_text(BytesMut &buffer, std::string_view text)
{
	buffer.append(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

} // namespace

TEST(Bytes, SplitsShareTheStorage)
{
	Bytes all = Bytes::copy_from(std::string_view("hello world"));
	// split_to returns the front and leaves the tail in the object, while split_off below does the
	// reverse: it keeps the front and returns the tail.
	Bytes front = all.split_to(5);
	EXPECT_EQ(front.text(), "hello");
	EXPECT_EQ(all.text(), " world");
	EXPECT_TRUE(front.shares_storage_with(all));
	Bytes rest = all.split_off(1);
	EXPECT_EQ(all.text(), " ");
	EXPECT_EQ(rest.text(), "world");
	EXPECT_EQ(rest.slice(1, 3).text(), "or");
	// Equality goes by content: this copy of "or" has storage of its own, as the next check shows,
	// and still equals the slice.
	EXPECT_EQ(Bytes::copy_from(std::string_view("or")), rest.slice(1, 3));
	EXPECT_FALSE(Bytes::copy_from(std::string_view("or")).shares_storage_with(rest));
}

TEST(BytesMut, HandedOutChunksSurviveGrowthAndReuse)
{
	BytesMut buffer;
	append_text(buffer, "abcdef");
	Bytes chunk = buffer.split_to(3);
	EXPECT_EQ(chunk.text(), "abc");
	EXPECT_EQ(text_of(buffer), "def");
	// A thousand bytes go in behind "def", then the buffer is cleared and written again. Neither
	// the growth nor the reuse may reach the three bytes that the chunk still refers to.
	for (int i = 0; i < 100; ++i)
		append_text(buffer, "0123456789");
	buffer.clear();
	append_text(buffer, "xyz");
	EXPECT_EQ(chunk.text(), "abc") << "the chunk keeps its bytes";
	EXPECT_EQ(text_of(buffer), "xyz");
}

TEST(BytesMut, CompactsInPlaceWhenNothingIsHandedOut)
{
	BytesMut buffer(64);
	append_text(buffer, std::string(60, 'a'));
	// Two of the sixty bytes remain, at offset 58 of the 64 asked for. Twenty more do not fit in
	// the four bytes behind them, but 22 in all fit once the content moves to the front, so data()
	// has to change.
	buffer.advance(58);
	const uint8_t *before = buffer.data();
	append_text(buffer, std::string(20, 'b'));
	EXPECT_EQ(text_of(buffer), "aa" + std::string(20, 'b'));
	EXPECT_NE(buffer.data(), before);
}

TEST(BytesMut, PrepareAndCommitAppendWhatAReadFilled)
{
	BytesMut buffer;
	append_text(buffer, "ab");
	// The room may be larger than asked for, and its bytes count as content only after commit.
	// Four are requested and two written, so two are committed, as after a read that came up
	// short.
	auto room = buffer.prepare(4);
	ASSERT_GE(room.size(), 4u);
	room[0] = 'c';
	room[1] = 'd';
	buffer.commit(2);
	EXPECT_EQ(text_of(buffer), "abcd");
	Bytes frozen = buffer.freeze();
	EXPECT_EQ(frozen.text(), "abcd");
	EXPECT_TRUE(buffer.empty());
}

TEST(BytesMut, BlocksStayBoundedWhileEveryChunkIsHandedOut)
{
	// A stream reader hands out each frame as it arrives and the frames stay alive.
	BytesMut buffer;
	std::vector<Bytes> kept;
	size_t largest_room = 0;
	for (int i = 0; i < 4000; ++i) {
		append_text(buffer, std::string(1000, 'f'));
		largest_room = std::max(largest_room, buffer.spare_capacity());
		kept.push_back(buffer.split_to(1000));
	}
	// Four million bytes pass through, but at most 1000 are unread at a time. If bytes already
	// handed out counted towards the next block's size, the spare room would grow with the total
	// and break this bound.
	EXPECT_LT(largest_room, size_t(128 * 1024));
	EXPECT_EQ(kept.back().text(), std::string(1000, 'f'));
}

TEST(BytesMut, GrowsGeometricallyWithItsOwnContent)
{
	BytesMut buffer;
	int moves = 0;
	const uint8_t *where = nullptr;
	// With doubling, about twenty moves reach 2^20 bytes, whereas growth by a fixed step would
	// need a number of moves proportional to the size. The null start makes the first block count
	// as a move too.
	for (int i = 0; i < 1 << 20; ++i) {
		append_text(buffer, "x");
		if (buffer.data() != where) {
			where = buffer.data();
			++moves;
		}
	}
	EXPECT_EQ(buffer.size(), size_t(1) << 20);
	EXPECT_LT(moves, 40) << "the content is copied a logarithmic number of times";
}
