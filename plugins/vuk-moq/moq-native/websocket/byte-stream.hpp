// The byte streams a WebSocket connection runs on: a TCP connection, or TLS over one. Reads and
// writes are tasks on the runtime; one read and one write may be under way at the same time.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"

#include <asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace moq_native {

class ByteStream {
      public:
	virtual ~ByteStream() = default;

	// Some bytes into the span (not empty): their count, 0 at the end of the stream.
	virtual moq_lite::Task<moq_lite::Result<size_t, std::string>> read_some(std::span<uint8_t> into) = 0;
	// Every byte, in order.
	virtual moq_lite::Task<moq_lite::Result<void, std::string>> write_all(std::span<const uint8_t> bytes) = 0;
	// Ends the connection at once; reads and writes under way fail.
	virtual void close() = 0;
};

// A connected socket. Bytes already read from it (a peek at the first bytes, say) come first.
std::unique_ptr<ByteStream> tcp_byte_stream(asio::ip::tcp::socket socket, std::vector<uint8_t> already_read = {});

// Resolves the host and tries its addresses one after another until one accepts; the last error
// when none does. Nagle's algorithm stays on.
moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>> tcp_connect(std::string host, uint16_t port);
// The same for addresses already known.
moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>>
tcp_connect_any(std::vector<asio::ip::tcp::endpoint> addresses);

} // namespace moq_native
