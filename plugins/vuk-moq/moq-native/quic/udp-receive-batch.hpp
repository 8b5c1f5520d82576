// Receiving many UDP datagrams in one system call: recvmmsg into buffers kept for the socket's
// life, and the kernel's coalesced receives (GRO) split back into the datagrams they carry.
#pragma once

#include <asio/ip/udp.hpp>

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace moq_native {

class UdpReceiveBatch {
      public:
	struct Datagram {
		const uint8_t *data;
		size_t size;
		const asio::ip::udp::endpoint *from;
	};

	// Asks the kernel to coalesce datagrams of one sender where it can; without GRO they come one
	// message each.
	explicit UdpReceiveBatch(int socket);
	UdpReceiveBatch(const UdpReceiveBatch &) = delete;
	UdpReceiveBatch &operator=(const UdpReceiveBatch &) = delete;

	// What the socket has queued, up to one call's worth, without waiting; empty when nothing was
	// there. The datagrams point into the batch's buffers until the next call.
	std::span<const Datagram> receive();
	// The last call took as many messages as it could: more may be queued.
	bool filled() const { return filled_; }

	static constexpr size_t messages = 32;

      private:
	// A coalesced message holds at most what one UDP message may carry.
	static constexpr size_t message_room = 65536;

	int socket_;
	std::unique_ptr<uint8_t[]> buffers_;
	std::array<mmsghdr, messages> headers_{};
	std::array<iovec, messages> vectors_{};
	std::array<asio::ip::udp::endpoint, messages> senders_{};
	struct Control {
		alignas(cmsghdr) uint8_t bytes[CMSG_SPACE(sizeof(int))];
	};
	std::array<Control, messages> controls_{};
	std::vector<Datagram> datagrams_;
	bool filled_ = false;
};

} // namespace moq_native
