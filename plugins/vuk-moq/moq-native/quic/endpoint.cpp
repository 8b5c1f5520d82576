// A QUIC endpoint: one UDP socket on a runtime's io_context with the connections that run over it.
#include "moq-native/quic/endpoint.hpp"

#include "moq-native/quic/driver.hpp"
#include "moq-native/quic/udp-endpoint.hpp"

#include <asio/socket_base.hpp>

namespace moq_native {

namespace {

using Made = moq_lite::Result<std::unique_ptr<QuicEndpoint>, ClientError>;

// Socket buffers of the system's default size drop bursts of a fast connection.
constexpr int socket_buffer = 4 * 1024 * 1024;

// Builds QUIC endpoints around a UDP socket and hands out their sessions, leaving the protocol
// work to a shared driver. Both roles meet in start(), which prepares the socket, gives it to a
// new driver and counts the endpoint as one of the driver's users; only the server role passes an
// identity. An outgoing connection is a coroutine that starts a link, waits for its handshake and
// trades the link for a session, while incoming sessions are taken from the driver's accepted
// queue. Link states and the queue are read under the driver's lock, which is not recursive, so
// whatever takes it in a destructor must die outside it.
std::optional<ClientError> prepare_socket(moq_lite::Runtime &runtime, asio::ip::udp::socket &socket)
{
	if (&socket.get_executor().context() != &runtime.io())
		return ClientError{"failed to create QUIC endpoint", "the socket belongs to another io_context"};
	asio::error_code error;
	socket.non_blocking(true, error);
	// Called only for its error; the address is dropped. It runs only if the first call succeeded,
	// since a success here would clear that call's error.
	if (!error)
		socket.local_endpoint(error);
	if (error)
		return ClientError{"failed to create QUIC endpoint", error.message()};
	// A refused buffer size is no failure: the socket keeps the size it had and the endpoint
	// starts all the same.
	asio::error_code ignored;
	socket.set_option(asio::socket_base::receive_buffer_size(socket_buffer), ignored);
	socket.set_option(asio::socket_base::send_buffer_size(socket_buffer), ignored);
	return std::nullopt;
}

// Holds a connection attempt until the connect hands it over as a session.
class PendingConnect {
      public:
	PendingConnect(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<detail::QuicLink> link)
	    : driver_(std::move(driver)), link_(std::move(link))
	{
	}
	PendingConnect(const PendingConnect &) = delete;
	PendingConnect &operator=(const PendingConnect &) = delete;
	// Does nothing once the link was released. Otherwise it takes the driver's lock, so it must
	// not run on a thread that already holds it.
	~PendingConnect()
	{
		if (!link_)
			return;
		std::lock_guard guard(driver_->lock);
		driver_->abandon(link_);
	}
	void release() { link_.reset(); }

      private:
	std::shared_ptr<detail::QuicDriver> driver_;
	std::shared_ptr<detail::QuicLink> link_;
};

// Ready once the handshake is over, one way or the other.
class HandshakeDone : public moq_lite::BranchAwaitable<HandshakeDone> {
      public:
	using Output = bool;
	HandshakeDone(detail::QuicDriver &driver, detail::QuicLink &link) : driver_(&driver), link_(&link) {}

	std::optional<bool> poll()
	{
		std::lock_guard guard(driver_->lock);
		// A recorded close ends the wait even while the state reads Handshaking, and the answer is
		// then false; an Open link with a close recorded gives false too.
		if (link_->state == detail::LinkState::Handshaking && !link_->closed)
			return std::nullopt;
		return link_->state == detail::LinkState::Open && !link_->closed;
	}
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(link_->changes, root); }
	void unsubscribe() { waiter_.detach(); }

      private:
	detail::QuicDriver *driver_;
	detail::QuicLink *link_;
	moq_lite::detail::TaskWaiter waiter_;
};

} // namespace

QuicEndpoint::QuicEndpoint(std::shared_ptr<detail::QuicDriver> driver) : driver_(std::move(driver))
{
	std::lock_guard guard(driver_->lock);
	driver_->add_user();
}

QuicEndpoint::~QuicEndpoint()
{
	// Sessions nobody accepted go first, outside the lock that their own ends take.
	std::deque<std::shared_ptr<QuicSession>> unclaimed;
	{
		std::lock_guard guard(driver_->lock);
		unclaimed.swap(driver_->accepted);
	}
	unclaimed.clear();
	// The guard is a local, so it unlocks before driver_ is destroyed and the mutex may go with
	// it.
	std::lock_guard guard(driver_->lock);
	driver_->remove_user();
}

Made QuicEndpoint::start(moq_lite::Runtime &runtime, asio::ip::udp::socket socket,
			 std::optional<QuicServerIdentity> identity)
{
	if (auto refused = prepare_socket(runtime, socket))
		return moq_lite::failure(std::move(*refused));
	auto driver = std::make_shared<detail::QuicDriver>(runtime, std::move(socket), std::move(identity));
	if (!driver->start())
		return moq_lite::failure(ClientError{"failed to create QUIC endpoint", "the socket cannot be watched"});
	return std::unique_ptr<QuicEndpoint>(new QuicEndpoint(std::move(driver)));
}

Made QuicEndpoint::client(moq_lite::Runtime &runtime, asio::ip::udp::socket socket)
{
	return start(runtime, std::move(socket), std::nullopt);
}

Made QuicEndpoint::client(moq_lite::Runtime &runtime, const asio::ip::udp::endpoint &bind)
{
	auto socket = bind_udp_socket(runtime.io(), bind);
	if (!socket)
		return moq_lite::failure(std::move(socket).error());
	return client(runtime, std::move(socket).value());
}

Made QuicEndpoint::server(moq_lite::Runtime &runtime, const asio::ip::udp::endpoint &bind, QuicServerIdentity identity)
{
	auto socket = bind_udp_socket(runtime.io(), bind);
	if (!socket)
		return moq_lite::failure(std::move(socket).error());
	return start(runtime, std::move(socket).value(), std::move(identity));
}

asio::ip::udp::endpoint QuicEndpoint::local_address() const
{
	return driver_->local;
}

moq_lite::Task<moq_lite::Result<std::shared_ptr<QuicSession>, ClientError>>
QuicEndpoint::connect(asio::ip::udp::endpoint remote, std::unique_ptr<TlsAttempt> tls, std::string alpn)
{
	// The coroutine's own reference keeps the driver and its lock alive while the handshake is
	// awaited, even if the endpoint goes first.
	std::shared_ptr<detail::QuicDriver> driver = driver_;
	std::shared_ptr<detail::QuicLink> link;
	std::string error;
	{
		std::lock_guard guard(driver->lock);
		link = driver->start_client(remote, std::move(tls), alpn, error);
	}
	if (!link)
		co_return moq_lite::failure(ClientError{error, ""});
	PendingConnect pending(driver, link);
	HandshakeDone done(*driver, *link);
	const bool open = co_await std::move(done);
	// Declared after pending and so destroyed before it: on the failure path the lock is free
	// again when pending's destructor takes it to abandon the link.
	std::lock_guard guard(driver->lock);
	if (!open)
		co_return moq_lite::failure(ClientError{link->closed ? link->closed->text() : "connection failed", "",
							link->connection && link->connection->refused_peer()});
	// Must happen before the session is handed out, or pending would abandon the link under it.
	pending.release();
	co_return driver->make_session(link);
}

std::optional<std::shared_ptr<QuicSession>> QuicEndpoint::poll_accept()
{
	std::lock_guard guard(driver_->lock);
	if (driver_->accepted.empty())
		return std::nullopt;
	auto session = std::move(driver_->accepted.front());
	driver_->accepted.pop_front();
	return session;
}

moq_lite::WaitList &QuicEndpoint::changes()
{
	return driver_->changes;
}

size_t QuicEndpoint::connection_count() const
{
	std::lock_guard guard(driver_->lock);
	return driver_->links.size();
}

} // namespace moq_native
