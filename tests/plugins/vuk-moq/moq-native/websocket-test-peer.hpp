// A loopback TCP listener and a raw WebSocket peer for the WebSocket tests: accepting, the opening
// handshake by hand, and frames written and read one at a time.
#pragma once

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/frame-codec.hpp"
#include "moq-native/websocket/stream-messages.hpp"
#include "moq-native/websocket/handshake.hpp"

#include <asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace websocket_test {

using moq_native::ByteStream;

// Listens on 127.0.0.1 with a port of the system's choosing.
class Listener {
      public:
	explicit Listener(moq_lite::Runtime &runtime)
	    : acceptor_(runtime.io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
	{
	}
	uint16_t port() const { return acceptor_.local_endpoint().port(); }

	moq_lite::Task<std::unique_ptr<ByteStream>> accept()
	{
		asio::ip::tcp::socket socket(acceptor_.get_executor());
		auto accepting = acceptor_.async_accept(socket, moq_lite::use_task);
		auto error = co_await std::move(accepting);
		if (error)
			co_return nullptr;
		co_return moq_native::tcp_byte_stream(std::move(socket));
	}
	// The socket itself, for a peek at the first bytes.
	moq_lite::Task<std::optional<asio::ip::tcp::socket>> accept_socket()
	{
		asio::ip::tcp::socket socket(acceptor_.get_executor());
		auto accepting = acceptor_.async_accept(socket, moq_lite::use_task);
		auto error = co_await std::move(accepting);
		if (error)
			co_return std::nullopt;
		co_return std::move(socket);
	}

      private:
	asio::ip::tcp::acceptor acceptor_;
};

// A wait on any poll of a transport object, woken by its change list.
template <class Out, class F> class PollWait : public moq_lite::BranchAwaitable<PollWait<Out, F>> {
      public:
	using Output = Out;
	PollWait(moq_lite::WaitList &list, F poll_once) : list_(&list), poll_once_(std::move(poll_once)) {}
	PollWait(PollWait &&other) noexcept : list_(other.list_), poll_once_(std::move(other.poll_once_)) {}

	std::optional<Out> poll() { return poll_once_(); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(*list_, root); }
	void unsubscribe() { waiter_.detach(); }

      private:
	moq_lite::WaitList *list_;
	F poll_once_;
	moq_lite::detail::TaskWaiter waiter_;
};

template <class F> auto poll_on(moq_lite::WaitList &list, F poll_once)
{
	return PollWait<typename decltype(poll_once())::value_type, F>(list, std::move(poll_once));
}

// Writes every byte; false when the stream fails first.
inline moq_lite::Task<bool> write_all(moq_lite::SendStream &stream, std::string text)
{
	std::span<const uint8_t> rest(reinterpret_cast<const uint8_t *>(text.data()), text.size());
	while (!rest.empty()) {
		auto waiting = poll_on(stream.changes(), [&] { return stream.poll_write(rest); });
		auto written = co_await std::move(waiting);
		if (!written)
			co_return false;
		rest = rest.subspan(written.value());
	}
	co_return true;
}

// Everything up to the end, or the stream's error text.
inline moq_lite::Task<moq_lite::Result<std::string, std::string>> read_to_end(moq_lite::RecvStream &stream)
{
	std::string text;
	for (;;) {
		auto waiting = poll_on(stream.changes(), [&] { return stream.poll_read(1 << 20); });
		auto chunk = co_await std::move(waiting);
		if (!chunk)
			co_return moq_lite::failure(chunk.error()->text());
		if (chunk.value().empty())
			co_return text;
		text += chunk.value().text();
	}
}

// The session's end, as text.
inline moq_lite::Task<std::string> closed_text(moq_lite::Session &session)
{
	auto waiting = session.closed();
	auto error = co_await std::move(waiting);
	co_return error->text();
}

inline std::span<const uint8_t> bytes_of(std::string_view text)
{
	return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

// One side of a connection, framing and reading by hand.
class RawPeer {
      public:
	// The role is the peer's own: a client masks, a server does not.
	RawPeer(std::unique_ptr<ByteStream> stream, moq_native::WebSocketRole role,
		std::vector<uint8_t> already_read = {})
	    : stream_(std::move(stream)), role_(role), reader_(role)
	{
		reader_.push(already_read);
	}

	ByteStream &stream() { return *stream_; }

	moq_lite::Task<bool> send_raw(std::vector<uint8_t> bytes)
	{
		auto writing = stream_->write_all(bytes);
		auto written = co_await std::move(writing);
		co_return written.ok();
	}
	moq_lite::Task<bool> send_frame(uint8_t opcode, bool fin, std::vector<uint8_t> payload)
	{
		std::optional<moq_native::WebSocketMask> mask;
		if (role_ == moq_native::WebSocketRole::Client)
			mask = moq_native::random_websocket_mask();
		auto sending = send_raw(moq_native::encode_websocket_frame(opcode, fin, payload, mask));
		co_return co_await std::move(sending);
	}
	moq_lite::Task<bool> send_message(std::vector<uint8_t> message)
	{
		auto sending = send_frame(moq_native::websocket_opcode::binary, true, std::move(message));
		co_return co_await std::move(sending);
	}

	// The next event; nothing at the end of the stream or on an error.
	moq_lite::Task<std::optional<moq_native::WebSocketEvent>> next_event()
	{
		for (;;) {
			auto event = reader_.next();
			if (!event) {
				error_ = event.error();
				co_return std::nullopt;
			}
			if (event.value())
				co_return std::move(*event.value());
			uint8_t chunk[64 * 1024];
			auto reading = stream_->read_some(chunk);
			auto read = co_await std::move(reading);
			if (!read || read.value() == 0)
				co_return std::nullopt;
			raw_.insert(raw_.end(), chunk, chunk + read.value());
			reader_.push(std::span(chunk, read.value()));
		}
	}
	// The next framing message, skipping pings and pongs.
	moq_lite::Task<std::optional<moq_native::FramingFrame>> next_framing()
	{
		for (;;) {
			auto waiting = next_event();
			auto event = co_await std::move(waiting);
			if (!event || event->kind == moq_native::WebSocketEvent::Kind::Close)
				co_return std::nullopt;
			if (event->kind != moq_native::WebSocketEvent::Kind::Binary)
				continue;
			auto frame = moq_native::decode_framing(event->payload);
			if (!frame)
				co_return std::nullopt;
			co_return std::move(frame).value();
		}
	}

	// Every byte read off the wire so far.
	const std::vector<uint8_t> &raw() const { return raw_; }
	const std::string &error() const { return error_; }

      private:
	std::unique_ptr<ByteStream> stream_;
	moq_native::WebSocketRole role_;
	moq_native::WebSocketReader reader_;
	std::vector<uint8_t> raw_;
	std::string error_;
};

// The server's half of the opening handshake by hand: reads the request, answers with the accept
// value (or the one given), and gives the raw server.
inline moq_lite::Task<std::optional<RawPeer>>
raw_server_handshake(std::unique_ptr<ByteStream> stream, std::optional<std::string> accept_value = std::nullopt,
		     std::string *request_line = nullptr)
{
	auto reading = moq_native::read_http_head(*stream);
	auto read = co_await std::move(reading);
	if (!read)
		co_return std::nullopt;
	if (request_line) {
		*request_line = read.value().head.start_line;
		for (const auto &[name, value] : read.value().head.headers)
			*request_line += "\n" + name + ": " + value;
	}
	const auto key = read.value().head.header("Sec-WebSocket-Key").value_or("");
	const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
				   "Sec-WebSocket-Accept: " +
				   accept_value.value_or(moq_native::websocket_accept_value(key)) + "\r\n\r\n";
	auto writing = stream->write_all(bytes_of(answer));
	auto written = co_await std::move(writing);
	if (!written)
		co_return std::nullopt;
	co_return RawPeer(std::move(stream), moq_native::WebSocketRole::Server, std::move(read.value().rest));
}

} // namespace websocket_test
