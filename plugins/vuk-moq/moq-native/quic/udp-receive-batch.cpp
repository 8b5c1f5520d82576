// Receiving many UDP datagrams in one system call, coalesced receives split back into datagrams.
#include "moq-native/quic/udp-receive-batch.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>

#include <cstring>

namespace moq_native {

UdpReceiveBatch::UdpReceiveBatch(int socket)
    : socket_(socket), buffers_(std::make_unique_for_overwrite<uint8_t[]>(messages * message_room))
{
	const int on = 1;
	// Refused by kernels without it; then every message is one datagram.
	(void)::setsockopt(socket_, SOL_UDP, UDP_GRO, &on, sizeof on);
	// Up to a few datagrams per coalesced message, and one per message without coalescing.
	datagrams_.reserve(messages * 4);
}

std::span<const UdpReceiveBatch::Datagram> UdpReceiveBatch::receive()
{
	datagrams_.clear();
	for (size_t i = 0; i < messages; ++i) {
		vectors_[i] = {buffers_.get() + i * message_room, message_room};
		msghdr &header = headers_[i].msg_hdr;
		header = {};
		header.msg_name = senders_[i].data();
		header.msg_namelen = static_cast<socklen_t>(senders_[i].capacity());
		header.msg_iov = &vectors_[i];
		header.msg_iovlen = 1;
		header.msg_control = controls_[i].bytes;
		header.msg_controllen = sizeof controls_[i].bytes;
	}
	const int received = ::recvmmsg(socket_, headers_.data(), messages, MSG_DONTWAIT, nullptr);
	filled_ = received == static_cast<int>(messages);
	for (int i = 0; i < received; ++i) {
		msghdr &header = headers_[static_cast<size_t>(i)].msg_hdr;
		asio::ip::udp::endpoint &sender = senders_[static_cast<size_t>(i)];
		sender.resize(header.msg_namelen);
		const size_t size = headers_[static_cast<size_t>(i)].msg_len;
		// A truncated message is not a datagram anyone sent.
		if (header.msg_flags & MSG_TRUNC)
			continue;
		size_t segment = size;
		for (cmsghdr *control = CMSG_FIRSTHDR(&header); control; control = CMSG_NXTHDR(&header, control)) {
			if (control->cmsg_level == SOL_UDP && control->cmsg_type == UDP_GRO) {
				int value = 0;
				std::memcpy(&value, CMSG_DATA(control), sizeof value);
				if (value > 0)
					segment = static_cast<size_t>(value);
			}
		}
		const uint8_t *bytes = buffers_.get() + static_cast<size_t>(i) * message_room;
		for (size_t offset = 0; offset < size; offset += segment)
			datagrams_.push_back({bytes + offset, std::min(segment, size - offset), &sender});
	}
	return datagrams_;
}

} // namespace moq_native
