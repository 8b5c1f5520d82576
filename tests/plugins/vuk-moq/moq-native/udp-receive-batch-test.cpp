// Batched UDP receives: every datagram once, with its bytes and its sender, and a segmented send
// split back into its datagrams whether or not the kernel coalesced it.
#include "moq-native/quic/udp-receive-batch.hpp"

#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/udp.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using asio::ip::udp;
using moq_native::UdpReceiveBatch;
using vuk_test::wait_until;

// Port 0 gives each socket bound to this endpoint a port of its own, which is what tells the
// senders apart.
const udp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);

// The bytes count up from `first` and wrap at 256: size 3 from 254 gives 254, 255, 0. Datagrams
// with different first values differ from their first byte, so a swapped or shifted one shows.
std::vector<uint8_t> datagram_of(size_t size, uint8_t first)
{
	std::vector<uint8_t> bytes(size);
	for (size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<uint8_t>(first + i);
	return bytes;
}

// Everything received until `count` datagrams are in, by sender, in order of arrival.
std::map<udp::endpoint, std::vector<std::vector<uint8_t>>> receive_all(UdpReceiveBatch &batch, size_t count)
{
	std::map<udp::endpoint, std::vector<std::vector<uint8_t>>> received;
	size_t total = 0;
	// One receive may bring only some of the datagrams, so it is repeated until enough are in.
	// Bytes and sender are copied out, so the result does not depend on the batch afterwards.
	EXPECT_TRUE(wait_until([&] {
		for (const auto &datagram : batch.receive()) {
			received[*datagram.from].emplace_back(datagram.data, datagram.data + datagram.size);
			++total;
		}
		return total >= count;
	}));
	// The wait ends at `count` or more, so this is the check that catches a datagram delivered
	// twice.
	EXPECT_EQ(total, count);
	return received;
}

TEST(UdpReceiveBatch, GivesEveryDatagramWithItsBytesAndSender)
{
	asio::io_context io;
	udp::socket receiver(io, loopback);
	udp::socket first(io, loopback), second(io, loopback);
	UdpReceiveBatch batch(receiver.native_handle());
	// With nothing waiting, receive returns an empty batch and does not block.
	EXPECT_TRUE(batch.receive().empty());

	// More than one call takes, of sizes that cannot be coalesced with each other.
	std::vector<std::vector<uint8_t>> from_first, from_second;
	for (size_t i = 0; i < UdpReceiveBatch::messages + 8; ++i) {
		from_first.push_back(datagram_of(100 + i, static_cast<uint8_t>(i)));
		first.send_to(asio::buffer(from_first.back()), receiver.local_endpoint());
	}
	// A second sender with a one-byte and a 1200-byte datagram shows that each datagram is filed
	// under the socket it came from.
	from_second.push_back(datagram_of(1, 7));
	from_second.push_back(datagram_of(1200, 9));
	for (const auto &datagram : from_second)
		second.send_to(asio::buffer(datagram), receiver.local_endpoint());

	// Comparing whole vectors checks the order within each sender as well as sizes and bytes.
	auto received = receive_all(batch, from_first.size() + from_second.size());
	EXPECT_EQ(received[first.local_endpoint()], from_first);
	EXPECT_EQ(received[second.local_endpoint()], from_second);
	EXPECT_TRUE(batch.receive().empty());
}

TEST(UdpReceiveBatch, SplitsASegmentedSendBackIntoItsDatagrams)
{
	asio::io_context io;
	udp::socket receiver(io, loopback);
	udp::socket sender(io, loopback);
	UdpReceiveBatch batch(receiver.native_handle());

	// Ten full datagrams and a shorter last one, in one segmented message.
	constexpr uint16_t segment = 1200;
	// `sent` keeps the datagrams apart as the expected result, while `message` joins them into the
	// 10 * 1200 + 300 = 12300 bytes handed to the kernel in one call.
	std::vector<std::vector<uint8_t>> sent;
	std::vector<uint8_t> message;
	for (int i = 0; i < 11; ++i) {
		// Only the last piece may be shorter, because the kernel cuts the message every `segment`
		// bytes.
		sent.push_back(datagram_of(i == 10 ? 300 : segment, static_cast<uint8_t>(i)));
		message.insert(message.end(), sent.back().begin(), sent.back().end());
	}
	const udp::endpoint to = receiver.local_endpoint();
	iovec vector{message.data(), message.size()};
	// The buffer is accessed as a cmsghdr and so needs its alignment. CMSG_SPACE counts the
	// padding after the value, while CMSG_LEN, used for the header's own length below, leaves it
	// out.
	alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint16_t))] = {};
	msghdr header{};
	header.msg_name = const_cast<void *>(static_cast<const void *>(to.data()));
	header.msg_namelen = static_cast<socklen_t>(to.size());
	header.msg_iov = &vector;
	header.msg_iovlen = 1;
	header.msg_control = control;
	// Has to be set before CMSG_FIRSTHDR, which gives null when the control length cannot hold a
	// header.
	header.msg_controllen = sizeof control;
	cmsghdr *segmenting = CMSG_FIRSTHDR(&header);
	segmenting->cmsg_level = SOL_UDP;
	segmenting->cmsg_type = UDP_SEGMENT;
	segmenting->cmsg_len = CMSG_LEN(sizeof(uint16_t));
	// Copied bytewise, since CMSG_DATA does not promise a pointer aligned for the value's type.
	std::memcpy(CMSG_DATA(segmenting), &segment, sizeof segment);
	// A refused send says nothing about the receiving side, so the test is skipped and not failed.
	if (::sendmsg(sender.native_handle(), &header, 0) < 0)
		GTEST_SKIP() << "this kernel sends no segmented UDP: " << std::strerror(errno);

	auto received = receive_all(batch, sent.size());
	// The same eleven datagrams are expected whether they arrived one by one or merged into larger
	// buffers.
	EXPECT_EQ(received[sender.local_endpoint()], sent);
}

} // namespace
