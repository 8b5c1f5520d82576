// The receive buffer of a QUIC stream: bytes come out in the order they went in, across reads of
// any size and the dropping of what was read.
#include "moq-native/quic/stream.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using moq_native::ReceivedBytes;

TEST(ReceivedBytes, GivesTheBytesInOrderAcrossReadsOfAnySize)
{
	ReceivedBytes received;
	std::vector<uint8_t> sent, read;
	uint8_t next = 0;
	// Appends of 7 bytes against reads of 1 to 11, so that reads end inside, at and across appends.
	for (int round = 0; round < 200; ++round) {
		std::vector<uint8_t> chunk(7);
		for (auto &byte : chunk)
			byte = next++;
		received.append(chunk.data(), chunk.size());
		sent.insert(sent.end(), chunk.begin(), chunk.end());
		uint8_t out[11];
		const size_t want = static_cast<size_t>(round % 11) + 1;
		const size_t got = received.take(out, want);
		EXPECT_EQ(got, std::min(want, sent.size() - read.size()));
		read.insert(read.end(), out, out + got);
		EXPECT_EQ(received.size(), sent.size() - read.size());
	}
	std::vector<uint8_t> rest(received.size());
	EXPECT_EQ(received.take(rest.data(), rest.size() + 5), rest.size());
	read.insert(read.end(), rest.begin(), rest.end());
	EXPECT_EQ(read, sent);
	EXPECT_TRUE(received.empty());
	uint8_t none[1];
	EXPECT_EQ(received.take(none, 1), 0u);
}

TEST(ReceivedBytes, ClearDropsWhatWasNotRead)
{
	ReceivedBytes received;
	const uint8_t bytes[] = {1, 2, 3};
	received.append(bytes, sizeof bytes);
	received.clear();
	EXPECT_TRUE(received.empty());
	EXPECT_EQ(received.size(), 0u);
}

} // namespace
