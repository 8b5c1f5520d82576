// The byte streams a WebSocket connection runs on: a TCP connection and its connect.
#include "moq-native/websocket/byte-stream.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/runtime.hpp"

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cstring>

namespace moq_native {

namespace {

// Turns a connected asio socket into a ByteStream and finds that socket in the first place.
// tcp_connect resolves the host through a one-shot channel and hands the endpoints to
// tcp_connect_any, which tries them in order and wraps the first socket that connects. Reads drain
// already_read_ before they touch the socket. Failures travel as text in the Result, while the end
// of the stream is a successful count of 0.
class TcpByteStream final : public ByteStream {
      public:
	TcpByteStream(asio::ip::tcp::socket socket, std::vector<uint8_t> already_read)
	    : socket_(std::move(socket)), already_read_(std::move(already_read))
	{
	}

	moq_lite::Task<moq_lite::Result<size_t, std::string>> read_some(std::span<uint8_t> into) override
	{
		// Leftovers are never mixed with socket bytes in one read: 10 leftover bytes and a 4-byte
		// span give 4, 4 and 2, and the next read goes to the socket.
		if (offset_ < already_read_.size()) {
			const size_t n = std::min(into.size(), already_read_.size() - offset_);
			std::memcpy(into.data(), already_read_.data() + offset_, n);
			offset_ += n;
			// offset_ keeps its value while the size drops to 0, so the test above stays false
			// from here on.
			if (offset_ == already_read_.size())
				already_read_ = {};
			co_return n;
		}
		auto reading = socket_.async_read_some(asio::buffer(into.data(), into.size()), moq_lite::use_task);
		auto [error, n] = co_await std::move(reading);
		// asio reports an orderly end as an error; it becomes 0 so that callers can tell it from a
		// failure.
		if (error == asio::error::eof)
			co_return size_t(0);
		if (error)
			co_return moq_lite::failure(error.message());
		co_return n;
	}

	moq_lite::Task<moq_lite::Result<void, std::string>> write_all(std::span<const uint8_t> bytes) override
	{
		// The buffer merely refers to the caller's bytes, which must stay alive until this task
		// ends.
		auto writing = asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), moq_lite::use_task);
		auto [error, n] = co_await std::move(writing);
		(void)n;
		if (error)
			co_return moq_lite::failure(error.message());
		co_return moq_lite::Result<void, std::string>();
	}

	void close() override
	{
		// The overloads with an error code do not throw, so closing a socket the peer has already
		// dropped is harmless.
		asio::error_code ignored;
		socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
		socket_.close(ignored);
	}

      private:
	asio::ip::tcp::socket socket_;
	std::vector<uint8_t> already_read_;
	size_t offset_ = 0;
};

using Addresses = moq_lite::Result<std::vector<asio::ip::tcp::endpoint>, std::string>;

// The answer comes through a one-shot channel so that a dropped task need not wait for the
// system resolver.
moq_lite::Task<Addresses> resolve(const std::string &host, uint16_t port)
{
	auto [sender, receiver] = moq_lite::oneshot<Addresses>();
	asio::ip::tcp::resolver resolver(moq_lite::Runtime::current()->executor());
	// The handler owns the sender and refers to nothing in this coroutine's frame, so it can still
	// run after the task is dropped.
	resolver.async_resolve(
		host, std::to_string(port), asio::ip::tcp::resolver::numeric_service,
		[sender = std::move(sender)](const asio::error_code &error,
					     const asio::ip::tcp::resolver::results_type &results) mutable {
			if (error) {
				sender.send(moq_lite::failure(error.message()));
				return;
			}
			std::vector<asio::ip::tcp::endpoint> endpoints;
			for (const auto &entry : results)
				endpoints.push_back(entry.endpoint());
			sender.send(std::move(endpoints));
		});
	auto answering = receiver.recv();
	auto answer = co_await std::move(answering);
	// No answer at all; a resolver error arrives inside the answer instead.
	if (!answer)
		co_return moq_lite::failure(std::string("resolver gone"));
	co_return std::move(*answer);
}

} // namespace

std::unique_ptr<ByteStream> tcp_byte_stream(asio::ip::tcp::socket socket, std::vector<uint8_t> already_read)
{
	return std::make_unique<TcpByteStream>(std::move(socket), std::move(already_read));
}

moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>> tcp_connect(std::string host, uint16_t port)
{
	// resolve takes the host by reference, which holds because host lives in this coroutine's
	// frame until the end.
	auto resolving = resolve(host, port);
	auto addresses = co_await std::move(resolving);
	if (!addresses)
		co_return moq_lite::failure(std::move(addresses).error());
	if (addresses.value().empty())
		co_return moq_lite::failure("no addresses for " + host);
	auto connecting = tcp_connect_any(std::move(addresses).value());
	co_return co_await std::move(connecting);
}

moq_lite::Task<moq_lite::Result<std::unique_ptr<ByteStream>, std::string>>
tcp_connect_any(std::vector<asio::ip::tcp::endpoint> addresses)
{
	// Survives only for an empty list; otherwise the last failed address overwrites it.
	std::string last_error = "no addresses";
	for (const auto &address : addresses) {
		// A new socket for each address; a failed one is closed when its round ends.
		asio::ip::tcp::socket socket(moq_lite::Runtime::current()->executor());
		auto connecting = socket.async_connect(address, moq_lite::use_task);
		auto error = co_await std::move(connecting);
		if (!error)
			co_return tcp_byte_stream(std::move(socket), {});
		last_error = error.message();
	}
	co_return moq_lite::failure(std::move(last_error));
}

} // namespace moq_native
